/*
 * Python-facing getters of a futures order node read its latest snapshot through LatestOf, turn
 * its enumeration codes into texts, and derive the dead, online and error states from the status
 * and the exchange order id. FormatOrder writes the field table's text pairs and then the code
 * texts. Without a snapshot every text reads empty, except Status, which treats the order as
 * alive.
 */
#include "objects/future/order_getters.h"

#include "objects/data_defaults.h"
#include "objects/dict_text_writer.h"
#include "objects/enum_texts.h"
#include "objects/order_status_text.h"
#include "objects/record_text.h"
#include "objects/snapshot.h"

namespace lumora2 {

using corvlib::future::Order;

namespace {

constexpr std::int32_t kAlive = corvlib::future::kAlive;
constexpr std::int32_t kFinished = corvlib::future::kFinished;

// Reads one code member through the pointer-to-member and passes it to the text function. Without
// a snapshot it returns "" rather than the table's fallback text.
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

// Here a missing snapshot counts as kAlive, so Status gives "ALIVE" where FormatOrder writes an
// empty status for the same node.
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

// An order is online only while it is alive and the exchange order id is set. An alive order with
// an empty id is neither online nor in error.
bool IsOnline(const OrderNode& node) {
  const auto record = LatestOf(node);
  return record && record->status == kAlive && !record->exchange_order_id.empty();
}

// A finished order with no exchange order id counts as an error. A finished order that has an id
// is only dead.
bool IsError(const OrderNode& node) {
  const auto record = LatestOf(node);
  return record && record->status == kFinished && record->exchange_order_id.empty();
}

}  // namespace order_fields

std::string FormatOrder(const OrderNode& node) {
  // LatestOf is read once and shared by the table fields and the code texts, so all pairs come
  // from the same snapshot.
  const auto latest = LatestOf(node);
  DictTextWriter w;
  w.Begin();
  AddTextFields(w, order_fields::kFields, latest);
  // Without a snapshot the codes read empty, the status too.
  const auto code = [&](std::int32_t Order::* field, std::string (*text)(std::int32_t)) {
    return latest ? text((*latest).*field) : std::string();
  };
  w.AddText("direction", code(&Order::direction, DirectionToString));
  w.AddText("offset", code(&Order::offset, OffsetToString));
  w.AddText("price_type", code(&Order::price_type, PriceTypeToString));
  w.AddText("volume_condition", code(&Order::volume_condition, VolumeConditionToString));
  w.AddText("time_condition", code(&Order::time_condition, TimeConditionToString));
  w.AddText("status", latest ? OrderStatusText(latest->status) : std::string());
  return w.Finish();
}

}  // namespace lumora2
