#include "objects/order_status_text.h"

namespace lumora2 {

std::string OrderStatusText(const corvlib::NodePtr<corvlib::future::Order>& node, bool previous) {
  const std::shared_ptr<corvlib::future::Order> order =
      node == nullptr ? nullptr : (previous ? node->previous.load() : node->latest.load());
  if (order == nullptr) return previous ? "ALIVE" : "";
  switch (order->status) {
    case corvlib::future::kAlive:
      return "ALIVE";
    case corvlib::future::kFinished:
      return "FINISHED";
    default:
      return "Unknown ORDER_STATUS_TYPE";
  }
}

}  // namespace lumora2
