#pragma once

// Registers a LumApi method whose int, float, str and bool arguments pybind11
// takes whatever the object given, so that a wrong type raises a TypeError
// naming the argument and the type it takes (Checked, pyglue/argument_types.h)
// instead of pybind11's list of signatures. The names come from the py::arg
// entries, one per argument after the receiver, in order.

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/lum_python_api.h"
#include "pyglue/argument_types.h"
#include "pyglue/step_lock.h"

namespace lumora2 {
namespace checked_methods_detail {

template <class T>
struct Param {
  using type = T;  // Python objects and the like pass as they are
};
template <>
struct Param<std::int32_t> {
  using type = Checked<std::int32_t>;
};
template <>
struct Param<std::int64_t> {
  using type = Checked<std::int64_t>;
};
template <>
struct Param<double> {
  using type = Checked<double>;
};
template <>
struct Param<bool> {
  using type = Checked<bool>;
};
template <>
struct Param<std::string> {
  using type = Checked<std::string>;
};
template <class T>
using ParamOf = typename Param<std::remove_cv_t<std::remove_reference_t<T>>>::type;

template <class T>
struct IsChecked : std::false_type {};
template <class T>
struct IsChecked<Checked<T>> : std::true_type {};

template <class T>
decltype(auto) Unwrap(T& value, const char* name) {
  if constexpr (IsChecked<T>::value) {
    return value.Get(name);
  } else {
    return std::move(value);
  }
}

template <class Extra>
void AddName(std::vector<const char*>& names, const Extra& extra) {
  if constexpr (std::is_base_of_v<pybind11::arg, Extra>) names.push_back(extra.name);
}

// The body runs in its object's turn (pyglue/step_lock.h), as every LumApi
// method does.
template <class R, class... Args, std::size_t... I>
auto Wrap(R (LumPythonApi::*method)(Args...), std::vector<const char*> names,
          std::index_sequence<I...>) {
  return [method, names](LumPythonApi& api, ParamOf<Args>... args) -> R {
    StepTurn turn(api.step_lock());
    return (api.*method)(Unwrap(args, names[I])...);
  };
}

// A static body whose first argument is the receiver as a plain object.
template <class R, class... Args, std::size_t... I>
auto Wrap(R (*function)(pybind11::object, Args...), std::vector<const char*> names,
          std::index_sequence<I...>) {
  return [function, names](pybind11::object self, ParamOf<Args>... args) -> R {
    StepTurn turn(CastToLumPythonApi(self).step_lock());
    return function(std::move(self), Unwrap(args, names[I])...);
  };
}

template <class Function>
struct Arity;
template <class R, class... Args>
struct Arity<R (LumPythonApi::*)(Args...)> : std::integral_constant<std::size_t, sizeof...(Args)> {
};
template <class R, class... Args>
struct Arity<R (*)(pybind11::object, Args...)>
    : std::integral_constant<std::size_t, sizeof...(Args)> {};

}  // namespace checked_methods_detail

template <class Class, class Function, class... Extra>
void DefChecked(Class& cls, const char* name, Function function, const Extra&... extra) {
  namespace detail = checked_methods_detail;
  constexpr std::size_t arity = detail::Arity<Function>::value;
  std::vector<const char*> names;
  (detail::AddName(names, extra), ...);
  if (names.size() != arity) pybind11::pybind11_fail(std::string("argument names of ") + name);
  cls.def(name, detail::Wrap(function, std::move(names), std::make_index_sequence<arity>{}),
          extra...);
}

}  // namespace lumora2
