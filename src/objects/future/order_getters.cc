#include "objects/future/order_getters.h"

#include "objects/data_defaults.h"
#include "objects/dict_text_writer.h"
#include "objects/enum_texts.h"
#include "objects/order_status_text.h"
#include "objects/snapshot.h"

namespace lumora2 {

using corvlib::future::Order;

namespace {

constexpr std::int32_t kAlive = corvlib::future::kAlive;
constexpr std::int32_t kFinished = corvlib::future::kFinished;

template <class Text>
std::string EnumText(const OrderNode& node, std::int32_t Order::* field, Text text) {
  const auto record = LatestOf(node);
  return record ? text((*record).*field) : std::string();
}

}  // namespace

namespace order_fields {

std::string Direction(const OrderNode& node) {
  return EnumText(node, &Order::direction, DirectionToString);
}
std::string Offset(const OrderNode& node) { return EnumText(node, &Order::offset, OffsetToString); }
std::string PriceType(const OrderNode& node) {
  return EnumText(node, &Order::price_type, PriceTypeToString);
}
std::string VolumeCondition(const OrderNode& node) {
  return EnumText(node, &Order::volume_condition, VolumeConditionToString);
}
std::string TimeCondition(const OrderNode& node) {
  return EnumText(node, &Order::time_condition, TimeConditionToString);
}

std::string Status(const OrderNode& node) {
  const auto record = LatestOf(node);
  return OrderStatusText(record ? record->status : kAlive);
}

std::string GetStatus(const OrderNode& node, bool previous) {
  return previous ? OrderStatusText(node, true) : Status(node);
}

bool IsDead(const OrderNode& node) {
  const auto record = LatestOf(node);
  return record && record->status == kFinished;
}

bool IsOnline(const OrderNode& node) {
  const auto record = LatestOf(node);
  return record && record->status == kAlive && !record->exchange_order_id.empty();
}

bool IsError(const OrderNode& node) {
  const auto record = LatestOf(node);
  return record && record->status == kFinished && record->exchange_order_id.empty();
}

}  // namespace order_fields

std::string FormatOrder(const OrderNode& node) {
  const auto latest = LatestOf(node);
  DictTextWriter w;
  w.Begin();
  if (!latest) {
    // Every key is still written: texts empty (the status too), numbers nan.
    for (const char* key : {"order_id", "exchange_order_id", "exchange_id", "instrument_id"}) {
      w.AddText(key, "");
    }
    for (const char* key : {"volume_orign", "volume_left", "limit_price", "insert_date_time"}) {
      w.AddNumber(key, kMissingNumber);
    }
    for (const char* key : {"last_msg", "direction", "offset", "price_type", "volume_condition",
                            "time_condition", "status"}) {
      w.AddText(key, "");
    }
    return w.Finish();
  }
  const Order& r = *latest;
  w.AddText("order_id", r.order_id);
  w.AddText("exchange_order_id", r.exchange_order_id);
  w.AddText("exchange_id", r.exchange_id);
  w.AddText("instrument_id", r.instrument_id);
  w.AddNumber("volume_orign", static_cast<double>(r.volume_orign));
  w.AddNumber("volume_left", static_cast<double>(r.volume_left));
  w.AddNumber("limit_price", r.limit_price);
  w.AddNumber("insert_date_time", static_cast<double>(r.insert_date_time));
  w.AddText("last_msg", r.last_msg);
  w.AddText("direction", DirectionToString(r.direction));
  w.AddText("offset", OffsetToString(r.offset));
  w.AddText("price_type", PriceTypeToString(r.price_type));
  w.AddText("volume_condition", VolumeConditionToString(r.volume_condition));
  w.AddText("time_condition", TimeConditionToString(r.time_condition));
  w.AddText("status", OrderStatusText(r.status));
  return w.Finish();
}

}  // namespace lumora2
