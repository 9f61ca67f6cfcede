// Python never hands a getter an empty node handle, but the library's maps and
// views can hold one: every reader must answer its defaults, never crash.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "objects/future/account_getters.h"
#include "objects/future/node_maps.h"
#include "objects/future/order_getters.h"
#include "objects/future/position_getters.h"
#include "objects/future/trade_getters.h"
#include "objects/quote/quote_getters.h"

namespace lumora2 {
namespace {

template <class T>
corvlib::NodePtr<T> EmptyNode() {
  return std::make_shared<corvlib::ContentNode<T>>();
}

TEST(MissingNode, TextFormsOfAnEmptyHandleEqualThoseOfAnEmptyNode) {
  EXPECT_EQ(FormatQuote(nullptr), FormatQuote(EmptyNode<corvlib::md::Instrument>()));
  EXPECT_EQ(FormatOrder(nullptr), FormatOrder(EmptyNode<corvlib::future::Order>()));
  EXPECT_EQ(FormatTrade(nullptr), FormatTrade(EmptyNode<corvlib::future::Trade>()));
  EXPECT_EQ(FormatAccount(nullptr), FormatAccount(EmptyNode<corvlib::future::Account>()));
  EXPECT_EQ(FormatPosition(nullptr), FormatPosition(EmptyNode<corvlib::future::Position>()));
  EXPECT_EQ(FormatAccount(nullptr).rfind("{'currency': 'CNY', 'pre_balance': nan", 0), 0u);
}

TEST(MissingNode, GettersAnswerTheirDefaults) {
  EXPECT_TRUE(std::isnan(QuoteBinding::LastPrice(nullptr)));
  EXPECT_EQ(QuoteBinding::GetVolumeMultiple(nullptr, true), 0.0);
  EXPECT_EQ(QuoteBinding::UnderlyingSymbol(nullptr), "");
  EXPECT_EQ(QuoteBinding::GetUnderlyingSymbol(nullptr, false), "");
  EXPECT_EQ(QuoteBinding::Datetime(nullptr), "1970-01-01 08:00:00.000000");
  EXPECT_EQ(QuoteBinding::OptionClass(nullptr), "CALL");
  EXPECT_EQ(OrderBinding::Status(nullptr), "ALIVE");
  EXPECT_EQ(OrderBinding::GetStatus(nullptr, true), "ALIVE");
  EXPECT_FALSE(OrderBinding::IsDead(nullptr));
  EXPECT_EQ(TradeBinding::GetItem(nullptr, "trade_id"), "");
  EXPECT_THROW(TradeBinding::GetItem(nullptr, "price"), std::invalid_argument);
  EXPECT_EQ(AccountBinding::Currency(nullptr), "CNY");
  EXPECT_EQ(PositionBinding::Pos(nullptr), 0);
  EXPECT_EQ(PositionBinding::Symbol(nullptr), "");
}

TEST(MissingNode, MapsWithAnEmptyEntry) {
  OrderMap orders{{"a", nullptr}};
  EXPECT_EQ(MapUnitId(orders), 0);
  EXPECT_EQ(FormatNodeMap(orders, &FormatOrder), "{'a': " + FormatOrder(nullptr) + "}");
  EXPECT_EQ(MapUnitId(OrderMap{}), 0);
  EXPECT_EQ(FormatNodeMap(OrderMap{}, &FormatOrder), "{}");
}

}  // namespace
}  // namespace lumora2
