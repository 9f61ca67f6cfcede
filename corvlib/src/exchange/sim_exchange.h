#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "corvlib/account_his_service.h"
#include "engine/engine_extension.h"
#include "exchange/paper_db.h"
#include "exchange/paper_store.h"
#include "exchange/record_publisher.h"
#include "exchange/trading_units.h"

namespace corvlib::exchange {

// One logged-in account of the simulated exchange.
struct SimAccount {
  enum Kind { kLocal, kPaper, kCounter };
  Kind kind = kLocal;
  std::shared_ptr<PaperDb> db;       // store of a paper account; none for the local one
  PaperAccount state;                // key, books, last settlement
  std::set<std::string> fresh;       // accepted in this step: matched from the next
  std::set<std::string> changed;     // orders to publish
  int64_t refreshed_at = INT64_MIN;  // library clock of the last refresh
  // Accepted in the call auction: matched once their session opens (order
  // id -> the open).
  std::map<std::string, int64_t> awaiting_open;
};

// The simulated exchange of one API object: logins, orders, matching against
// the simulated market, settlement, rates, trading units and the account
// history. Runs inside the API object's update step.
class SimExchange : public Extension {
 public:
  explicit SimExchange(EngineContext& context);

  std::vector<int32_t> CommandIds() const override;
  void HandleCommand(EngineContext& context, std::shared_ptr<UserCommand> command) override;
  int AfterMarketData(EngineContext& context) override;
  void OnBacktestFinished(EngineContext& context) override;
  void OnStop(EngineContext& context) override;
  AccountHisService* GetAccountHisService() override { return &history_; }
  TradingUnitService* GetTradingUnitService() override { return &units_; }

 private:
  // Logins, inserts and cancels of either kind of account, by the type of
  // its book (exchange/book_traits.h).
  template <class Book>
  void Login(EngineContext& context, UserCommand& command);
  template <class Book>
  SimAccount& OpenAccount(EngineContext& context, const std::string& key, SimAccount::Kind kind);
  template <class Book>
  void Insert(EngineContext& context, UserCommand& command);
  template <class Book>
  void Cancel(EngineContext& context, UserCommand& command);
  // The accepted order's id goes into the command, the account is published
  // and saved, and the command is answered.
  void AnswerAccepted(EngineContext& context, SimAccount& account, const std::string& symbol,
                      const SimOrder& order, UserCommand& command, std::string& order_id_out);
  void Transfer(EngineContext& context, UserCommand& command);
  void SetRate(EngineContext& context, UserCommand& command, bool margin);

  template <class Book>
  SimAccount* Find(const std::string& key);
  // One change of an account. For a paper account it is one transaction of
  // its store: what other processes committed is read first, then `change`
  // runs, then what it touched is written. `change` names the orders it
  // touched and returns whether it changed anything. A failure rolls back,
  // reads the account anew and rethrows.
  // The account's funds are recomputed at the step's quotes before they are
  // written, so the stored row is what the API shows.
  void Change(EngineContext& context, SimAccount& account,
              const std::function<bool(std::set<std::string>&)>& change);
  // The account as a new one, or imported from an old JSON file: first use of
  // its store.
  template <class Book>
  void Create(EngineContext& context, SimAccount& account, const std::string& legacy,
              const std::string& key, std::optional<PaperAccount> old);
  // Settles every trading day from the last settlement up to `settlement`.
  void Settle(EngineContext& context, SimAccount& account, int64_t settlement,
              std::set<std::string>& orders);
  // One trading day at its settlement prices; positions in contracts that
  // expired that day are closed at the final settlement price.
  void SettleDay(EngineContext& context, SimAccount& account, int64_t settlement,
                 std::set<std::string>& orders);
  // What settling a day does to each kind of book; `alive` were its alive
  // orders.
  void SettleBook(EngineContext& context, PaperAccount& account, FuturesBook& book,
                  const MarketAccess& market, int64_t settlement,
                  const std::vector<std::string>& alive, std::set<std::string>& orders);
  void SettleBook(EngineContext& context, PaperAccount& account, StockBook& book,
                  const MarketAccess& market, int64_t settlement,
                  const std::vector<std::string>& alive, std::set<std::string>& orders);
  // A trade goes to the log, and a futures one to the account history.
  void RecordTrade(EngineContext& context, const PaperAccount& account, const SimTrade& trade,
                   const std::string& note);
  // A day line; `positions`: the positions as that day closed, when they
  // have been carried over since.
  void Snapshot(const std::string& key, int64_t datetime, const FutureAccountState& day,
                std::optional<FuturePositions> positions = std::nullopt);
  // Matches the orders the quotes may act on (OrderMap::MatchCandidates), in
  // the order they were placed; resting orders the quotes do not reach are not looked at.
  int Match(EngineContext& context, SimAccount& account, std::set<std::string>& orders);
  // Whether the step has orders of this process to match. For a paper
  // account only orders the quotes would fill or cancel count, so resting
  // orders take no write lock of its store.
  bool Matchable(EngineContext& context, SimAccount& account);
  // Recomputes and publishes one account.
  void Refresh(EngineContext& context, SimAccount& account);
  void Retain(EngineContext& context, const SimAccount& account);

  // By "F|key" / "S|key" (BookTraits::kNamePrefix): a key's futures account
  // steps before its stock account.
  std::map<std::string, SimAccount> accounts_;
  AccountHisService history_;
  // The last snapshot (day line) of each futures account, by key: after a
  // backtest's end the account and its positions read it.
  struct DayLine {
    FutureAccountState account;
    std::optional<FuturePositions> positions;
  };
  std::map<std::string, DayLine> last_lines_;
  TradingUnitStore units_;
  RecordPublisher publisher_;
};

// Registers the exchange with every new API object.
std::unique_ptr<Extension> MakeSimExchange(EngineContext& context);

}  // namespace corvlib::exchange
