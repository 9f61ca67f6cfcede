// The class LumApi: its constructor and methods, in their fixed order.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <string>

#include "accounts/lum_user.h"
#include "api/lum_python_api.h"
#include "backtest/back_test.h"
#include "module/checked_methods.h"
#include "module/lum_api_docs.h"
#include "module/module.h"
#include "module/register_serial_methods.h"
#include "objects/future/node_maps.h"
#include "objects/trading_status.h"
#include "pyglue/argument_types.h"
#include "pyglue/step_lock.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

void DefInsertOrder(py::class_<LumPythonApi>& cls) {
  DefChecked(cls, "insert_order", &LumPythonApi::InsertOrder, py::arg("symbol") = "",
             py::arg("direction") = "", py::arg("offset") = "", py::arg("volume") = 0,
             py::arg("limit_price") = py::none(), py::arg("trading_unit") = 0,
             lum_api_docs::kInsertOrder);
}

void DefInsertStockOrder(py::class_<LumPythonApi>& cls) {
  DefChecked(cls, "_insert_stock_order", &LumPythonApi::InsertStockOrder, py::arg("symbol") = "",
             py::arg("direction") = "", py::arg("volume") = 0, py::arg("limit_price") = py::none(),
             lum_api_docs::kInsertStockOrder);
}

void DefCancelOrder(py::class_<LumPythonApi>& cls) {
  cls.def("cancel_order", InTurn(&LumPythonApi::CancelOrder),
          py::arg("order_or_order_id") = py::none(), lum_api_docs::kCancelOrder);
}

void DefQuoteAndTradingData(py::class_<LumPythonApi>& cls) {
  // The maps are the API object's own: the returned map object refers to
  // them and keeps the LumApi alive.
  const auto internal = py::return_value_policy::reference_internal;
  DefChecked(cls, "get_quote", &LumPythonApi::GetQuote, py::arg("symbol"), lum_api_docs::kGetQuote);
  DefChecked(cls, "get_account", &LumPythonApi::GetAccount, py::arg("trading_unit") = 0,
             lum_api_docs::kGetAccount);
  // Keyed forms first: a str argument takes them, an int or nothing the map.
  // Their key stays a plain str, so that an int goes on to the map form. The
  // keyed lookups accept trading_unit and do not use it.
  cls.def(
      "get_order",
      [](LumPythonApi& api, const std::string& order_id, Checked<std::int32_t> unit) {
        unit.Get("trading_unit");
        StepTurn turn(api.step_lock());
        return api.GetOrder(order_id);
      },
      py::arg("order_id"), py::arg("trading_unit") = 0, internal, lum_api_docs::kGetOrder);
  DefChecked(cls, "get_order", &LumPythonApi::GetOrders, py::arg("trading_unit") = 0, internal);
  cls.def(
      "get_trade",
      [](LumPythonApi& api, const std::string& trade_id, Checked<std::int32_t> unit) {
        unit.Get("trading_unit");
        StepTurn turn(api.step_lock());
        return api.GetTrade(trade_id);
      },
      py::arg("trade_id"), py::arg("trading_unit") = 0, internal, lum_api_docs::kGetTrade);
  DefChecked(cls, "get_trade", &LumPythonApi::GetTrades, py::arg("trading_unit") = 0, internal);
  cls.def(
      "get_position",
      [](LumPythonApi& api, const std::string& symbol, Checked<std::int32_t> unit) {
        const std::int32_t trading_unit = unit.Get("trading_unit");
        StepTurn turn(api.step_lock());
        return api.GetPosition(symbol, trading_unit);
      },
      py::arg("symbol"), py::arg("trading_unit") = 0, internal, lum_api_docs::kGetPosition);
  DefChecked(cls, "get_position", &LumPythonApi::GetPositions, py::arg("trading_unit") = 0,
             internal);
}

void DefCancelStockOrder(py::class_<LumPythonApi>& cls) {
  cls.def("_cancel_stock_order", InTurn(&LumPythonApi::CancelStockOrder),
          py::arg("order_or_order_id") = py::none());
}

// The key-less forms copy the view's map into a new dict at each call.
void DefStockTradingData(py::class_<LumPythonApi>& cls) {
  cls.def("_get_stock_account", InTurn(&LumPythonApi::GetStockAccount));
  DefChecked(cls, "_get_stock_order", &LumPythonApi::GetStockOrder, py::arg("order_id"));
  cls.def("_get_stock_order", InTurn(&LumPythonApi::GetStockOrders));
  DefChecked(cls, "_get_stock_trade", &LumPythonApi::GetStockTrade, py::arg("trade_id"));
  cls.def("_get_stock_trade", InTurn(&LumPythonApi::GetStockTrades));
  DefChecked(cls, "_get_stock_position", &LumPythonApi::GetStockPosition, py::arg("symbol"));
  cls.def("_get_stock_position", InTurn(&LumPythonApi::GetStockPositions));
}

