// The class LumApi: its constructor and methods, in their fixed order.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <string>

#include "accounts/lum_user.h"
#include "api/lum_python_api.h"
#include "backtest/back_test.h"
#include "module/account_kind_methods.h"
#include "module/checked_methods.h"
#include "module/lum_api_docs.h"
#include "module/module.h"
#include "module/register_serial_methods.h"
#include "objects/future/node_maps.h"
#include "objects/trading_status.h"
#include "pyglue/argument_types.h"
#include "pyglue/never_constructed.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

using ApiClass = TurnClass<LumPythonApi>;

void DefInsertOrder(ApiClass& cls) {
  cls.Def("insert_order", &LumPythonApi::InsertOrder, py::arg("symbol") = "",
          py::arg("direction") = "", py::arg("offset") = "", py::arg("volume") = 0,
          py::arg("limit_price") = py::none(), py::arg("trading_unit") = 0,
          lum_api_docs::kInsertOrder);
}

void DefInsertStockOrder(ApiClass& cls) {
  cls.Def("_insert_stock_order", &LumPythonApi::InsertStockOrder, py::arg("symbol") = "",
          py::arg("direction") = "", py::arg("volume") = 0, py::arg("limit_price") = py::none(),
          lum_api_docs::kInsertStockOrder);
}

void DefCancelOrder(ApiClass& cls) {
  cls.Def("cancel_order", &LumPythonApi::CancelOrder, py::arg("order_or_order_id") = py::none(),
          lum_api_docs::kCancelOrder);
}

void DefQuoteAndTradingData(ApiClass& cls) {
  // The maps are the API object's own: the returned map object refers to
  // them and keeps the LumApi alive.
  const auto internal = py::return_value_policy::reference_internal;
  cls.Def("get_quote", &LumPythonApi::GetQuote, py::arg("symbol"), lum_api_docs::kGetQuote);
  cls.Def("get_account", &LumPythonApi::GetAccount, py::arg("trading_unit") = 0,
          lum_api_docs::kGetAccount);
  // Keyed forms first: a str argument takes them, an int or nothing the map.
  // An int key goes on to the map form; any other key that is not a str is
  // refused naming the key. The keyed lookups accept trading_unit and do not
  // use it.
  cls.Def(
      "get_order",
      [](LumPythonApi& api, const KeyText& order_id, std::int32_t) {
        return api.GetOrder(order_id.text);
      },
      py::arg("order_id"), py::arg("trading_unit") = 0, internal, lum_api_docs::kGetOrder);
  cls.Def("get_order", &LumPythonApi::GetOrders, py::arg("trading_unit") = 0, internal);
  cls.Def(
      "get_trade",
      [](LumPythonApi& api, const KeyText& trade_id, std::int32_t) {
        return api.GetTrade(trade_id.text);
      },
      py::arg("trade_id"), py::arg("trading_unit") = 0, internal, lum_api_docs::kGetTrade);
  cls.Def("get_trade", &LumPythonApi::GetTrades, py::arg("trading_unit") = 0, internal);
  cls.Def(
      "get_position",
      [](LumPythonApi& api, const KeyText& symbol, std::int32_t trading_unit) {
        return api.GetPosition(symbol.text, trading_unit);
      },
      py::arg("symbol"), py::arg("trading_unit") = 0, internal, lum_api_docs::kGetPosition);
  cls.Def("get_position", &LumPythonApi::GetPositions, py::arg("trading_unit") = 0, internal);
}

void DefCancelStockOrder(ApiClass& cls) {
  cls.Def("_cancel_stock_order", &LumPythonApi::CancelStockOrder,
          py::arg("order_or_order_id") = py::none());
}

// The key-less forms copy the view's map into a new dict at each call.
void DefStockTradingData(ApiClass& cls) {
  cls.Def("_get_stock_account", &LumPythonApi::GetStockAccount);
  cls.Def("_get_stock_order", &LumPythonApi::GetStockOrder, py::arg("order_id"));
  cls.Def("_get_stock_order", &LumPythonApi::GetStockOrders);
  cls.Def("_get_stock_trade", &LumPythonApi::GetStockTrade, py::arg("trade_id"));
  cls.Def("_get_stock_trade", &LumPythonApi::GetStockTrades);
  cls.Def("_get_stock_position", &LumPythonApi::GetStockPosition, py::arg("symbol"));
  cls.Def("_get_stock_position", &LumPythonApi::GetStockPositions);
}

