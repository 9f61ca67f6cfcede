#pragma once

#include <cstdint>
#include <string>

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
template <class Value>
using OrderField = RecordField<Order, Value>;
using Text = OrderField<std::string>;
using Count = OrderField<std::int32_t>;

inline const Text kUserId{[](const Order& r) { return r.user_id; }};
inline const Text kExchangeId{[](const Order& r) { return r.exchange_id; }};
inline const Text kInstrumentId{[](const Order& r) { return r.instrument_id; }};
inline const Text kOrderId{[](const Order& r) { return r.order_id; }};
inline const Count kVolumeOrign{[](const Order& r) { return r.volume_orign; }};
inline const Count kVolumeLeft{[](const Order& r) { return r.volume_left; }};
inline const OrderField<double> kLimitPrice{[](const Order& r) { return r.limit_price; }};
inline const OrderField<std::int64_t> kInsertDateTime{
    [](const Order& r) { return r.insert_date_time; }};
inline const Text kStatusMsg{[](const Order& r) { return r.status_msg; }};

std::string Direction(const SecuritiesOrderNode& node);
std::string PriceType(const SecuritiesOrderNode& node);
// "ALIVE" / "FINISHED" / "Unknown ORDER_STATUS_TYPE"; "ALIVE" without a snapshot.
std::string Status(const SecuritiesOrderNode& node);
// The step before (true) or the LATEST value (false), as Status reads it.
std::string GetStatus(const SecuritiesOrderNode& node, bool previous);

}  // namespace securities_order_fields

}  // namespace lumora2