void DefTradingUnitsAndQueries(py::class_<LumPythonApi>& cls) {
  cls.def("get_trading_unit", InTurn(&LumPythonApi::GetTradingUnit), lum_api_docs::kGetTradingUnit);
  cls.def("_delete_trading_unit", InTurn(&LumPythonApi::DeleteTradingUnit),
          py::arg("trading_unit") = 0, lum_api_docs::kDeleteTradingUnit);
  DefChecked(cls, "query_quotes", &LumPythonApi::QueryQuotes, py::arg("ins_class") = "",
             py::arg("exchange_id") = "", py::arg("product_id") = "",
             py::arg("expired") = py::none(), py::arg("has_night") = py::none(),
             lum_api_docs::kQueryQuotes);
  DefChecked(cls, "query_cont_quotes", &LumPythonApi::QueryContQuotes, py::arg("exchange_id") = "",
             py::arg("product_id") = "", py::arg("has_night") = py::none(),
             lum_api_docs::kQueryContQuotes);
  DefChecked(cls, "query_options", &LumPythonApi::QueryOptions, py::arg("underlying_symbol") = "",
             py::arg("option_class") = "", py::arg("exercise_year") = 0,
             py::arg("exercise_month") = 0, py::arg("strike_price") = 0.0,
             py::arg("expired") = py::none(), py::arg("has_A") = py::none(),
             lum_api_docs::kQueryOptions);
}

void DefGetTradingStatus(py::class_<LumPythonApi>& cls) {
  DefChecked(cls, "get_trading_status", &LumPythonApi::GetTradingStatus, py::arg("symbol"),
             lum_api_docs::kGetTradingStatus);
}

void DefWaitUpdate(py::class_<LumPythonApi>& cls) {
  DefChecked(cls, "wait_update", &LumPythonApi::WaitUpdate, py::arg("deadline") = 0.0,
             lum_api_docs::kWaitUpdate);
}

}  // namespace

// Every method runs in its object's turn (pyglue/step_lock.h): a script's
// helper thread may call any of them while the main thread waits for updates.
void RegisterLumApi(py::module_& m) {
  py::class_<LumPythonApi> cls(m, "LumApi");
  // One LumSim shared by every LumApi made without an account (or with None).
  py::object default_account = m.attr("LumSim")(10000000.0, "LUMSIM");
  // Kept by the default argument for the life of the process.
  const py::handle default_handle = default_account;

  cls.def(py::init([default_handle](
                       py::object account, py::object auth, py::object backtest, py::object web_gui,
                       py::object debug, Checked<bool> disable_print, Checked<std::string> md_url,
                       Checked<std::int32_t> srandom, Checked<std::int64_t> mock_date_time) {
            if (account.is_none()) account = py::reinterpret_borrow<py::object>(default_handle);
            if (!py::isinstance<LumUser>(account)) {
              ThrowArgumentType(
                  "account",
                  "None, LumSim, LumPaper, LumPaperStock, LumAccount, LumCtp 或 LumRohon", account);
            }
            // Anything else would run live without a word.
            if (!backtest.is_none() && !py::isinstance<BackTest>(backtest)) {
              ThrowArgumentType("backtest", "LumBacktest 或 None", backtest);
            }
            return std::make_unique<LumPythonApi>(
                std::move(account), std::move(auth), std::move(backtest), std::move(web_gui),
                std::move(debug), disable_print.Get("disable_print"), md_url.Get("_md_url"),
                srandom.Get("_srandom"), mock_date_time.Get("_mock_date_time"));
          }),
          py::arg("account") = default_account, py::arg("auth") = py::none(),
          py::arg("backtest") = py::none(), py::arg("web_gui") = false, py::arg("debug") = false,
          py::arg("disable_print") = false, py::arg("_md_url") = "", py::arg("_srandom") = 0,
          py::arg("_mock_date_time") = 0, lum_api_docs::kInit);
  cls.def("close", InTurn(&LumPythonApi::Close), lum_api_docs::kClose);
  DefInsertOrder(cls);
  DefInsertStockOrder(cls);
  DefCancelOrder(cls);
  DefCancelStockOrder(cls);
  DefQuoteAndTradingData(cls);
  // Registered twice: help() lists two identical overloads, and every call
  // runs the first.
  DefWaitUpdate(cls);
  DefStockTradingData(cls);
  DefWaitUpdate(cls);
  DefChangeTestAndSerials(cls);
  DefTradingUnitsAndQueries(cls);
  DefGetTradingStatus(cls);
}

}  // namespace lumora2
