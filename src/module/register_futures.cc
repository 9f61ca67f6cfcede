// The futures trading data: Order, Trade, Account and Position, read-only
// views of the account's nodes, and the maps Orders, Trades and Positions.
#include <tuple>

#include "corvlib/records.h"
#include "module/module.h"
#include "module/register_data_class.h"
#include "objects/future/account_getters.h"
#include "objects/future/node_maps.h"
#include "objects/future/order_getters.h"
#include "objects/future/position_getters.h"
#include "objects/future/trade_getters.h"

namespace lumora2 {
namespace {

using corvlib::ContentNode;
using corvlib::future::Account;
using corvlib::future::Order;
using corvlib::future::Position;
using corvlib::future::Trade;

// Each class: the fields of its record table, then its computed properties and
// methods.
constexpr const char* kDirectionDoc = "下单方向, BUY=买, SELL=卖.";
// Order and Trade share this text and kDirectionDoc, so their direction and offset properties
// carry the same docstrings.
constexpr const char* kOffsetDoc = "开平标志, OPEN=开仓, CLOSE=平仓, CLOSETODAY=平今.";

namespace order = order_fields;
// This is a namespace-scope constant, so it outlives the module, as RegisterDataClass requires of
// its table. Members are registered, and listed by Python, in this tuple's order, with the record
// fields first. status is a Property, and a Property gets no twin, so its `_get_status` method is
// listed by hand; with no docstring, its __doc__ is the empty text.
const std::tuple kOrderTable = std::tuple_cat(
    order::kFields,
    std::tuple{
        Property{"direction", &order::Direction, kDirectionDoc},
        Property{"offset", &order::Offset, kOffsetDoc},
        Property{"price_type", &order::PriceType, "价格类型, ANY=市价, LIMIT=限价."},
        Property{"volume_condition", &order::VolumeCondition,
                 "手数条件, ANY=任何数量, MIN=最小数量, ALL=全部数量."},
        Property{"time_condition", &order::TimeCondition,
                 "时间条件, IOC=立即完成，否则撤销, GFS=本节有效, GFD=当日有效, GTC=撤销前有效, "
                 "GFA=集合竞价有效."},
        Property{"status", &order::Status},
        Method{"_get_status", &order::GetStatus},
        Property{"is_dead", &order::IsDead,
                 "委托单是否确定已死亡（以后一定不会再产生成交）(注意，False "
                 "不代表委托单还存活，有可能交易所回来的信息还在路上或者丢掉了)"},
        Property{"is_online", &order::IsOnline,
                 "委托单是否确定已报入交易所并等待成交 (注意，返回 False "
                 "不代表确定未报入交易所，有可能交易所回来的信息还在路上或者丢掉了)"},
        Property{"is_error", &order::IsError,
                 "委托单是否确定是错单（即下单失败，一定不会有成交）(注意，返回 False "
                 "不代表确定不是错单，有可能交易所回来的信息还在路上或者丢掉了)"},
        Method{"__len__", &LengthOne<ContentNode<Order>>},
        Method{"__repr__", &FormatOrder},
    });

namespace trade = trade_fields;
// Only Trade adds __getitem__, so a trade object can be subscripted as well as read by property;
// its __len__ reports 1, like the other data classes here.
const std::tuple kTradeTable = std::tuple_cat(
    trade::kFields, std::tuple{
                        Property{"trade_date_time", &trade::TradeDateTime,
                                 "成交时间，自unix epoch(1970-01-01 00:00:00 GMT)以来的纳秒数."},
                        Property{"direction", &trade::Direction, kDirectionDoc},
                        Property{"offset", &trade::Offset, kOffsetDoc},
                        Method{"__len__", &LengthOne<ContentNode<Trade>>},
                        Method{"__getitem__", &trade::GetItem},
                        Method{"__repr__", &FormatTrade},
                    });

namespace account = account_fields;
// Account adds no computed property: every property, and each property field's `_get_<name>` twin,
// comes from account::kFields.
const std::tuple kAccountTable =
    std::tuple_cat(account::kFields, std::tuple{
                                         Method{"__len__", &LengthOne<ContentNode<Account>>},
                                         Method{"__repr__", &FormatAccount},
                                     });

namespace position = position_fields;
// Position is built the same way, from position::kFields plus the two methods.
const std::tuple kPositionTable =
    std::tuple_cat(position::kFields, std::tuple{
                                          Method{"__len__", &LengthOne<ContentNode<Position>>},
                                          Method{"__repr__", &FormatPosition},
                                      });

}  // namespace

// This runs once per import; pybind11 refuses a second registration of any of these names in the
// same process.
void RegisterFuturesData(pybind11::module_& m) {
  // Each map after its class, whose name its signatures show.
  RegisterDataClass<ContentNode<Order>>(m, "Order", kOrderTable);
  // The same formatter serves Order.__repr__ and prints each node in Orders.__str__; Trades and
  // Positions pair the same way with FormatTrade and FormatPosition.
  RegisterNodeMap<Order>(m, "Orders", &FormatOrder);
  RegisterDataClass<ContentNode<Trade>>(m, "Trade", kTradeTable);
  RegisterNodeMap<Trade>(m, "Trades", &FormatTrade);
  // Account gets no map class, so only three maps are registered.
  RegisterDataClass<ContentNode<Account>>(m, "Account", kAccountTable);
  RegisterDataClass<ContentNode<Position>>(m, "Position", kPositionTable);
  RegisterNodeMap<Position>(m, "Positions", &FormatPosition);
}

}  // namespace lumora2
