/*
 * Keeps an index of a book's alive orders that Update refreshes one order at a time. An order
 * still alive after Update is filed either in its symbol's price levels, once it has matched once
 * and has a usable limit, or in the unmet set. Its frozen margin, commission and premium are added
 * to the book-wide totals and to its unit's totals. What was filed is kept in a Seen, so Remove
 * undoes exactly that even after the order's own fields change. MatchCandidates reads only the
 * unmet set and the crossed price levels.
 */
#include "exchange/alive_orders.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "exchange/order_checks.h"

namespace corvlib::exchange {

void AliveOrders::Update(OrderEntry order) {
  auto it = alive_.find(order);
  // Removal goes by the Seen kept at Add, not the order's current fields, so a changed order still
  // takes out exactly what it put in.
  if (it != alive_.end()) Remove(it);
  if (order->second.status == kAlive) Add(order);
}

void AliveOrders::Clear() {
  alive_.clear();
  unmet_.clear();
  books_.clear();
  frozen_ = {};
  unit_frozen_.clear();
}

const FrozenFunds& AliveOrders::Frozen(int32_t unit_id) const {
  static const FrozenFunds kNone;
  auto it = unit_frozen_.find(unit_id);
  return it == unit_frozen_.end() ? kNone : it->second;
}

void AliveOrders::Add(OrderEntry order) {
  const SimOrder& o = order->second;
  Seen seen;
  seen.unit_id = o.unit_id;
  seen.frozen_margin = o.frozen_margin;
  seen.frozen_commission = o.frozen_commission;
  seen.frozen_premium = o.frozen_premium;
  // The side and price as matching reads them (FillPrice): a buy fills when
  // the ask is at or below its limit, anything else is a sell.
  const bool buy = o.direction == kBuy;
  constexpr double kFarthest = std::numeric_limits<double>::infinity();
  // A market order rests at an infinite limit, so any finite opposite price crosses it; a NaN
  // limit sends the order to unmet instead.
  const double limit = o.price_type == kAnyPrice ? (buy ? kFarthest : -kFarthest) : o.limit_price;
  if (o.matched_once && !std::isnan(limit)) {
    seen.book = books_.try_emplace(o.Symbol()).first;
    seen.side = buy ? &seen.book->second.buys : &seen.book->second.sells;
    seen.level = seen.side->emplace(limit, order);
  } else {
    unmet_.insert(order);
  }
  Count(frozen_, seen, 1);
  Count(unit_frozen_[seen.unit_id], seen, 1);
  alive_.emplace(order, seen);
}

void AliveOrders::Remove(std::map<OrderEntry, Seen, ById>::iterator it) {
  const Seen& seen = it->second;
  if (seen.side != nullptr) {
    seen.side->erase(seen.level);
    // An emptied book is dropped so MatchCandidates never asks for quotes of symbols with nothing
    // resting.
    if (seen.book->second.buys.empty() && seen.book->second.sells.empty()) books_.erase(seen.book);
  } else {
    unmet_.erase(it->first);
  }
  Count(frozen_, seen, -1);
  auto unit = unit_frozen_.find(seen.unit_id);
  // The unit is always found here, since Add created it with operator[].
  Count(unit->second, seen, -1);
  if (unit->second.orders == 0) unit_frozen_.erase(unit);
  alive_.erase(it);
}

// When the count falls to zero the sums are reset instead of subtracted.
void AliveOrders::Count(FrozenFunds& funds, const Seen& seen, int sign) {
  funds.orders += sign;
  if (funds.orders == 0) {
    funds = {};  // nothing frozen: exactly none
    return;
  }
  if (sign > 0) {
    funds.margin.Add(seen.frozen_margin);
    funds.commission.Add(seen.frozen_commission);
    funds.premium.Add(seen.frozen_premium);
  } else {
    funds.margin.Remove(seen.frozen_margin);
    funds.commission.Remove(seen.frozen_commission);
    funds.premium.Remove(seen.frozen_premium);
  }
}

std::vector<std::string> AliveOrders::MatchCandidates(const MarketAccess& market) const {
  if (alive_.empty()) return {};  // most steps of most strategies
  std::vector<OrderEntry> found(unmet_.begin(), unmet_.end());
  for (const auto& [symbol, book] : books_) {
    QuoteView quote;
    if (!market.Quote(symbol, &quote)) continue;
    const double ask = OppositePrice(kBuy, quote);
    const double bid = OppositePrice(kSell, quote);
    if (!std::isnan(ask)) {
      // Buys are walked from the highest limit down and the walk stops at the first one below the
      // ask. With an ask of 10, limits 12 and 10 are taken and 9 ends it.
      for (auto l = book.buys.rbegin(); l != book.buys.rend() && l->first >= ask; ++l) {
        found.push_back(l->second);
      }
    }
    if (!std::isnan(bid)) {
      for (auto l = book.sells.begin(); l != book.sells.end() && l->first <= bid; ++l) {
        found.push_back(l->second);
      }
    }
  }
  // The ids compare by placement, so "2" sorts before "10".
  std::sort(found.begin(), found.end(),
            [](OrderEntry a, OrderEntry b) { return PlacedBefore(a->first, b->first); });
  std::vector<std::string> ids;
  ids.reserve(found.size());
  for (OrderEntry order : found) ids.push_back(order->first);
  return ids;
}

}  // namespace corvlib::exchange