void DefTradingUnitsAndQueries(ApiClass& cls) {
  cls.Def("get_trading_unit", &LumPythonApi::GetTradingUnit, lum_api_docs::kGetTradingUnit);
  cls.Def("_delete_trading_unit", &LumPythonApi::DeleteTradingUnit, py::arg("trading_unit") = 0,
          lum_api_docs::kDeleteTradingUnit);
  cls.Def("query_quotes", &LumPythonApi::QueryQuotes, py::arg("ins_class") = "",
          py::arg("exchange_id") = "", py::arg("product_id") = "", py::arg("expired") = py::none(),
          py::arg("has_night") = py::none(), lum_api_docs::kQueryQuotes);
  cls.Def("query_cont_quotes", &LumPythonApi::QueryContQuotes, py::arg("exchange_id") = "",
          py::arg("product_id") = "", py::arg("has_night") = py::none(),
          lum_api_docs::kQueryContQuotes);
  cls.Def("query_options", &LumPythonApi::QueryOptions, py::arg("underlying_symbol") = "",
          py::arg("option_class") = "", py::arg("exercise_year") = 0, py::arg("exercise_month") = 0,
          py::arg("strike_price") = 0.0, py::arg("expired") = py::none(),
          py::arg("has_A") = py::none(), lum_api_docs::kQueryOptions);
}

void DefGetTradingStatus(ApiClass& cls) {
  cls.Def("get_trading_status", &LumPythonApi::GetTradingStatus, py::arg("symbol"),
          lum_api_docs::kGetTradingStatus);
}

void DefWaitUpdate(ApiClass& cls) {
  cls.Def("wait_update", &LumPythonApi::WaitUpdate, py::arg("deadline") = 0.0,
          lum_api_docs::kWaitUpdate);
}

}  // namespace

// Every method runs in its object's turn (pyglue/step_lock.h): a script's
// helper thread may call any of them while the main thread waits for updates.
void RegisterLumApi(py::module_& m) {
  ApiClass cls(m, "LumApi");
  // One LumSim shared by every LumApi made without an account (or with None).
  py::object default_account = m.attr("LumSim")(10000000.0, "LUMSIM");
  // Kept by the default argument for the life of the process.
  const py::handle default_handle = default_account;

  cls.DefInit<Turn::kNone>(
      [default_handle](py::object account, py::object auth, py::object backtest, py::object web_gui,
                       py::object debug, bool disable_print, const std::string& md_url,
                       std::int32_t srandom, std::int64_t mock_date_time) {
        if (account.is_none()) account = py::reinterpret_borrow<py::object>(default_handle);
        if (!py::isinstance<LumUser>(account)) {
          ThrowArgumentType("account",
                            "None, LumSim, LumPaper, LumPaperStock, LumAccount, LumCtp 或 LumRohon",
                            account);
        }
        // Anything else would run live without a word.
        if (!backtest.is_none() && !py::isinstance<BackTest>(backtest)) {
          ThrowArgumentType("backtest", "LumBacktest 或 None", backtest);
        }
        // Texts and objects the body reads: refused here, before anything is printed.
        for (const auto& [name, value] : {std::pair<const char*, py::handle>{"auth", auth},
                                          {"web_gui", web_gui},
                                          {"debug", debug}}) {
          if (PyUnicode_Check(value.ptr())) Utf8Of(value, std::string("参数 ") + name);
        }
        RefuseNul(md_url, "_md_url");
        for (const py::handle object : {account, auth, backtest}) RequireConstructed(object);
        return std::make_unique<LumPythonApi>(
            std::move(account), std::move(auth), std::move(backtest), std::move(web_gui),
            std::move(debug), disable_print, md_url, srandom, mock_date_time);
      },
      py::arg("account") = default_account, py::arg("auth") = py::none(),
      py::arg("backtest") = py::none(), py::arg("web_gui") = false, py::arg("debug") = false,
      py::arg("disable_print") = false, py::arg("_md_url") = "", py::arg("_srandom") = 0,
      py::arg("_mock_date_time") = 0, lum_api_docs::kInit);
  // A get_trading_status waiting in another thread gives its turn up at once.
  cls.DefAfter("close", &LumPythonApi::EndWaitsForClose, &LumPythonApi::Close,
               lum_api_docs::kClose);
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
  AnswerByAccountKind(cls.type());
}

}  // namespace lumora2
