#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "exchange/node_market.h"
#include "exchange/paper_store.h"
#include "exchange/trading_units.h"
#include "corvlib/node_db.h"

namespace corvlib::exchange {

// Puts the records of one account into the databases: the whole account and
// its positions, orders and trades in the main database, and per trading
// unit the unit's positions and account in the trading-unit database. A
// record is put only when its value changed, so views see real changes only.
class RecordPublisher {
 public:
  // `units` may be null: then no trading-unit records are put.
  RecordPublisher(std::shared_ptr<NodeDb> main_db, TradingUnitStore* units)
      : main_(std::move(main_db)), units_(units) {}

  // Publishes what changed; `orders` are the ids of orders that changed.
  // Returns true when a trading-unit record was put.
  bool Publish(const PaperAccount& account, const std::set<std::string>& orders,
               const NodeMarket& market);
  // The unit's account is published from now on, positions or not.
  void NameUnit(const std::string& account_key, int32_t unit) {
    if (unit != 0) named_units_[account_key].insert(unit);
  }

 private:
  bool Changed(const std::string& key, std::string flat);
  // Whether the unit's records go to the trading-unit database now.
  bool UnitKept(const std::string& account_key, int32_t unit, const std::string& cache_key);
  bool PublishFutures(const PaperAccount& account, const std::set<std::string>& orders,
                      const NodeMarket& market);
  void PublishStocks(const PaperAccount& account, const std::set<std::string>& orders,
                     const NodeMarket& market);

  std::shared_ptr<NodeDb> main_;
  TradingUnitStore* units_;
  std::map<std::string, std::string> cache_;           // record key -> flattened state
  std::map<std::string, size_t> trades_published_;     // account key -> count
  std::map<std::string, std::set<int32_t>> named_units_;  // account key -> units
};

}  // namespace corvlib::exchange
