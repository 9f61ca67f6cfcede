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
  static constexpr const char* kNotConfigured = "未运行: 尚未设置做市参数 (set_market_maker)";
  static constexpr const char* kCancelUnfinished = "通知: 做市策略撤单未完成, 委托单ID:";
  static constexpr const char* kStockAccount =
      "证券账户 LumPaperStock 不支持做市商策略, 请使用期货账户.";

  // `api` must be a LumApi (pybind11's cast error otherwise) of a futures
  // account (ValueError otherwise); the quote of symbol is subscribed and
  // awaited. It trades in the API object's default trading unit.
  LumMarketMaker(pybind11::handle api, const std::string& symbol);

  // "NOT_RUNNING", "RUNNING", or "PAUSE" while running with any other text.
  std::string Status() const;
  std::string StatusMsg() const { return strategy_->status_msg; }
  // The API object's turn (pyglue/step_lock.h).
  StepLock& step_lock() const;
  // Checks every key, then writes them in a fixed order; time_range adds to
  // the earlier time points. The first call must give the required keys and
  // starts the strategy.
  void SetMarketMaker(const pybind11::kwargs& kwargs);
  // Stops the strategy and steps until its own orders have ended, at most
  // kCancelWait; the ids still alive then are printed as a notice.
  void Cancel(const std::string& reason);

 private:
  // Keeps the LumApi (and so its notices) alive as long as this object.
  pybind11::object api_object_;
  LumPythonApi& python_api_;
  std::shared_ptr<corvlib::LumApi> api_;
  std::string account_key_;
  std::shared_ptr<corvlib::extension::MarketMakerStrategy> strategy_;
  bool configured_ = false;
  bool may_start_ = false;  // set by a working Init, cleared by cancel
};

}  // namespace lumora2
