#pragma once

#include <pybind11/pybind11.h>

// Registration helpers shared by the data classes (Quote, Order, ...).
namespace lumora2 {

// A property getter made as a method of `cls`, so its signature names the
// first argument self: "(self: lumora2.Quote) -> float".
template <class Class, class Getter>
pybind11::cpp_function MethodGetter(const Class& cls, Getter getter) {
  return pybind11::cpp_function(getter, pybind11::is_method(cls));
}

// A read-only property; a null docstring leaves `__doc__` the empty text.
template <class Class>
Class& DefReadonly(Class& cls, const char* name, const pybind11::cpp_function& getter,
                   const char* doc) {
  if (doc == nullptr) return cls.def_property_readonly(name, getter);
  return cls.def_property_readonly(name, getter, doc);
}

}  // namespace lumora2
