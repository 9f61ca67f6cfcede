// BacktestFinished and LumBacktest.
#include <pybind11/chrono.h>

#include <chrono>
#include <memory>

#include "backtest/back_test.h"
#include "backtest/backtest_finished.h"
#include "corvlib/backtest_service.h"
#include "corvlib/time.h"
#include "module/checked_methods.h"
#include "module/module.h"
#include "pyglue/argument_types.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

constexpr const char* kLumBacktestDoc =
    " \n"
    "      律摩2 回测类\n"
    "\n"
    "      将该类传入 LumApi 的构造函数, 则策略就会进入回测模式。\n"
    "\n"
    "      Args:\n"
    "\n"
    "        start_dt (datetime): 回测起始时间, 如果类型为 date 则指的是交易日, 如果为 datetime "
    "则指的是具体时间点\n"
    "        end_dt (datetime):   回测结束时间, 如果类型为 date 则指的是交易日, 如果为 datetime "
    "则指的是具体时间点\n"
    "\n"
    "     ";

// A date is a whole trading day by its type; anything else the instant it names.
corvlib::md::WindowBound BoundOf(const DateOrInstant& bound) {
  if (const auto& date = bound.date) {
    return {EpochNanoOf(bound.instant),
            corvlib::civil::DaysFromCivil((*date)[0], (*date)[1], (*date)[2])};
  }
  return {EpochNanoOf(bound.instant), std::nullopt, bound.written};
}

}  // namespace

void RegisterBacktest(py::module_& m) {
  // register_exception installs its translator in front of the ones before it.
  // pybind11 makes the class once for the process: after an import that
  // failed past this point, the next one files that class again.
  static const py::exception<BacktestFinished>& finished =
      py::register_exception<BacktestFinished>(m, "BacktestFinished", PyExc_Exception);
  if (!py::hasattr(m, "BacktestFinished")) m.attr("BacktestFinished") = finished;
  py::class_<BackTest> cls(m, "LumBacktest");
  DefInit(
      cls,
      [](DateOrInstant start_dt, DateOrInstant end_dt) {
        return std::make_unique<BackTest>(BoundOf(start_dt), BoundOf(end_dt));
      },
      py::arg("start_dt"), py::arg("end_dt"), kLumBacktestDoc);
}

}  // namespace lumora2
