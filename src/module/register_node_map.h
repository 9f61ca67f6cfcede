#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl_bind.h>

#include <string>
#include <vector>

#include "module/register_data_class.h"
#include "module/future_map_types.h"

namespace lumora2 {

// Binds a key-to-node map under `name` (a global type) with the standard map
// members, then _unit_id, _keys, keys(), values() and __str__. keys() and
// values() replace the standard views: they return new lists.
template <class T, class Format>
pybind11::class_<NodeMap<T>, std::unique_ptr<NodeMap<T>>> DefineNodeMap(pybind11::module_& m,
                                                                         const char* name,
                                                                         Format format) {
  namespace py = pybind11;
  using Map = NodeMap<T>;
  auto cls = py::bind_map<Map>(m, name, py::module_local(false));
  DefReadonly(cls, "_unit_id", MethodGetter(cls, [](const Map& map) { return MapUnitId(map); }),
              nullptr);
  const auto key_list = [](const Map& map) {
    std::vector<std::string> keys;
    keys.reserve(map.size());
    for (const auto& entry : map) keys.push_back(entry.first);
    return keys;
  };
  DefReadonly(cls, "_keys", MethodGetter(cls, [key_list](const Map& map) {
                py::list out;
                for (const auto& key : key_list(map)) out.append(py::str(key));
                return out;
              }),
              nullptr);
  // Set as attributes, not chained onto the standard members of the same name.
  cls.attr("keys") = py::cpp_function(key_list, py::name("keys"), py::is_method(cls));
  cls.attr("values") = py::cpp_function(
      [](const Map& map) {
        py::list out;
        for (const auto& entry : map) out.append(py::cast(entry.second));
        return out;
      },
      py::name("values"), py::is_method(cls));
  cls.def("__str__", [format](const Map& map) { return FormatNodeMap(map, format); });
  return cls;
}

}  // namespace lumora2
