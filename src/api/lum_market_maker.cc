#include "api/lum_market_maker.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "api/lum_python_api.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

// Writes kwargs[key] into member with pybind11's conversion, when given.
template <class T>
void SetIfGiven(const py::kwargs& kwargs, const char* key, T& member) {
  if (kwargs.contains(key)) member = kwargs[key].cast<T>();
}

}  // namespace

LumMarketMaker::LumMarketMaker(py::handle api, const std::string& symbol)
    : api_object_(py::reinterpret_borrow<py::object>(api)),
      python_api_(CastToLumPythonApi(api)),
      api_(python_api_.RequireApi()),
      account_key_(python_api_.account_key()),
      strategy_(corvlib::extension::MarketMakerStrategy::Create(api_)) {
  strategy_->quote = python_api_.GetQuote(symbol);
  strategy_->net_position_limit = 100;
  strategy_->close_profit_limit = 10000.0;
  // Init sees a second quote level; none is quoted until the script sets one.
  strategy_->quote_volume_2 = 1;
  strategy_->quote_spread_2 = 1;
  strategy_->Init(account_key_);
  strategy_->quote_volume_2 = 0;
  strategy_->quote_spread_2 = 0;
  python_api_.AddExtension(strategy_);
}

StepLock& LumMarketMaker::step_lock() const { return python_api_.step_lock(); }

std::string LumMarketMaker::Status() const {
  if (!strategy_->running) return "NOT_RUNNING";
  return strategy_->status_msg == corvlib::extension::kMarketMakerRunning ? "RUNNING" : "PAUSE";
}

void LumMarketMaker::SetMarketMaker(const py::kwargs& kwargs) {
  corvlib::extension::MarketMakerStrategy& s = *strategy_;
  SetIfGiven(kwargs, "quote_spread", s.quote_spread);
  SetIfGiven(kwargs, "quote_volume", s.quote_volume);
  SetIfGiven(kwargs, "quote_spread_2", s.quote_spread_2);
  SetIfGiven(kwargs, "quote_volume_2", s.quote_volume_2);
  SetIfGiven(kwargs, "min_position_volume", s.min_position_volume);
  SetIfGiven(kwargs, "bid_min_volume", s.bid_min_volume);
  SetIfGiven(kwargs, "ask_min_volume", s.ask_min_volume);
  SetIfGiven(kwargs, "use_quote_command", s.use_quote_command);
  SetIfGiven(kwargs, "spread_limit", s.spread_limit);
  SetIfGiven(kwargs, "price_limit", s.price_limit);
  if (kwargs.contains("time_range")) SetTimeRange(kwargs["time_range"]);
  SetIfGiven(kwargs, "net_position_limit", s.net_position_limit);
  SetIfGiven(kwargs, "close_profit_limit", s.close_profit_limit);
  SetIfGiven(kwargs, "move_speed_limit", s.move_speed_limit);
  SetIfGiven(kwargs, "pause_seconds_when_trade", s.pause_seconds_when_trade);
  SetIfGiven(kwargs, "run_hedge", s.run_hedge);
  SetIfGiven(kwargs, "hedge_instrument_id", s.hedge_instrument_id);
  SetIfGiven(kwargs, "hedge_order_max_price_adjust", s.hedge_order_max_price_adjust);
}

void LumMarketMaker::SetTimeRange(py::handle value) {
  if (!py::isinstance<py::list>(value)) throw std::invalid_argument(kTimeRangeError);
  for (py::handle item : value) {
    // Any sequence of two texts; a non-sequence raises Python's own error.
    const py::tuple pair = py::isinstance<py::tuple>(item)
                               ? py::reinterpret_borrow<py::tuple>(item)
                               : py::tuple(py::reinterpret_borrow<py::object>(item));
    if (pair.size() != 2) throw std::invalid_argument(kTimeRangeError);
    const std::string start = pair[0].cast<std::string>();
    const std::string end = pair[1].cast<std::string>();
    // "091000" is 91000 (HHMMSS); an end equal to a later start gives way to it.
    strategy_->time_points[std::atoi(start.c_str())] = true;
    strategy_->time_points[std::atoi(end.c_str())] = false;
  }
}

void LumMarketMaker::Cancel(const std::string& reason) {
  strategy_->Cancel(reason);
  // Only the strategy's own orders: other orders of the account are the
  // script's business.
  const auto start = std::chrono::steady_clock::now();
  while (strategy_->HasAliveOrders() &&
         std::chrono::steady_clock::now() - start <= kCancelWait) {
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
