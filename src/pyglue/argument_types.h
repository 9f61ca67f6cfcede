#pragma once

// Arguments the bindings take as plain Python objects are converted inside
// the body, where pybind11's own cast error names neither the argument nor the
// type it wanted: these raise a TypeError that names both.

#include <pybind11/pybind11.h>

#include <string>

namespace lumora2 {

// TypeError "参数 <argument> 的类型必须为 <expected>, 而不是 <type of value>."
[[noreturn]] inline void ThrowArgumentType(const char* argument, const char* expected,
                                           pybind11::handle value) {
  const std::string got = pybind11::str(pybind11::type::handle_of(value).attr("__name__"));
  throw pybind11::type_error(std::string("参数 ") + argument + " 的类型必须为 " + expected +
                             ", 而不是 " + got + ".");
}

// value.cast<T>(), with that TypeError instead of pybind11's cast error.
template <class T>
T CastArgument(pybind11::handle value, const char* argument, const char* expected) {
  try {
    return value.cast<T>();
  } catch (const pybind11::cast_error&) {
    ThrowArgumentType(argument, expected, value);
  }
}

}  // namespace lumora2
