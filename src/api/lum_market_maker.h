#pragma once

// The object behind Python's LumMarketMaker: the trading library's
// market-making strategy on one instrument, registered as an extension of the
// API object, so every update step runs it.

#include <pybind11/pybind11.h>

#include <chrono>
#include <memory>
#include <string>

#include "corvlib/lum_api.h"
#include "corvlib/market_maker_strategy.h"

namespace lumora2 {

class LumPythonApi;
class StepLock;

class LumMarketMaker {
 public:
  // How long cancel waits for the strategy's orders to end.
  static constexpr std::chrono::seconds kCancelWait{30};
  static constexpr const char* kTimeRangeError = "做市时间段格式错误.";
  static constexpr const char* kCancelUnfinished = "通知: 做市策略撤单未完成, 委托单ID:";

  // `api` must be a LumApi (pybind11's cast error otherwise); the quote of
  // symbol is subscribed and awaited.
  LumMarketMaker(pybind11::handle api, const std::string& symbol);

  // "NOT_RUNNING", "RUNNING", or "PAUSE" while running with any other text.
  std::string Status() const;
  std::string StatusMsg() const { return strategy_->status_msg; }
  // The API object's turn (pyglue/step_lock.h).
  StepLock& step_lock() const;
  // Writes the known keys in a fixed order; keys before a failing one stay
  // written, and time_range adds to the earlier time points.
  void SetMarketMaker(const pybind11::kwargs& kwargs);
  // Stops the strategy and steps until its own orders have ended, at most
  // kCancelWait; the ids still alive then are printed as a notice.
  void Cancel(const std::string& reason);

 private:
  void SetTimeRange(pybind11::handle value);

  // Keeps the LumApi (and so its notices) alive as long as this object.
  pybind11::object api_object_;
  LumPythonApi& python_api_;
  std::shared_ptr<corvlib::LumApi> api_;
  std::string account_key_;
  std::shared_ptr<corvlib::extension::MarketMakerStrategy> strategy_;
};

}  // namespace lumora2
