#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "corvlib/content_node.h"
#include "corvlib/future_records.h"

namespace lumora2 {

// Text of an order status code: 0 "ALIVE", 1 "FINISHED", else
// "Unknown ORDER_STATUS_TYPE".
std::string OrderStatusText(std::int32_t code);

// Status text of a futures order: of its latest value (empty text when the
// node or that value is absent), or with previous set of the snapshot of the
// step before, "ALIVE" while the node has none.
std::string OrderStatusText(const corvlib::NodePtr<corvlib::future::Order>& node, bool previous);

}  // namespace lumora2
