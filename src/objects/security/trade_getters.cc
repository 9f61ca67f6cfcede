/*
 * Computes a stock fill's cash balance, and reads a trade node's direction text and trade time
 * through RecordField's Latest.
 */
#include "objects/security/trade_getters.h"

#include <limits>

namespace lumora2::securities_trade_fields {
namespace {

const RecordField<Trade, std::string> kDirection{
    [](const Trade& r) { return r.direction == corvlib::security::kBuy ? "BUY" : "SELL"; }};
const RecordField<Trade, std::int64_t> kTradeDateTime{&Trade::trade_date_time};

}  // namespace

double BalanceOf(const Trade& r) {
  // An unset direction gives NaN rather than falling through to the sell formula.
  if (r.direction == corvlib::security::kDirectionUnset)
    return std::numeric_limits<double>::quiet_NaN();
  const double amount = static_cast<double>(r.volume) * r.price;
  // E.g. volume 100, price 10.5, fee 5: a buy gives 1055, anything else 1045.
  return r.direction == corvlib::security::kBuy ? r.fee + amount : amount - r.fee;
}

std::string Direction(const SecuritiesTradeNode& node) { return kDirection.Latest(node); }
std::int64_t TradeDateTime(const SecuritiesTradeNode& node) { return kTradeDateTime.Latest(node); }

}  // namespace lumora2::securities_trade_fields
