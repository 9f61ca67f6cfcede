/*
 * Gives a stock order's direction, price type and status as text. Each is a record field built
 * from a capture-less lambda, so it can read the latest or the previous snapshot.
 */
#include "objects/security/order_getters.h"

#include "objects/order_status_text.h"

namespace lumora2::securities_order_fields {
namespace {

using Text = RecordField<Order, std::string>;

const Text kDirection{
    [](const Order& r) { return r.direction == corvlib::security::kBuy ? "BUY" : "SELL"; }};
const Text kPriceType{
    [](const Order& r) { return r.price_type == corvlib::security::kMarket ? "ANY" : "LIMIT"; }};
// Without a snapshot the status reads "ALIVE", while direction and price type fall back to "".
const Text kStatus{[](const Order& r) { return OrderStatusText(r.status); }, "ALIVE"};

}  // namespace

std::string Direction(const SecuritiesOrderNode& node) { return kDirection.Latest(node); }
std::string PriceType(const SecuritiesOrderNode& node) { return kPriceType.Latest(node); }
std::string Status(const SecuritiesOrderNode& node) { return kStatus.Latest(node); }

std::string GetStatus(const SecuritiesOrderNode& node, bool previous) {
  // When previous is false this reads the latest snapshot, just as Status does.
  return previous ? kStatus.Twin(node, true) : kStatus.Latest(node);
}

}  // namespace lumora2::securities_order_fields
