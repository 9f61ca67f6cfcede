#pragma once

#include <cstdint>
#include <string>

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
template <class Value>
using OrderField = RecordField<Order, Value>;
using Text = OrderField<std::string>;
using Count = OrderField<std::int32_t>;
using Number = OrderField<double>;

inline const Text kOrderId{[](const Order& r) { return r.order_id; }};
inline const Text kExchangeOrderId{[](const Order& r) { return r.exchange_order_id; }};
inline const Text kExchangeId{[](const Order& r) { return r.exchange_id; }};
inline const Text kInstrumentId{[](const Order& r) { return r.instrument_id; }};
inline const Count kVolumeOrign{[](const Order& r) { return r.volume_orign; }};
inline const Count kVolumeLeft{[](const Order& r) { return r.volume_left; }};
inline const Number kLimitPrice{[](const Order& r) { return r.limit_price; }};
inline const OrderField<std::int64_t> kInsertDateTime{
    [](const Order& r) { return r.insert_date_time; }};
inline const Text kLastMsg{[](const Order& r) { return r.last_msg; }};
inline const Text kInvestorId{[](const Order& r) { return r.investor_id; }};
inline const Count kUnitId{[](const Order& r) { return r.unit_id; }};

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

// The one-line text of an order's latest snapshot (15 pairs, fixed notation).
std::string FormatOrder(const OrderNode& node);

}  // namespace lumora2
