#include "corvlib/target_pos_agent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

#include "agents/agent_commands.h"
#include "agents/offset_priority.h"
#include "agents/own_orders.h"
#include "agents/position_volumes.h"
#include "corvlib/node_db.h"

namespace corvlib::extension {

std::shared_ptr<TargetPosAgent> TargetPosAgent::Create(std::shared_ptr<LumApi> api,
                                                       const std::string& account_key,
                                                       const std::string& symbol, int unit,
                                                       const std::string& price_text,
                                                       const std::string& offset_priority,
                                                       PriceFunction price_fn) {
  return std::shared_ptr<TargetPosAgent>(new TargetPosAgent(
      std::move(api), account_key, symbol, unit, price_text, offset_priority, std::move(price_fn)));
}

TargetPosAgent::TargetPosAgent(std::shared_ptr<LumApi> api, const std::string& account_key,
                               const std::string& symbol, int unit, const std::string& price_text,
                               const std::string& offset_priority, PriceFunction price_fn)
    : api_(api),
      account_key_(account_key),
      symbol_(symbol),
      unit_(unit),
      price_text_(price_text),
      price_fn_(std::move(price_fn)),
      orders_(std::make_unique<OwnOrders>(api, account_key, unit, symbol)) {
  // Both texts come from the script: a wrong one fails every step, loudly.
  setup_error_ = SettingsError(price_text, offset_priority, static_cast<bool>(price_fn_));
  if (!setup_error_.empty()) return;
  const auto stages = ParseOffsetPriority(offset_priority);
  for (const auto& stage : *stages) {
    auto& letters = stages_.emplace_back();
    for (OffsetAction action : stage) letters.push_back(static_cast<int>(action));
  }
  // Asked for when made, not at the first step: a backtest whose only
  // subscription is this task would otherwise end before it starts.
  retain_ = std::make_shared<RetainQuote>(symbol_);
  api_->SendCommand(retain_);
}

std::string TargetPosAgent::SettingsError(const std::string& price_text,
                                          const std::string& offset_priority, bool has_price_fn) {
  if (!has_price_fn && price_text != "ACTIVE" && price_text != "PASSIVE") {
    return "目标持仓 task 的下单价格 " + price_text + " 错误, 只能是 ACTIVE 或 PASSIVE.";
  }
  if (!ParseOffsetPriority(offset_priority)) {
    return "目标持仓 task 的开平仓顺序 " + offset_priority +
           " 错误, 只能由 今 (平今仓)、昨 (平昨仓)、开 (开仓) 各至多一次和逗号组成, 如 "
           "\"今昨,开\".";
  }
  return "";
}

TargetPosAgent::~TargetPosAgent() = default;

void TargetPosAgent::SetTargetVolume(int volume) {
  target_ = volume;
  ++settings_;
}

std::vector<std::string> TargetPosAgent::AliveOrderIds() const { return orders_->AliveOrderIds(); }

int TargetPosAgent::Fail(std::string message) {
  error_msg = std::move(message);
  return -1;
}

std::string TargetPosAgent::NameFor(int target) const {
  // A script with several tasks must tell which one a text is about.
  return "目标持仓 task " + symbol_ + " (交易单元 " + std::to_string(unit_) + ", 目标 " +
         std::to_string(target) + ")";
}

int TargetPosAgent::Refused(const std::string& reason) {
  refused_in_ = placed_in_;
  return Fail(NameFor(placed_for_) + ": " + reason);
}

double TargetPosAgent::PriceOf(int32_t direction) {
  if (price_fn_) return price_fn_(static_cast<future::Direction>(direction));
  auto node = api_->GetNodeDb()->FindNode<md::Instrument>(symbol_);
  auto quote = node ? node->current.load() : nullptr;
  if (!quote) return std::nan("");
  const bool buy = direction == future::kBuy;
  // ACTIVE takes the opposite side of the book, PASSIVE joins its own.
  return buy == (price_text_ == "ACTIVE") ? quote->ask_price[0] : quote->bid_price[0];
}

int TargetPosAgent::RunOnce() {
  error_msg.clear();
  orders_->ForgetWish();  // set again below while it still waits
  if (!setup_error_.empty()) return Fail(setup_error_);
  if (!retain_->IsAnswered()) return 0;
  if (!retain_->Succeeded()) return Fail(retain_->result_message);
  auto refusals = orders_->Refresh();
  if (!refusals.empty()) return Refused(refusals.front());
  const bool market_closed = orders_->WaitsForTheMarket();
  // No target yet, or the last one refused: resent orders would only be
  // refused again, failing every other step.
  if (settings_ == 0 || refused_in_ == settings_) return 0;

  if (!orders_->empty()) {
    // Orders out: cancel those sent for another target or at a price that no
    // longer fits, then wait for them all to end.
    int sent = 0;
    for (auto& order : orders_->orders()) {
      if (order.cancel) continue;
      const double price = PriceOf(order.direction());
      const bool repriced = !std::isnan(price) && !SamePrice(price, order.price());
      const bool stale = placed_for_ != target_ || repriced;
      if (stale) {
        orders_->Cancel(order);
        ++sent;
      }
    }
    return sent;
  }

  if (market_closed) return 0;
  auto position = CurrentPosition(*api_, account_key_, unit_, symbol_);
  const int net = position ? position->pos() : 0;
  if (net == target_) return 0;
  return SendNextStage(net, target_);
}

int TargetPosAgent::SendNextStage(int net, int target) {
  const int32_t direction = target > net ? future::kBuy : future::kSell;
  const double price = PriceOf(direction);
  if (std::isnan(price)) return 0;  // no price this step (a one-sided book): waits
  if (std::isinf(price) || price <= 0) {
    if (!price_fn_) return 0;  // no book on that side yet
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", price);
    return Fail(NameFor(target) + ": 价格函数返回了无效价格 " + shown);
  }
  // Buying closes the short side, selling the long side; lots that orders
  // already out (this task's or another agent's) will close are not counted.
  Closable closable = ClosableNow(*api_, account_key_, unit_, symbol_,
                                  direction == future::kBuy ? future::kSell : future::kBuy);
  const bool splits = SplitsCloseToday(symbol_);
  // In 64 bits: the gap between two ints may not fit in one.
  const int64_t gap = std::llabs(static_cast<int64_t>(target) - net);
  // A step sends at most kMostOrdersPerStep orders of the largest volume.
  const int64_t largest = orders_->LargestOrder();
  int orders_left = kMostOrdersPerStep;
  int remaining = static_cast<int>(std::min<int64_t>(
      gap, largest > 0 ? largest * kMostOrdersPerStep : std::numeric_limits<int32_t>::max()));
  // The first stage with something to send, as (offset, volume) orders.
  std::vector<std::pair<int32_t, int>> planned;
  for (const auto& stage : stages_) {
    const bool closes_today = std::find(stage.begin(), stage.end(),
                                        static_cast<int>(OffsetAction::kCloseToday)) != stage.end();
    for (int letter : stage) {
      int volume = 0;
      int32_t offset = future::kClose;
      switch (static_cast<OffsetAction>(letter)) {
        case OffsetAction::kCloseToday:
          if (splits) {
            volume = std::min(remaining, closable.today);
            offset = future::kCloseToday;
          } else if (closable.today > 0) {
            // A CLOSE takes yesterday's lots first: today's come after them.
            volume = std::min(remaining, closable.today + closable.yesterday);
          }
          break;
        case OffsetAction::kCloseYesterday:
          // Where a CLOSE cannot choose, one CLOSE takes the stage's today's lots too.
          volume = std::min(remaining, !splits && closes_today ? closable.today + closable.yesterday
                                                               : closable.yesterday);
          break;
        case OffsetAction::kOpen:
          volume = remaining;
          offset = future::kOpen;
          break;
      }
      if (largest > 0) {
        volume = static_cast<int>(std::min<int64_t>(volume, largest * orders_left));
        orders_left -= static_cast<int>((volume + largest - 1) / largest);
      }
      if (volume <= 0) continue;
      planned.emplace_back(offset, volume);
      TakeClose(closable, splits, offset, volume);
      remaining -= volume;
    }
    // A comma: later stages wait until these orders have ended.
    if (!planned.empty()) break;
  }
  // Nothing to send (the lots it would close are held by other orders, and
  // no stage opens): nothing to clear the way for either. Cancelling another
  // agent's orders for no order of its own would only have them sent again.
  if (planned.empty()) return 0;
  // The same account's other agents (a maker's quotes) must not rest an
  // order this one would trade against: those are cancelled first.
  if (int cancels = 0; !orders_->ClearOthersCrossing(direction, price, &cancels)) return cancels;
  int sent = 0;
  for (const auto& [offset, volume] : planned) {
    sent += orders_->InsertInParts(direction, offset, volume, price);
  }
  placed_for_ = target;
  placed_in_ = settings_;
  return sent;
}

}  // namespace corvlib::extension
