#pragma once

// The trading library's API object: one per strategy script. Everything it
// does happens inside RunOnce (and SyncRequest) on the calling thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "corvlib/node_db.h"

namespace fieldlog {
class Logger;
}

namespace corvlib {

class UserCommand;
class DataManager;
// Both defined by the account side, which hands them out through its
// Extension (engine/engine_extension.h, private to the library).
class AccountHisService;
class TradingUnitService;

namespace md {
class BackTestService;
}

// Field order is fixed: callers build it field by field. Unnamed switches
// are kept for that order and have no effect here.
struct LumApiOptions {
  bool enabled = false;
  bool reserved_flag_1 = false;
  int32_t reserved_int_2 = 0;
  bool reserved_flag_3 = false;
  std::string access_token;
  bool reserved_flag_5 = false;
  bool reserved_flag_6 = false;
  bool auto_connect = false;
  // Set in backtest only; the library clock then is this service's clock.
  std::shared_ptr<md::BackTestService> backtest;
  int32_t reserved_int_9 = 0;
  std::string md_url;
  std::string reserved_text_11;
  // ".../.lumora2/data/trade_unit.db", or empty when no unit is used.
  std::string trading_unit_path;
  // The account's default trading unit, 0 for none: its account is
  // published from the login on.
  int32_t default_trading_unit = 0;
  // Outside backtest, the library clock; when empty, NowAsEpochNano() (the
  // process clock, a mock included).
  std::function<int64_t()> clock;
};

// Result codes the library writes into commands it cannot carry out.
inline constexpr int32_t kCodeStopped = -1;       // "接口已关闭"
inline constexpr int32_t kCodeNotSupported = -2;  // nobody handles the command id
inline constexpr int32_t kCodeRejected = -3;      // a handler threw
// A service refused the request; result_message says why.
inline constexpr int32_t kCodeRefused = 1;
// Refused because the symbol's market does not trade now; result_message
// says so.
inline constexpr int32_t kCodeNotTrading = 2;

class LumApi {
 public:
  // logger: where the library writes its records (the caller keeps it alive).
  static std::shared_ptr<LumApi> Create(LumApiOptions& options, fieldlog::Logger* logger);

  // One update step: queued commands answered in order (status 2), market
  // data applied, snapshots rotated, `changing` refilled, completion and view
  // callbacks run. Returns the number of things processed; 0 when idle or
  // stopped. A live idle step not preceded by WaitForData waits for the next
  // market event, at most the tick pace; a backtest step never sleeps.
  virtual int RunOnce() = 0;
  // Live: blocks until the next step has market data or a command to take,
  // or until `deadline_ns` (epoch; 0: none), whichever comes first; the next
  // RunOnce then does not wait. Touches no data, so the module calls it with
  // the Python lock released and runs the step with the lock held. Returns at
  // once in backtest and once stopped.
  virtual void WaitForData(int64_t deadline_ns) {}
  // `done` runs inside the RunOnce that answers the command (at once when
  // the object is stopped).
  virtual void SendCommandWithCallback(std::shared_ptr<UserCommand> command,
                                       std::function<void(std::shared_ptr<UserCommand>)> done) = 0;
  virtual void SendCommand(std::shared_ptr<UserCommand> command) = 0;
  virtual std::shared_ptr<DataManager> GetDataManager() = 0;
  virtual std::shared_ptr<NodeDb> GetNodeDb() = 0;
  // Ends the work of this object: later commands are answered at once with
  // kCodeStopped, later steps return 0. Safe to call twice.
  virtual void Stop() = 0;
  // Plain pointers kept alive by the library; empty when no account side is
  // built in.
  virtual AccountHisService* GetAccountHisService() = 0;
  virtual TradingUnitService* GetTradingUnitService() = 0;

  virtual ~LumApi() = default;
};

// Sends the command and runs update steps until it is answered; the command's
// result code is then set (0 accepted).
void SyncRequest(std::shared_ptr<LumApi> api, std::shared_ptr<UserCommand> command);

}  // namespace corvlib
