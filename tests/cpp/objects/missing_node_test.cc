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

// A node built with its default constructor, so none of its snapshot pointers is set; the tests
// compare it with a null handle.
template <class T>
corvlib::NodePtr<T> EmptyNode() {
  return std::make_shared<corvlib::ContentNode<T>>();
}

// Each Format function must give the same text for nullptr as for a node with no snapshots, so a
// null handle reads as all defaults.
TEST(MissingNode, TextFormsOfAnEmptyHandleEqualThoseOfAnEmptyNode) {
  EXPECT_EQ(FormatQuote(nullptr), FormatQuote(EmptyNode<corvlib::md::Instrument>()));
  EXPECT_EQ(FormatOrder(nullptr), FormatOrder(EmptyNode<corvlib::future::Order>()));
  EXPECT_EQ(FormatTrade(nullptr), FormatTrade(EmptyNode<corvlib::future::Trade>()));
  EXPECT_EQ(FormatAccount(nullptr), FormatAccount(EmptyNode<corvlib::future::Account>()));
  EXPECT_EQ(FormatPosition(nullptr), FormatPosition(EmptyNode<corvlib::future::Position>()));
  // rfind at position 0 is a starts-with check: the account text opens with the default currency
  // and a missing pre_balance written as nan.
  EXPECT_EQ(FormatAccount(nullptr).rfind("{'currency': 'CNY', 'pre_balance': nan", 0), 0u);
}

// Defaults differ by field: prices are NaN, counts and multiples 0, texts empty. Datetime is
// nanosecond 0 written in China time, the option class is CALL, and a missing status is ALIVE and
// not dead.
TEST(MissingNode, GettersAnswerTheirDefaults) {
  EXPECT_TRUE(std::isnan(quote_fields::kLastPrice.Latest(nullptr)));
  EXPECT_EQ(quote_fields::kVolumeMultiple.Twin(nullptr, true), 0.0);
  EXPECT_EQ(quote_fields::UnderlyingSymbol(nullptr), "");
  EXPECT_EQ(quote_fields::GetUnderlyingSymbol(nullptr, false), "");
  EXPECT_EQ(quote_fields::Datetime(nullptr), "1970-01-01 08:00:00.000000");
  EXPECT_EQ(quote_fields::OptionClass(nullptr), "CALL");
  EXPECT_EQ(order_fields::Status(nullptr), "ALIVE");
  EXPECT_EQ(order_fields::GetStatus(nullptr, true), "ALIVE");
  EXPECT_FALSE(order_fields::IsDead(nullptr));
  EXPECT_EQ(trade_fields::GetItem(nullptr, "trade_id"), "");
  // On a null node "trade_id" answers empty text, but "price" still throws invalid_argument.
  EXPECT_THROW(trade_fields::GetItem(nullptr, "price"), std::invalid_argument);
  EXPECT_EQ(account_fields::kCurrency.Latest(nullptr), "CNY");
  EXPECT_EQ(position_fields::kNet.Latest(nullptr), 0);
  EXPECT_EQ(position_fields::kSymbol.Latest(nullptr), "");
}

// An entry whose node is null is kept: MapUnitId gives 0 as for an empty map, and the key is
// written with the null order's default text.
TEST(MissingNode, MapsWithAnEmptyEntry) {
  OrderMap orders{{"a", nullptr}};
  EXPECT_EQ(MapUnitId(orders), 0);
  EXPECT_EQ(FormatNodeMap(orders, &FormatOrder), "{'a': " + FormatOrder(nullptr) + "}");
  EXPECT_EQ(MapUnitId(OrderMap{}), 0);
  EXPECT_EQ(FormatNodeMap(OrderMap{}, &FormatOrder), "{}");
}

}  // namespace
}  // namespace lumora2
