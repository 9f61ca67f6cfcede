#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "corvlib/content_node.h"
#include "corvlib/security_records.h"
#include "objects/record_field.h"

namespace lumora2 {

using SecuritiesOrderNode = corvlib::NodePtr<corvlib::security::Order>;

// What the Python class SecuritiesOrder shows of a stock order node:
// properties read the latest snapshot, twins the previous (true) or current
// (false) one. The texts of direction and price type name every value (any
// direction but 0 is "SELL"); they are "" without a snapshot.
namespace securities_order_fields {

using corvlib::security::Order;

// Written in this order in the JSON text too, followed by direction,
// price_type and status.
inline const std::tuple kFields{
    Field{"user_id", &Order::user_id, "资金账户"},
    Field{"exchange_id", &Order::exchange_id, "交易所"},
    Field{"instrument_id", &Order::instrument_id, "证券代码"},
    Field{"order_id", &Order::order_id, "委托单号"},
    Field{"volume_orign", &Order::volume_orign, "委托手数."},
    Field{"volume_left", &Order::volume_left, "未成交手数."},
    Field{"limit_price", &Order::limit_price, "委托价格."},
    Field{"insert_date_time", &Order::insert_date_time, "下单时间."},
    Field{"status_msg", &Order::status_msg, "委托单状态信息."},
};

std::string Direction(const SecuritiesOrderNode& node);
std::string PriceType(const SecuritiesOrderNode& node);
// "ALIVE" / "FINISHED" / "Unknown ORDER_STATUS_TYPE"; "ALIVE" without a snapshot.
std::string Status(const SecuritiesOrderNode& node);
// The step before (true) or the LATEST value (false), as Status reads it.
std::string GetStatus(const SecuritiesOrderNode& node, bool previous);

}  // namespace securities_order_fields

}  // namespace lumora2
