#pragma once

#include <cstdint>
#include <string>

#include "corvlib/content_node.h"
#include "corvlib/records.h"

namespace lumora2 {

using OrderNode = corvlib::NodePtr<corvlib::future::Order>;

// The Order properties with a twin `_get_<name>`, in registration order:
//   X(Getter, python name, C++ type, read from record `r`, default, docstring)
#define LUMORA2_ORDER_PLAIN_FIELDS(X)                                                            \
  X(OrderId, order_id, std::string, r.order_id, std::string(), kOrderIdDoc)                     \
  X(ExchangeOrderId, exchange_order_id, std::string, r.exchange_order_id, std::string(),        \
    "交易所单号.")                                                                                  \
  X(ExchangeId, exchange_id, std::string, r.exchange_id, std::string(), "交易所.")              \
  X(InstrumentId, instrument_id, std::string, r.instrument_id, std::string(), "委托合约代码.")  \
  X(VolumeOrign, volume_orign, std::int32_t, r.volume_orign, 0, "总报单手数.")                  \
  X(VolumeLeft, volume_left, std::int32_t, r.volume_left, 0, "未成交手数.")                     \
  X(LimitPrice, limit_price, double, r.limit_price, kMissingNumber, "委托价格.")                \
  X(InsertDateTime, insert_date_time, std::int64_t, r.insert_date_time, 0, "下单时间.")         \
  X(LastMsg, last_msg, std::string, r.last_msg, std::string(), "委托单状态信息.")               \
  X(InvestorId, investor_id, std::string, r.investor_id, std::string(), "投资者帐号.")          \
  X(UnitId, unit_id, std::int32_t, r.unit_id, 0, "交易单元.")

// The bodies behind the Python class Order: properties read the latest
// snapshot, twins the previous (true) or current (false) one; a missing
// snapshot gives the default ("" for the enumeration texts).
namespace OrderBinding {

#define LUMORA2_DECLARE_ORDER_GETTERS(Name, py_name, Type, read, fallback, doc) \
  Type Name(const OrderNode& node);                                              \
  Type Get##Name(const OrderNode& node, bool previous);
LUMORA2_ORDER_PLAIN_FIELDS(LUMORA2_DECLARE_ORDER_GETTERS)
#undef LUMORA2_DECLARE_ORDER_GETTERS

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
int Len(const OrderNode& node);
std::string Repr(const OrderNode& node);

}  // namespace OrderBinding

// The one-line text of an order's latest snapshot (15 pairs, fixed notation).
std::string FormatOrder(const OrderNode& node);

}  // namespace lumora2
