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
#include "pyglue/argument_types.h"
#include "pyglue/never_constructed.h"

namespace lumora2 {

inline void DefChangeTestAndSerials(TurnClass<LumPythonApi>& cls) {
  namespace py = pybind11;
  namespace docs = lum_api_docs;
  // Unnamed positional arguments; only a str or a list (or a subclass) takes
  // the keyed forms, so a tuple matches none and is refused naming key.
  const Positional obj_and_key{{"obj", "key"}};
  cls.Def(
      "is_changing",
      [](LumPythonApi& api, py::object obj, py::str key) {
        RequireConstructed(obj);
        return api.IsChangingField(obj, Utf8Of(key, "参数 key"));
      },
      obj_and_key, docs::kIsChanging);
  cls.Def(
      "is_changing",
      [](LumPythonApi& api, py::object obj, const FieldList& keys) {
        RequireConstructed(obj);
        return api.IsChangingAnyField(obj, keys.names);
      },
      obj_and_key);
  cls.Def(
      "is_changing",
      [](LumPythonApi& api, py::object obj) {
        RequireConstructed(obj);
        return api.IsChanging(obj);
      },
      Positional{{"obj"}});
  cls.Def("get_tick_serial", &LumPythonApi::GetTickSerial, py::arg("symbol") = "",
          py::arg("data_length") = 200, docs::kGetTickSerial);
  cls.Def("get_kline_serial", &LumPythonApi::GetKlineSerial, py::arg("symbol") = "",
          py::arg("duration_seconds") = 60, py::arg("data_length") = 200, docs::kGetKlineSerial);
}

}  // namespace lumora2
