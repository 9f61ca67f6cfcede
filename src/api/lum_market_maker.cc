#include "api/lum_market_maker.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "api/futures_contracts.h"
#include "api/lum_python_api.h"
#include "api/market_maker_parameters.h"
#include "base/error.h"
#include "pyglue/argument_types.h"

namespace py = pybind11;

namespace lumora2 {
LumMarketMaker::LumMarketMaker(py::handle api, const std::string& symbol)
    : api_object_(py::reinterpret_borrow<py::object>(api)),
      python_api_(CastToLumPythonApi(api)),
      api_(python_api_.RequireApi()),
      account_key_(python_api_.account_key()),
      strategy_(corvlib::extension::MarketMakerStrategy::Create(api_)) {
  // It quotes and hedges futures positions: a stock account has none.
  if (python_api_.stock_account()) throw ArgumentError(kStockAccount);
  strategy_->quote = python_api_.GetQuote(symbol);
  strategy_->net_position_limit = 100;
  strategy_->close_profit_limit = 10000.0;
  // Init sees a second quote level; none is quoted until the script sets one.
  strategy_->quote_volume_2 = 1;
  strategy_->quote_spread_2 = 1;
  // The unit of the API object's calls without one.
  strategy_->trading_unit = python_api_.ResolveTradingUnit(0);
  strategy_->Init(account_key_);
  strategy_->quote_volume_2 = 0;
  strategy_->quote_spread_2 = 0;
  // Stepped from now on, but it quotes only once set_market_maker has given
  // its parameters (a strategy that Init refused keeps its reason).
  may_start_ = strategy_->running;
  if (may_start_) {
    strategy_->running = false;
    strategy_->status_msg = kNotConfigured;
  }
  python_api_.AddExtension(strategy_);
}

StepLock& LumMarketMaker::step_lock() const { return python_api_.step_lock(); }

std::string LumMarketMaker::Status() const {
  if (!strategy_->running) return "NOT_RUNNING";
  return corvlib::extension::IsRunningStatus(strategy_->status_msg) ? "RUNNING" : "PAUSE";
}

void LumMarketMaker::SetMarketMaker(const py::kwargs& kwargs) {
  python_api_.RequireApi();  // a closed API steps no maker
  // Every key is checked before any is written.
  const MarketMakerParameters parameters(kwargs, configured_);
  // A contract the market does not know would never trade a hedge; "" is
  // the default, the quoted contract.
  if (kwargs.contains("hedge_instrument_id")) {
    const std::string hedge = kwargs["hedge_instrument_id"].cast<std::string>();
    // Nor would the exchange take a hedge on one the account cannot trade.
    if (!hedge.empty()) {
      auto instrument = python_api_.FindQuote(hedge)->latest.load();
      const std::string untradable =
          instrument ? UntradableOnFutures(*instrument, "对冲合约 " + instrument->symbol) : "";
      if (!untradable.empty()) throw ArgumentError(untradable);
    }
  }
  parameters.ApplyTo(*strategy_);
  if (configured_) return;
  configured_ = true;
  // The first parameters start it, unless it was cancelled before.
  if (may_start_) {
    strategy_->running = true;
    strategy_->status_msg.clear();
  }
}

void LumMarketMaker::Cancel(const std::string& reason) {
  RefuseNul(reason, "reason");  // shown and logged as the strategy's status
  may_start_ = false;
  strategy_->Cancel(reason);
  // Only the strategy's own orders: other orders of the account are the
  // script's business.
  const auto start = std::chrono::steady_clock::now();
  while (strategy_->HasAliveOrders() && std::chrono::steady_clock::now() - start <= kCancelWait) {
    api_->RunOnce();
    strategy_->RunOnce();
  }
  if (!strategy_->HasAliveOrders()) return;
  std::string ids;
  for (const std::string& id : strategy_->AliveOrderIds()) {
    if (!ids.empty()) ids += ',';
    ids += id;
  }
  python_api_.Notify(kCancelUnfinished + ids);
}

}  // namespace lumora2
