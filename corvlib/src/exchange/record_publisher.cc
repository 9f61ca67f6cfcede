#include "exchange/record_publisher.h"

#include <cstring>

#include "exchange/record_builders.h"
#include "exchange/state_fields.h"

namespace corvlib::exchange {

namespace {

// Raw bytes of every field in order: equal texts mean equal values (NaN
// included, which == would call changed every time).
struct Flatten {
  std::string& out;
  template <class V>
  void operator()(const char*, const V& v) const {
    if constexpr (std::is_same_v<V, std::string>) {
      size_t n = v.size();
      out.append(reinterpret_cast<const char*>(&n), sizeof n);
      out.append(v);
    } else {
      out.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
  }
};

std::string Flat(const FutureAccountState& a) {
  std::string s;
  VisitFutureAccount(a, Flatten{s});
  return s;
}

std::string Flat(const FuturePositionState& p) {
  std::string s;
  VisitFuturePosition(p, Flatten{s});
  VisitSide(p.long_side, Flatten{s});
  VisitSide(p.short_side, Flatten{s});
  return s;
}

std::string Flat(const StockAccountState& a) {
  std::string s;
  VisitStockAccount(a, Flatten{s});
  return s;
}

std::string Flat(const StockPositionState& p) {
  std::string s;
  VisitStockPosition(p, Flatten{s});
  return s;
}

}  // namespace

bool RecordPublisher::Changed(const std::string& key, std::string flat) {
  auto it = cache_.find(key);
  if (it != cache_.end() && it->second == flat) return false;
  cache_[key] = std::move(flat);
  return true;
}

bool RecordPublisher::UnitKept(const std::string& account_key, int32_t unit,
                               const std::string& cache_key) {
  if (units_ == nullptr) return false;
  if (units_->Kept(account_key, unit)) return true;
  cache_.erase(cache_key);  // put whole once the unit is reopened
  return false;
}

bool RecordPublisher::Publish(const PaperAccount& account, const std::set<std::string>& orders,
                              const NodeMarket& market) {
  if (account.stock) {
    PublishStocks(account, orders, market);
    return false;
  }
  return PublishFutures(account, orders, market);
}

bool RecordPublisher::PublishFutures(const PaperAccount& account,
                                     const std::set<std::string>& orders,
                                     const NodeMarket& market) {
  const std::string& key = account.key;
  const FuturesBook& book = account.futures;
  bool unit_put = false;
  std::set<int32_t>& units = named_units_[key];
  for (const std::string& id : orders) {
    auto it = book.orders.find(id);
    if (it == book.orders.end()) continue;
    main_->PutNode(FutureOrderRecord(key, it->second));
    if (it->second.unit_id != 0) units.insert(it->second.unit_id);
  }
  size_t& done = trades_published_[key];
  for (; done < book.trades.size(); ++done) {
    main_->PutNode(FutureTradeRecord(key, book.trades[done]));
  }
  for (const auto& [pkey, pos] : book.positions) {
    if (pos.unit_id != 0) units.insert(pos.unit_id);
    const std::string record_key = key + "|" + pkey;
    const std::string flat = Flat(pos);
    const bool changed = Changed(record_key, flat);
    // The trading-unit copy has its own cache entry: a deleted unit is put
    // whole again once it is reopened.
    bool unit_changed = false;
    if (pos.unit_id != 0) {
      const std::string unit_key = "U|" + record_key;
      unit_changed = UnitKept(key, pos.unit_id, unit_key) && Changed(unit_key, flat);
    }
    if (!changed && !unit_changed) continue;
    auto record = FuturePositionRecord(key, pos, market.Node(pos.Symbol()));
    if (changed) main_->PutNode(record);
    if (unit_changed) {
      units_->GetNodeDb()->PutNode(record);
      unit_put = true;
    }
  }
  if (Changed(key + "|0|CNY", Flat(book.account))) {
    main_->PutNode(FutureAccountRecord(key, 0, book.account));
  }
  if (units_) {
    for (int32_t unit : units) {
      FutureAccountState ua = book.UnitAccount(unit);
      std::string record_key = key + "|" + std::to_string(unit) + "|CNY";
      if (!UnitKept(key, unit, record_key) || !Changed(record_key, Flat(ua))) continue;
      units_->GetNodeDb()->PutNode(FutureAccountRecord(key, unit, ua));
      unit_put = true;
    }
  }
  return unit_put;
}

void RecordPublisher::PublishStocks(const PaperAccount& account,
                                    const std::set<std::string>& orders,
                                    const NodeMarket& market) {
  const std::string& key = account.key;
  const StockBook& book = account.stocks;
  for (const std::string& id : orders) {
    auto it = book.orders.find(id);
    if (it != book.orders.end()) main_->PutNode(StockOrderRecord(key, it->second));
  }
  size_t& done = trades_published_[key];
  for (; done < book.trades.size(); ++done) {
    main_->PutNode(StockTradeRecord(key, book.trades[done]));
  }
  for (const auto& [symbol, pos] : book.positions) {
    if (pos.exchange_id.empty()) continue;  // only frozen so far, never traded
    if (!Changed(key + "|" + symbol, Flat(pos))) continue;
    main_->PutNode(StockPositionRecord(key, pos, market.Node(symbol)));
  }
  if (Changed(key + "|CNY", Flat(book.account))) {
    main_->PutNode(StockAccountRecord(key, book.account));
  }
}

}  // namespace corvlib::exchange
