#pragma once

// LumApi methods of quotes, instruments, orders, trading data and trading
// units. Each function registers one group; BindLumApi calls them at their
// places in the method order (kept inline: the module compiles them where
// BindLumApi includes this header).

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <string>

#include "api/lum_python_api.h"
#include "module/future_map_types.h"
#include "module/lum_api_docs.h"
#include "corvlib/future_records.h"
#include "corvlib/md_records.h"

namespace lumora2 {

using LumApiClass = pybind11::class_<LumPythonApi>;

inline void DefInsertOrder(LumApiClass& cls) {
  namespace py = pybind11;
  namespace docs = lum_api_docs;
  cls.def("insert_order", &LumPythonApi::InsertOrder, py::arg("symbol") = "",
          py::arg("direction") = "", py::arg("offset") = "", py::arg("volume") = 0,
          py::arg("limit_price") = py::none(), py::arg("trading_unit") = 0, docs::kInsertOrder);
}

inline void DefCancelOrder(LumApiClass& cls) {
  namespace py = pybind11;
  namespace docs = lum_api_docs;
  cls.def("cancel_order", &LumPythonApi::CancelOrder,
          py::arg("order_or_order_id") = py::none(), docs::kCancelOrder);
}

inline void DefQuoteAndTradingData(LumApiClass& cls) {
  namespace py = pybind11;
  namespace docs = lum_api_docs;
  // The maps are the API object's own: the returned map object refers to
  // them and keeps the LumApi alive.
  const auto internal = py::return_value_policy::reference_internal;
  cls.def("get_quote", &LumPythonApi::GetQuote, py::arg("symbol"), docs::kGetQuote);
  cls.def("get_account", &LumPythonApi::GetAccount, py::arg("trading_unit") = 0,
          docs::kGetAccount);
  // Keyed forms first: a str argument takes them, an int or nothing the map.
  // The keyed lookups accept trading_unit and do not use it.
  cls.def(
      "get_order",
      [](LumPythonApi& api, const std::string& order_id, std::int32_t) {
        return api.GetOrder(order_id);
      },
      py::arg("order_id"), py::arg("trading_unit") = 0, internal, docs::kGetOrder);
  cls.def("get_order", &LumPythonApi::GetOrders, py::arg("trading_unit") = 0, internal);
  cls.def(
      "get_trade",
      [](LumPythonApi& api, const std::string& trade_id, std::int32_t) {
        return api.GetTrade(trade_id);
      },
      py::arg("trade_id"), py::arg("trading_unit") = 0, internal, docs::kGetTrade);
  cls.def("get_trade", &LumPythonApi::GetTrades, py::arg("trading_unit") = 0, internal);
  cls.def("get_position", &LumPythonApi::GetPosition, py::arg("symbol"),
          py::arg("trading_unit") = 0, internal, docs::kGetPosition);
  cls.def("get_position", &LumPythonApi::GetPositions, py::arg("trading_unit") = 0, internal);
}

inline void DefTradingUnitsAndQueries(LumApiClass& cls) {
  namespace py = pybind11;
  namespace docs = lum_api_docs;
  cls.def("get_trading_unit", &LumPythonApi::GetTradingUnit, docs::kGetTradingUnit);
  cls.def("_delete_trading_unit", &LumPythonApi::DeleteTradingUnit,
          py::arg("trading_unit") = 0, docs::kDeleteTradingUnit);
  cls.def("query_quotes", &LumPythonApi::QueryQuotes, py::arg("ins_class") = "",
          py::arg("exchange_id") = "", py::arg("product_id") = "",
          py::arg("expired") = py::none(), py::arg("has_night") = py::none(),
          docs::kQueryQuotes);
  cls.def("query_cont_quotes", &LumPythonApi::QueryContQuotes, py::arg("exchange_id") = "",
          py::arg("product_id") = "", py::arg("has_night") = py::none(), docs::kQueryContQuotes);
  cls.def("query_options", &LumPythonApi::QueryOptions, py::arg("underlying_symbol") = "",
          py::arg("option_class") = "", py::arg("exercise_year") = 0,
          py::arg("exercise_month") = 0, py::arg("strike_price") = 0.0,
          py::arg("expired") = py::none(), py::arg("has_A") = py::none(), docs::kQueryOptions);
}

}  // namespace lumora2
