#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "corvlib/node_db.h"
#include "exchange/node_market.h"
#include "exchange/paper_store.h"
#include "exchange/trading_units.h"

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
  // The account's book let go of the trades published so far: the next
  // trade it holds is the first one to publish.
  void TradesDropped(const PaperAccount& account);
  // The unit's account is published from now on, positions or not.
  void NameUnit(const std::string& account_key, int32_t unit) {
    if (unit != 0) futures_[account_key].units.insert(unit);
  }

 private:
  // What was last put for one futures account: of a position, its figures
  // without the lots.
  struct FuturesPut {
    std::map<std::string, FuturePositionState> positions;       // by position key
    std::map<std::string, FuturePositionState> unit_positions;  // trading-unit copies
    std::optional<FutureAccountState> account;
    std::map<int32_t, FutureAccountState> unit_accounts;
    std::set<int32_t> units;  // units whose account is published
    size_t trades = 0;
  };
  // What was last put for one stock account.
  struct StocksPut {
    std::map<std::string, StockPositionState> positions;  // by symbol
    std::optional<StockAccountState> account;
    size_t trades = 0;
  };

  // Whether the unit's records go to the trading-unit database now.
  bool UnitKept(const std::string& account_key, int32_t unit) const;
  // One overload per kind of book; true when a trading-unit record was put.
  bool PublishBook(const std::string& key, const FuturesBook& book,
                   const std::set<std::string>& orders, const NodeMarket& market);
  bool PublishBook(const std::string& key, const StockBook& book,
                   const std::set<std::string>& orders, const NodeMarket& market);

  std::shared_ptr<NodeDb> main_;
  TradingUnitStore* units_;
  std::map<std::string, FuturesPut> futures_;  // by account key
  std::map<std::string, StocksPut> stocks_;    // by account key
};

}  // namespace corvlib::exchange
