#pragma once

// LumApi methods of the change test and the K-line and tick serials; BindLumApi
// calls it at their place in the method order (inline: compiled where
// BindLumApi includes this header).

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

#include "api/lum_python_api.h"
#include "module/checked_methods.h"
#include "module/lum_api_docs.h"
#include "pyglue/step_lock.h"

namespace lumora2 {

inline void DefChangeTestAndSerials(pybind11::class_<LumPythonApi>& cls) {
  namespace py = pybind11;
  namespace docs = lum_api_docs;
  // Unnamed positional arguments; only a str or a list (or a subclass) takes
  // the keyed forms, so a tuple matches none.
  cls.def(
      "is_changing",
      [](LumPythonApi& api, py::object obj, py::str key) {
        StepTurn turn(api.step_lock());
        return api.IsChangingField(obj, key.cast<std::string>());
      },
      docs::kIsChanging);
  cls.def("is_changing", [](LumPythonApi& api, py::object obj, py::list keys) {
    StepTurn turn(api.step_lock());
    return api.IsChangingAnyField(obj, keys);
  });
  cls.def("is_changing", [](LumPythonApi& api, py::object obj) {
    StepTurn turn(api.step_lock());
    return api.IsChanging(obj);
  });
  DefChecked(cls, "get_tick_serial", &LumPythonApi::GetTickSerial, py::arg("symbol") = "",
             py::arg("data_length") = 200, docs::kGetTickSerial);
  DefChecked(cls, "get_kline_serial", &LumPythonApi::GetKlineSerial, py::arg("symbol") = "",
             py::arg("duration_seconds") = 60, py::arg("data_length") = 200, docs::kGetKlineSerial);
}

}  // namespace lumora2
