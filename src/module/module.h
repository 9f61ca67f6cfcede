#pragma once

// Every registration step of the module, each under the file that defines
// it; module.cc calls them in their fixed order.

#include <pybind11/pybind11.h>

namespace lumora2 {

// From register_extensions.cc: LumMarketMaker; TargetPosTask and the
// module-import classes ta, lumdatetime and tafunc.
void RegisterMarketMaker(pybind11::module_& m);
void RegisterTargetPosTask(pybind11::module_& m);

// From register_backtest.cc: the exception BacktestFinished and the class
// LumBacktest.
void RegisterBacktest(pybind11::module_& m);

// From register_quote.cc: the data classes Quote and TradingStatus.
void RegisterQuote(pybind11::module_& m);
void RegisterTradingStatus(pybind11::module_& m);

// From register_futures.cc: the data classes Order, Trade, Account and
// Position, and the maps Orders, Trades and Positions.
void RegisterFuturesData(pybind11::module_& m);

// From register_securities.cc: the data classes SecurityAccount,
// SecurityPosition, SecuritiesOrder and SecuritiesTrade.
void RegisterSecuritiesData(pybind11::module_& m);

// From register_accounts.cc: LumAuth, LumUser and the six account kinds.
void RegisterAccountClasses(pybind11::module_& m);

// From register_lum_api.cc: the class LumApi.
void RegisterLumApi(pybind11::module_& m);

}  // namespace lumora2
