// The module body: every class in the fixed order that signature texts and
// argument defaults rely on (a class is named only after it is registered).
#include "module/module.h"

#include "module/register_account.h"
#include "module/register_accounts.h"
#include "module/register_backtest.h"
#include "module/register_lum_api.h"
#include "module/register_order.h"
#include "module/register_quote.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

constexpr const char* kModuleDoc =
    "\n"
    "        .. currentmodule:: lumora2\n"
    "        .. autosummary::\n"
    "           :toctree: _generate\n"
    "           LumApi\n"
    "           LumAuth\n"
    "           LumAccount\n"
    "           LumPaper\n"
    "           LumPaperStock\n"
    "           LumSim\n"
    "           LumCtp\n"
    "           TargetPosTask\n"
    "           LumMarketMaker\n"
    "    ";

}  // namespace

void DefineModuleBody(py::module_& m) {
  m.attr("__doc__") = kModuleDoc;
  // Registration steps, in order: LumMarketMaker; BacktestFinished and
  // LumBacktest; Quote; TradingStatus; Order, Orders; Trade, Trades; Account;
  // Position, Positions; SecurityAccount; SecurityPosition; SecuritiesOrder;
  // SecuritiesTrade; the account classes; TargetPosTask; ta, lumdatetime,
  // tafunc; LumApi.
  BindLumBacktest(m);
  RegisterQuote(m);
  RegisterTradingStatus(m);
  RegisterOrder(m);
  RegisterTrade(m);
  RegisterAccount(m);
  RegisterPosition(m);
  RegisterAccountClasses(m);
  BindLumApi(m);
  m.attr("__version__") = "1.8.6";
}

}  // namespace lumora2
