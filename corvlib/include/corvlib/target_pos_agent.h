#pragma once

// The target-position agent: keeps one account's net position in one
// instrument and trading unit at a target, inserting and cancelling orders
// through the library's commands, one step at a time.
//
// Each step (RunOnce, on the script's thread, after the API object's step):
//   - a refused order makes the step fail once, with its text after the
//     task's symbol, unit and target; the same order would be refused
//     again, so the agent then sends nothing until the target is set again;
//   - own orders whose price no longer fits the price rule are cancelled
//     and the agent waits for them to end;
//   - otherwise the net position (long minus short of the position record
//     of account, unit and symbol) is compared with the target and the next
//     stage of the offset priority is sent: 今 closes today's position
//     (CLOSETODAY on SHFE and INE; elsewhere a CLOSE takes yesterday's lots
//     first, so it closes those ahead of today's in the same order), 昨
//     yesterday's, 开 opens; a comma waits until the orders before it have
//     ended. Lots that orders already out (its own or another agent's of the
//     account) will close are not closed again. A volume above the
//     instrument's largest order goes out as several orders, at most
//     kMostOrdersPerStep of them in one step.
//   - an order that would trade against a resting order of another agent of
//     the account (a market maker's quote or hedge) first has that order
//     cancelled and waits until it has ended; with no order to send (the
//     lots it would close are held by other orders, and no stage opens) it
//     cancels nothing.
// Its contract's quote is kept updated from its creation on, so that a
// backtest with no other subscription steps through that contract.
// Commands go out only when something must change, so an idle agent lets a
// backtest clock move on.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvlib/lum_api.h"
#include "corvlib/record_enums.h"

namespace corvlib {
namespace future {
struct Position;
}

namespace extension {

class OwnOrders;

class TargetPosAgent {
 public:
  // Given a price function, it prices every order (the price text is then
  // not used); else the text is "ACTIVE" (buy at ask 1, sell at bid 1) or
  // "PASSIVE" (buy at bid 1, sell at ask 1).
  using PriceFunction = std::function<double(future::Direction)>;

  static std::shared_ptr<TargetPosAgent> Create(std::shared_ptr<LumApi> api,
                                                const std::string& account_key,
                                                const std::string& symbol, int unit,
                                                const std::string& price_text,
                                                const std::string& offset_priority,
                                                PriceFunction price_fn);
  virtual ~TargetPosAgent();

  // Why an agent with these settings could not work (an unknown price text
  // without a price function, an offset priority it cannot read); empty
  // when they are usable. An agent made with them anyway fails every step.
  static std::string SettingsError(const std::string& price_text,
                                   const std::string& offset_priority, bool has_price_fn);

  // Orders follow in later steps (also after a refusal, for the same volume).
  virtual void SetTargetVolume(int volume);
  // One step: the number of commands sent, or negative with error_msg set.
  virtual int RunOnce();

  // Why the last step failed.
  std::string error_msg;

  // Ids of the agent's own orders that are still alive.
  std::vector<std::string> AliveOrderIds() const;

  // "目标持仓 task <symbol> (交易单元 <unit>, 目标 <target>)": what the
  // texts about this task start with.
  std::string Name() const { return NameFor(target_); }

  // At most this many orders go out in one step, whatever the target: the
  // rest follow once they have ended.
  static constexpr int kMostOrdersPerStep = 100;

 protected:
  TargetPosAgent(std::shared_ptr<LumApi> api, const std::string& account_key,
                 const std::string& symbol, int unit, const std::string& price_text,
                 const std::string& offset_priority, PriceFunction price_fn);

 private:
  std::string NameFor(int target) const;
  int Fail(std::string message);
  // A refusal of the orders sent for the target, naming the task.
  int Refused(const std::string& reason);
  // Price of an order in that direction; NaN when there is none yet (a
  // price function's NaN too: no price this step).
  double PriceOf(int32_t direction);
  int SendNextStage(int net, int target);

  std::shared_ptr<LumApi> api_;
  std::string account_key_;
  std::string symbol_;
  int unit_;
  std::string price_text_;
  PriceFunction price_fn_;
  std::vector<std::vector<int>> stages_;  // offset-priority letters by stage
  std::string setup_error_;               // an unusable price text or offset priority
  std::unique_ptr<OwnOrders> orders_;
  std::shared_ptr<UserCommand> retain_;
  int target_ = 0;
  int64_t settings_ = 0;    // SetTargetVolume calls so far; 0: no target yet
  int placed_for_ = 0;      // the target the alive orders were sent for
  int64_t placed_in_ = 0;   // the call they were sent for
  int64_t refused_in_ = 0;  // the call whose orders were refused: held until the next
};

}  // namespace extension
}  // namespace corvlib
