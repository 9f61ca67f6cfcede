/*
 * Turns order status codes into texts through the kOrderStatus table. For an order node it reads
 * either the latest snapshot or, through TwinOf, the snapshot of the step before.
 */
#include "objects/order_status_text.h"

#include "objects/enum_texts.h"
#include "objects/snapshot.h"

namespace lumora2 {

std::string OrderStatusText(std::int32_t code) {
  return TextOfCode(enum_texts::kOrderStatus, code, "Unknown ORDER_STATUS_TYPE");
}

std::string OrderStatusText(const corvlib::NodePtr<corvlib::future::Order>& node, bool previous) {
  const std::shared_ptr<corvlib::future::Order> order =
      previous ? TwinOf(node, true) : LatestOf(node);
  if (order == nullptr) return previous ? OrderStatusText(corvlib::future::kAlive) : "";
  return OrderStatusText(order->status);
}

}  // namespace lumora2
