#pragma once

// How account-side code plugs into the API object's update step.
//
// An Extension answers the command ids it lists and gets a hook once per
// step after market data has been applied. It sees the API object through
// EngineContext: the node databases, the library clock, the instruments and
// their quotes. Everything runs on the script's thread inside RunOnce.
//
// Order inside one RunOnce:
//   1. queued commands in FIFO order: each goes to the extension that lists
//      its id (the engine answers market-data ids itself; an id nobody
//      lists is answered kCodeNotSupported "不支持的指令 <id>");
//   2. the market is brought up to the clock: quotes, serials;
//   3. every extension's AfterMarketData, in registration order;
//   4. backtest only: once the clock stands at the end of the window, every
//      extension's OnBacktestFinished, then the service reports finished;
//   5. snapshots of every node put since the last step rotate (all
//      databases added with AddNodeDb too), `changing` is refilled;
//   6. completion callbacks, then view callbacks.
// Records are changed only by putting a new value through NodeDb::PutNode
// (never by editing a stored record), so step 5 sees every change.
//
// Built-in extensions are listed in corvlib/src/engine/builtin_extensions.cc:
// add one factory line there.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "corvlib/lum_api.h"
#include "market/trading_phase.h"

namespace corvlib {

template <class T>
class ContentNode;

namespace md {
struct Instrument;
}

class EngineContext {
 public:
  virtual ~EngineContext() = default;

  // Main record database; extensions may add their own (trading units).
  virtual std::shared_ptr<NodeDb> MainDb() = 0;
  // Registers another database whose nodes the step rotates and whose view
  // callbacks it runs, exactly like the main one.
  virtual void AddNodeDb(std::shared_ptr<NodeDb> db) = 0;
  virtual void AddNodeDb(std::shared_ptr<TradingUnitNodeDb> db) = 0;

  // Library clock: the backtest clock in backtest, else NowAsEpochNano().
  virtual int64_t Now() = 0;
  virtual bool IsBacktest() = 0;
  // Empty outside backtest.
  virtual std::shared_ptr<md::BackTestService> Backtest() = 0;
  virtual int64_t UpdateNumber() = 0;
  // True while the running step has answered no command and moved no market
  // data, nor has an extension before this one reported a change.
  virtual bool StepIsQuiet() { return false; }
  virtual const LumApiOptions& Options() = 0;
  virtual fieldlog::Logger* Logger() = 0;

  // The instrument node of a symbol, put from the catalogue (as of the
  // library clock) when not in the database yet; empty for an unknown
  // symbol.
  virtual std::shared_ptr<ContentNode<md::Instrument>> LoadInstrument(
      const std::string& symbol) = 0;
  // Keeps the symbol's quote updated every step for the library's own needs
  // (orders, positions), whatever the script subscribes. Loads the
  // instrument; false for an unknown symbol.
  virtual bool RetainQuote(const std::string& symbol) = 0;
  // The symbol's trading phase now, which decides whether an order is taken,
  // with the open of its coming session when it does not trade. Trading
  // around the clock (trading hours off) it is always continuous.
  virtual PhaseAt TradingPhaseNow(const std::string& symbol) {
    return {TradingPhase::kContinuous, Now()};
  }
  // This API object's account set its own per-lot rates for an instrument
  // id (NaN: not set): the instrument's quotes, under any exchange, show the
  // rates in force from now on.
  virtual void ShowAccountRates(const std::string& instrument_id, double margin,
                                double commission) {}
  // Puts a notice text for the account (future::Notice).
  virtual void PutNotice(const std::string& user_key, const std::string& content) = 0;
  // The settlement price of the trading day that ends at `settlement`, as the
  // market published it; NaN when unknown.
  virtual double SettlementPrice(const std::string& symbol, int64_t settlement) {
    return std::numeric_limits<double>::quiet_NaN();
  }
};

class Extension {
 public:
  virtual ~Extension() = default;

  // Command ids this extension answers.
  virtual std::vector<int32_t> CommandIds() const = 0;
  // Answer one command: set its result code (0 accepted), message and
  // answer fields. The engine sets the status to 2 afterwards and runs the
  // completion callback. An exception is turned into result code
  // kCodeRejected with its text as the message.
  virtual void HandleCommand(EngineContext& context, std::shared_ptr<UserCommand> command) = 0;
  // Once per step after market data was applied: matching, marking to
  // market, settlement. Returns the number of things processed (counts
  // towards RunOnce's result: a backtest clock moves only on idle steps).
  virtual int AfterMarketData(EngineContext& context) { return 0; }
  // Backtest only: the clock reached the end of the window; write the last
  // snapshots before the service reports finished.
  virtual void OnBacktestFinished(EngineContext& context) {}
  // The API object stops.
  virtual void OnStop(EngineContext& context) {}

  // Services handed out by LumApi; the first extension that returns one wins.
  virtual AccountHisService* GetAccountHisService() { return nullptr; }
  virtual TradingUnitService* GetTradingUnitService() { return nullptr; }
};

// Makes one extension for a new API object. Called inside LumApi::Create,
// after the main database exists.
using ExtensionFactory = std::function<std::unique_ptr<Extension>(EngineContext& context)>;

// The built-in factories, in the order their extensions are registered.
std::vector<ExtensionFactory> BuiltinExtensions();

// Creates an API object with the built-in extensions followed by `extra`
// (tests plug in their own this way).
std::shared_ptr<LumApi> CreateLumApi(LumApiOptions& options, fieldlog::Logger* logger,
                                     std::vector<ExtensionFactory> extra);

}  // namespace corvlib
