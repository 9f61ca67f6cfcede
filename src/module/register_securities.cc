// The stock trading data: SecurityAccount, SecurityPosition, SecuritiesOrder
// and SecuritiesTrade, read-only views of a stock account's nodes whose text
// form is compact JSON.
#include <tuple>

#include "corvlib/security_records.h"
#include "module/module.h"
#include "module/register_data_class.h"
#include "objects/security/account_getters.h"
#include "objects/security/field_serializer.h"
#include "objects/security/order_getters.h"
#include "objects/security/position_getters.h"
#include "objects/security/trade_getters.h"

namespace lumora2 {
// Named apart from the futures tables: the module may be built as one unit.
namespace securities_tables {

namespace stock = corvlib::security;
using corvlib::ContentNode;

// Each class: the fields of its record table, then its computed properties and
// methods.
constexpr const char* kStockDirectionDoc = "下单方向, BUY=买, SELL=卖.";

namespace funds = security_account_fields;
// The account adds only two methods to its record fields: __len__, answered by LengthOne for its
// node type, and __repr__, which writes the record as compact JSON through StockJson.
const std::tuple kSecurityAccountTable =
    std::tuple_cat(funds::kFields, std::tuple{
                                       Method{"__len__", &LengthOne<ContentNode<stock::Account>>},
                                       Method{"__repr__", &StockJson<stock::Account>},
                                   });

namespace holding = security_position_fields;
// The position follows the same pattern as the account: its record fields, then __len__ through
// LengthOne and __repr__ as compact JSON.
const std::tuple kSecurityPositionTable = std::tuple_cat(
    holding::kFields, std::tuple{
                          Method{"__len__", &LengthOne<ContentNode<stock::Position>>},
                          Method{"__repr__", &StockJson<stock::Position>},
                      });

namespace stock_order = securities_order_fields;
// The order adds direction, price_type and status as properties. direction shares
// kStockDirectionDoc with the trade table, status carries no doc text, and _get_status also
// exposes the status getter as a method.
const std::tuple kSecuritiesOrderTable = std::tuple_cat(
    stock_order::kFields,
    std::tuple{
        Property{"direction", &stock_order::Direction, kStockDirectionDoc},
        Property{"price_type", &stock_order::PriceType, "价格类型, ANY=市价, LIMIT=限价."},
        Property{"status", &stock_order::Status},
        Method{"_get_status", &stock_order::GetStatus},
        Method{"__len__", &LengthOne<ContentNode<stock::Order>>},
        Method{"__repr__", &StockJson<stock::Order>},
    });

namespace stock_trade = securities_trade_fields;
// The trade adds direction, with the doc text it shares with the order table, and trade_date_time
// in nanoseconds. Like the other three tables, it ends with __len__ and __repr__.
const std::tuple kSecuritiesTradeTable =
    std::tuple_cat(stock_trade::kFields,
                   std::tuple{
                       Property{"direction", &stock_trade::Direction, kStockDirectionDoc},
                       Property{"trade_date_time", &stock_trade::TradeDateTime,
                                "成交时间，自unix epoch(1970-01-01 00:00:00 GMT)以来的纳秒数."},
                       Method{"__len__", &LengthOne<ContentNode<stock::Trade>>},
                       Method{"__repr__", &StockJson<stock::Trade>},
                   });

}  // namespace securities_tables

// Each class is bound over the content node of its corvlib::security record type and is given the
// table built for it above.
void RegisterSecuritiesData(pybind11::module_& m) {
  using namespace securities_tables;
  RegisterDataClass<ContentNode<stock::Account>>(m, "SecurityAccount", kSecurityAccountTable);
  RegisterDataClass<ContentNode<stock::Position>>(m, "SecurityPosition", kSecurityPositionTable);
  RegisterDataClass<ContentNode<stock::Order>>(m, "SecuritiesOrder", kSecuritiesOrderTable);
  RegisterDataClass<ContentNode<stock::Trade>>(m, "SecuritiesTrade", kSecuritiesTradeTable);
}

}  // namespace lumora2
