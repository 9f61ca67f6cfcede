/*
 * Keeps, per account key, a copy of what was last put and puts a record again only when Same finds
 * its published figures changed. Publish picks the PublishBook overload by the book's kind. Orders
 * are put only for the ids passed in, trades from a running count onward, and positions and the
 * account when they differ from the kept copy. A futures position with a trading unit is also
 * compared separately and sent to the trading-unit database while that unit is kept. Each
 * remembered unit's account is computed from the book and published the same way.
 */
#include "exchange/record_publisher.h"

#include "exchange/record_builders.h"
#include "exchange/state_fields.h"

namespace corvlib::exchange {

namespace {

bool Same(const FutureAccountState& a, const FutureAccountState& b) {
  return SameFields(kFutureAccountFields, a, b);
}

// Only the figures are compared, matching what Keep copies for a position.
bool Same(const FuturePositionState& a, const FuturePositionState& b) {
  return SamePositionFigures(a, b);
}

bool Same(const StockAccountState& a, const StockAccountState& b) {
  return SameFields(kStockAccountFields, a, b);
}

bool Same(const StockPositionState& a, const StockPositionState& b) {
  return SameFields(kStockPositionFields, a, b);
}

// What is kept of the value put: the fields Same compares.
template <class S>
void Keep(S& last, const S& now) {
  last = now;
}

// A position's fields and its sides', not its lots: they are not published,
// and a copy of them would cost every step what the position holds.
void Keep(FuturePositionState& last, const FuturePositionState& now) {
  CopyPositionFigures(now, last);
}

// Keeps `now` as the last value put; true when it differs from that.
template <class S>
bool Changed(std::optional<S>& last, const S& now) {
  // The first value has nothing to compare with and always counts as changed.
  if (last && Same(*last, now)) return false;
  last = now;
  return true;
}

template <class K, class S>
bool Changed(std::map<K, S>& last, const K& key, const S& now) {
  // try_emplace adds a default entry for an unseen key, and first forces a put even when the value
  // equals that default.
  auto [it, first] = last.try_emplace(key);
  if (!first && Same(it->second, now)) return false;
  Keep(it->second, now);
  return true;
}

}  // namespace

bool RecordPublisher::UnitKept(const std::string& account_key, int32_t unit) const {
  // With no trading-unit store, every unit reads as not kept.
  return units_ != nullptr && units_->Kept(account_key, unit);
}

void RecordPublisher::TradesDropped(const PaperAccount& account) {
  (account.stock() ? stocks_[account.key].trades : futures_[account.key].trades) = 0;
}

bool RecordPublisher::Publish(const PaperAccount& account, const std::set<std::string>& orders,
                              const NodeMarket& market) {
  return account.Visit(
      [&](const auto& book) { return PublishBook(account.key, book, orders, market); });
}

bool RecordPublisher::PublishBook(const std::string& key, const FuturesBook& book,
                                  const std::set<std::string>& orders, const NodeMarket& market) {
  FuturesPut& put = futures_[key];
  bool unit_put = false;
  for (const std::string& id : orders) {
    auto it = book.orders.find(id);
    if (it == book.orders.end()) continue;
    main_->PutNode(FutureOrderRecord(key, it->second));
    // The order's unit is remembered, so that unit's account is published before the unit holds
    // any position.
    if (it->second.unit_id != 0) put.units.insert(it->second.unit_id);
  }
  // put.trades counts trades already put: with 3 put and 5 in the book, indexes 3 and 4 go out and
  // the count ends at 5.
  for (; put.trades < book.trades.size(); ++put.trades) {
    main_->PutNode(FutureTradeRecord(key, book.trades[put.trades]));
  }
  for (const auto& [pkey, pos] : book.positions) {
    const bool changed = Changed(put.positions, pkey, pos);
    // The trading-unit copy is compared on its own: a deleted unit is put
    // whole again once it is reopened.
    bool unit_changed = false;
    if (pos.unit_id != 0) {
      put.units.insert(pos.unit_id);
      if (UnitKept(key, pos.unit_id)) {
        unit_changed = Changed(put.unit_positions, pkey, pos);
      } else {
        put.unit_positions.erase(pkey);
      }
    }
    if (!changed && !unit_changed) continue;
    // One record serves both databases and is built only when either one needs it.
    auto record = FuturePositionRecord(key, pos, market.Node(pos.Symbol()));
    if (changed) main_->PutNode(record);
    if (unit_changed) {
      units_->GetNodeDb()->PutNode(record);
      unit_put = true;
    }
  }
  if (Changed(put.account, book.account)) {
    main_->PutNode(FutureAccountRecord(key, 0, book.account));
  }
  if (units_) {
    for (int32_t unit : put.units) {
      if (!UnitKept(key, unit)) {
        put.unit_accounts.erase(unit);
        continue;
      }
      // Computed from the book on each call, then compared like any other kept value.
      FutureAccountState ua = book.UnitAccount(unit);
      if (!Changed(put.unit_accounts, unit, ua)) continue;
      units_->GetNodeDb()->PutNode(FutureAccountRecord(key, unit, ua));
      unit_put = true;
    }
  }
  return unit_put;
}

bool RecordPublisher::PublishBook(const std::string& key, const StockBook& book,
                                  const std::set<std::string>& orders, const NodeMarket& market) {
  StocksPut& put = stocks_[key];
  for (const std::string& id : orders) {
    auto it = book.orders.find(id);
    if (it != book.orders.end()) main_->PutNode(StockOrderRecord(key, it->second));
  }
  for (; put.trades < book.trades.size(); ++put.trades) {
    main_->PutNode(StockTradeRecord(key, book.trades[put.trades]));
  }
  for (const auto& [symbol, pos] : book.positions) {
    if (pos.exchange_id.empty()) continue;  // only frozen so far, never traded
    if (!Changed(put.positions, symbol, pos)) continue;
    main_->PutNode(StockPositionRecord(key, pos, market.Node(symbol)));
  }
  if (Changed(put.account, book.account)) {
    main_->PutNode(StockAccountRecord(key, book.account));
  }
  return false;  // a stock account has no trading units
}

}  // namespace corvlib::exchange
