#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "corvlib/content_node.h"
#include "corvlib/records.h"
#include "objects/record_field.h"

namespace lumora2 {

using OrderNode = corvlib::NodePtr<corvlib::future::Order>;

// What the Python class Order shows of an order node: properties read the
// latest snapshot, twins the previous (true) or current (false) one; a
// missing snapshot gives the default ("" for the enumeration texts).
namespace order_fields {

using corvlib::future::Order;

inline constexpr const char* kOrderIdDoc =
    "委托单ID, 对于一个用户的所有委托单，这个ID都是不重复的, 不同柜台的委托单号规则:\n"
    "\n"
    "        * :py:class:`~lumora2.LumSim` : 递增序列, 例如 \"0\", \"1\"\n"
    "\n"
    "        * :py:class:`~lumora2.LumPaper` : 纸盘模拟柜台, "
    "**当前连接 session_id + 自增长序列 + 交易单元编号**, 以 \".\" 分隔\n"
    "\n"
    "        * :py:class:`~lumora2.LumAccount` : 实盘账户, 规则同纸盘模拟柜台 "
    ":py:class:`~lumora2.LumPaper`\n"
    "\n"
    "        * :py:class:`~lumora2.LumCtp` : CTP 直连柜台, "
    "**报单引用类型 + 连接 session_id + CTP 前置编号**, 以 \"|\" 分隔\n"
    "\n"
    "        * :py:class:`~lumora2.LumRohon` : 融航资管柜台, 规则同 CTP 直连柜台 "
    ":py:class:`~lumora2.LumCtp`\n"
    "     ";

inline const std::tuple kFields{
    Field{"order_id", &Order::order_id, kOrderIdDoc},
    Field{"exchange_order_id", &Order::exchange_order_id, "交易所单号."},
    Field{"exchange_id", &Order::exchange_id, "交易所."},
    Field{"instrument_id", &Order::instrument_id, "委托合约代码."},
    Field{"volume_orign", &Order::volume_orign, "总报单手数."},
    Field{"volume_left", &Order::volume_left, "未成交手数."},
    Field{"limit_price", &Order::limit_price, "委托价格."},
    Field{"insert_date_time", &Order::insert_date_time, "下单时间."},
    Field{"last_msg", &Order::last_msg, "委托单状态信息."},
    Field{"investor_id", &Order::investor_id, "投资者帐号.", Shown::kPropertyOnly},
    Field{"unit_id", &Order::unit_id, "交易单元.", Shown::kPropertyOnly},
};

std::string Direction(const OrderNode& node);
std::string Offset(const OrderNode& node);
std::string PriceType(const OrderNode& node);
std::string VolumeCondition(const OrderNode& node);
std::string TimeCondition(const OrderNode& node);
// "ALIVE" / "FINISHED" of the latest snapshot; "ALIVE" without one.
std::string Status(const OrderNode& node);
// The step before (true; "ALIVE" without one) or the LATEST value (false).
std::string GetStatus(const OrderNode& node, bool previous);
bool IsDead(const OrderNode& node);
bool IsOnline(const OrderNode& node);
bool IsError(const OrderNode& node);

}  // namespace order_fields

// The one-line text of an order's latest snapshot (15 pairs, fixed notation):
// the text fields of the table, then the codes as texts.
std::string FormatOrder(const OrderNode& node);

}  // namespace lumora2
