#pragma once

// The one registrar of the data classes (Quote, Order, Trade, Account,
// Position, ...): each class is a table of members, registered in the
// table's order, which is the order Python lists them in. A new data class is
// a table and one call of RegisterDataClass (and of RegisterNodeMap for its map).

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl_bind.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "corvlib/content_node.h"
#include "module/call_errors.h"
#include "objects/future/node_maps.h"
#include "objects/record_field.h"

namespace lumora2 {

// A data class: no constructor, no instance dict, shared holders, so the same
// object comes back as the same Python object while one is alive.
template <class T>
using DataClass = pybind11::class_<T, std::shared_ptr<T>>;

// The members a table holds: Field (objects/record_field.h), Property and
// Method.

// A read-only property computed by `getter`; a null docstring leaves
// `__doc__` the empty text.
template <class Getter>
struct Property {
  const char* name;
  Getter getter;
  const char* doc = nullptr;
};

// A method: the twin of a computed property, __len__, __repr__, ...
template <class Function>
struct Method {
  const char* name;
  Function function;
};

// __len__ of the data objects that have one.
template <class T>
int LengthOne(const std::shared_ptr<T>&) {
  return 1;
}

namespace data_class_detail {

// A property getter made as a method of `cls`, so its signature names the
// first argument self: "(self: lumora2.Quote) -> float".
template <class Class, class Getter>
pybind11::cpp_function MethodGetter(const Class& cls, Getter getter) {
  return pybind11::cpp_function(getter, pybind11::is_method(cls));
}

template <class Class>
void DefReadonly(Class& cls, const char* name, const pybind11::cpp_function& getter,
                 const char* doc) {
  if (doc == nullptr) {
    cls.def_property_readonly(name, getter);
  } else {
    cls.def_property_readonly(name, getter, doc);
  }
}

// A field's property, then its twin `_get_<name>(previous)`; a text-only
// field is no property.
template <class T, class Record, class Value>
void Define(DataClass<T>& cls, const Field<Record, Value>& member) {
  if (!member.IsProperty()) return;
  const RecordField<Record, Value>* field = &member.field;
  DefReadonly(
      cls, member.name,
      MethodGetter(cls,
                   [field](const corvlib::NodePtr<Record>& node) { return field->Latest(node); }),
      member.doc);
  // The twin takes one positional flag: no keyword name, no docstring.
  cls.def(("_get_" + std::string(member.name)).c_str(),
          [field](const corvlib::NodePtr<Record>& node, bool previous) {
            return field->Twin(node, previous);
          });
}

template <class T, class Getter>
void Define(DataClass<T>& cls, const Property<Getter>& member) {
  DefReadonly(cls, member.name, MethodGetter(cls, member.getter), member.doc);
}

template <class T, class Function>
void Define(DataClass<T>& cls, const Method<Function>& member) {
  cls.def(member.name, member.function);
}

}  // namespace data_class_detail

// Registers the data class `name` of the objects T with the members of
// `table` (a std::tuple of Field, Property and Method), in order. The table
// must outlive the module: the properties read its fields.
template <class T, class... Members>
DataClass<T> RegisterDataClass(pybind11::module_& m, const char* name,
                               const std::tuple<Members...>& table) {
  DataClass<T> cls(m, name);
  std::apply([&cls](const Members&... member) { (data_class_detail::Define(cls, member), ...); },
             table);
  return cls;
}

// Registers the key-to-node map of Record as `name` (a global type) with the
// standard map members, then _unit_id, _keys, keys(), values() and __str__
// (`format` of each node). keys() and values() replace the standard views:
// they return new lists.
template <class Record, class Format>
void RegisterNodeMap(pybind11::module_& m, const char* name, Format format) {
  namespace py = pybind11;
  using data_class_detail::DefReadonly;
  using data_class_detail::MethodGetter;
  using Map = corvlib::NodeMap<Record>;
  auto cls = py::bind_map<Map>(m, name, py::module_local(false));
  // Refusals name the key as such, not as help()'s arg0.
  for (const char* method : {"__getitem__", "__contains__", "__delitem__"}) {
    NameArgumentsOf(cls, method, {"key"});
  }
  NameArgumentsOf(cls, "__setitem__", {"key", "value"});
  DefReadonly(cls, "_unit_id", MethodGetter(cls, [](const Map& map) { return MapUnitId(map); }),
              nullptr);
  const auto key_list = [](const Map& map) {
    std::vector<std::string> keys;
    keys.reserve(map.size());
    for (const auto& entry : map) keys.push_back(entry.first);
    return keys;
  };
  DefReadonly(cls, "_keys",
              MethodGetter(cls,
                           [key_list](const Map& map) {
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
}

}  // namespace lumora2
