#pragma once

// Objects of the module's classes made without their constructor:
// Quote.__new__(Quote), or a LumApi subclass whose __init__ failed before
// LumApi's own while the object stayed reachable. pybind11 would hand such an
// object to C++ as if it were there (loading it allocates an empty value), so
// every method refuses it (module/call_errors.h), and so does every argument
// that takes one of the module's objects.

#include <pybind11/pybind11.h>

#include <string>

namespace lumora2 {

// An object of a pybind11 class.
inline bool NeverConstructed(pybind11::detail::instance* instance) {
  // pybind11 makes an object it owns with its holder (a reference it hands
  // out has neither); one without is still waiting for its __init__.
  if (!instance->owned) return false;
  if (instance->simple_layout) return !instance->simple_holder_constructed;
  for (const auto& part : pybind11::detail::values_and_holders(instance)) {
    if (!part.holder_constructed()) return true;
  }
  return false;
}

// Any object.
inline bool NeverConstructed(pybind11::handle object) {
  static PyTypeObject* const instance_base =
      reinterpret_cast<PyTypeObject*>(pybind11::detail::get_internals().instance_base);
  return PyObject_TypeCheck(object.ptr(), instance_base) &&
         NeverConstructed(reinterpret_cast<pybind11::detail::instance*>(object.ptr()));
}

// "<class> 对象未经构造 (其 __init__ 未运行或未完成), 不能使用."
inline std::string NeverConstructedText(pybind11::handle object) {
  const std::string name = pybind11::str(pybind11::type::handle_of(object).attr("__name__"));
  return name + " 对象未经构造 (其 __init__ 未运行或未完成), 不能使用.";
}

// Refuses an object never constructed with that text as a TypeError.
inline void RequireConstructed(pybind11::handle object) {
  if (NeverConstructed(object)) throw pybind11::type_error(NeverConstructedText(object));
}

}  // namespace lumora2
