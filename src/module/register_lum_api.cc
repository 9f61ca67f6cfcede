// The LumApi class: constructor and methods in their fixed registration order.
// Methods are registered with the bodies that serve them; each later group
// slots in at its place in the order below.
#include "module/register_lum_api.h"
#include "module/register_lum_api_methods.h"

#include <cstdint>
#include <memory>
#include <string>

#include "api/lum_python_api.h"
#include "module/register_serial_methods.h"
#include "module/lum_api_docs.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

void DefWaitUpdate(py::class_<LumPythonApi>& cls) {
  cls.def("wait_update", &LumPythonApi::WaitUpdate, py::arg("deadline") = 0.0, lum_api_docs::kWaitUpdate);
}

}  // namespace

void BindLumApi(py::module_& m) {
  py::class_<LumPythonApi> cls(m, "LumApi");
  // One LumSim shared by every LumApi made without an account.
  py::object default_account = m.attr("LumSim")(10000000.0, "LUMSIM");

  cls.def(py::init([](py::object account, py::object auth, py::object backtest,
                      py::object web_gui, py::object debug, bool disable_print,
                      std::string md_url, std::int32_t srandom, std::int64_t mock_date_time) {
            return std::make_unique<LumPythonApi>(
                std::move(account), std::move(auth), std::move(backtest), std::move(web_gui),
                std::move(debug), disable_print, std::move(md_url), srandom, mock_date_time);
          }),
          py::arg("account") = default_account, py::arg("auth") = py::none(),
          py::arg("backtest") = py::none(), py::arg("web_gui") = false,
          py::arg("debug") = false, py::arg("disable_print") = false, py::arg("_md_url") = "",
          py::arg("_srandom") = 0, py::arg("_mock_date_time") = 0, lum_api_docs::kInit);
  cls.def("close", &LumPythonApi::Close, lum_api_docs::kClose);
  // insert_order, _insert_stock_order, cancel_order, _cancel_stock_order,
  // get_quote, get_account, get_order (keyed, map), get_trade (keyed, map),
  // get_position (keyed, map).
  DefInsertOrder(cls);
  DefCancelOrder(cls);
  DefQuoteAndTradingData(cls);
  DefWaitUpdate(cls);
  // _get_stock_account, _get_stock_order (keyed, dict), _get_stock_trade
  // (keyed, dict), _get_stock_position (keyed, dict).
  // Registered a second time, as the method table has it: the help text
  // lists two identical overloads and every call runs the first.
  DefWaitUpdate(cls);
  // is_changing (str key, list of keys, object alone), get_tick_serial,
  // get_kline_serial, get_trading_unit, _delete_trading_unit, query_quotes,
  // query_cont_quotes, query_options, get_trading_status.
  DefChangeTestAndSerials(cls);
  DefTradingUnitsAndQueries(cls);
}

}  // namespace lumora2

