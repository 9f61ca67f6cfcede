#pragma once

// Arguments the bindings take as plain Python objects are converted inside
// the body, where pybind11's own cast error names neither the argument nor the
// type it wanted: these raise a TypeError that names both.

#include <pybind11/chrono.h>
#include <pybind11/pybind11.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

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

// A key (order id, trade id, symbol) of a name whose next overload takes the
// whole map by trading unit: a number goes on to that overload (whose unit
// refuses a float), anything else that is not a str is refused naming the key.
struct KeyText {
  std::string text;
};

// The field names of is_changing as a list (the overload before takes one str).
struct FieldList {
  pybind11::list names;
};

// A typed argument (int, float, str, bool, date) that pybind11 takes whatever
// the object given, so that the body refuses a wrong one with the TypeError
// above: pybind11's own refusal lists every signature in English. help()
// still shows the type. Where a name has several overloads, the pass without
// conversions refuses it as usual, so the overload that fits is still found.
template <class T>
class Checked {
 public:
  // The value, or the TypeError naming `argument`.
  T Get(const char* argument) const {
    if (value_) return *value_;
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      // An int out of the range: the type is right, the size is not.
      if (PyLong_Check(source_.ptr()) && !PyBool_Check(source_.ptr())) {
        throw pybind11::type_error(std::string("参数 ") + argument + " 的类型必须为 " + Expected() +
                                   ", " + pybind11::str(source_).cast<std::string>() +
                                   " 超出其范围 (" + std::to_string(std::numeric_limits<T>::min()) +
                                   " 到 " + std::to_string(std::numeric_limits<T>::max()) + ").");
      }
    }
    ThrowArgumentType(argument, Expected(), source_);
  }

  void Set(T value) { value_ = std::move(value); }
  void SetRefused(pybind11::handle source) {
    value_.reset();
    source_ = pybind11::reinterpret_borrow<pybind11::object>(source);
  }

 private:
  static const char* Expected() {
    if constexpr (std::is_same_v<T, bool>) {
      return "bool";
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
      return "int (32 位整数)";
    } else if constexpr (std::is_integral_v<T>) {
      return "int (64 位整数)";
    } else if constexpr (std::is_floating_point_v<T>) {
      return "float";
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, KeyText>) {
      return "str";
    } else if constexpr (std::is_same_v<T, FieldList>) {
      return "str 或 list";
    } else {
      static_assert(std::is_same_v<T, std::chrono::system_clock::time_point>);
      return "datetime.date, datetime.datetime 或 datetime.time";
    }
  }

  std::optional<T> value_;
  pybind11::object source_;
};

}  // namespace lumora2

namespace pybind11::detail {

// What a Checked<T> loads (T itself, or the text or list a key kind holds),
// and which values it leaves to the next overload of the name.
template <class T>
struct CheckedSource {
  using type = T;
  static T Make(T&& loaded) { return std::move(loaded); }
  static bool LeavesToNext(handle) { return false; }
};
template <>
struct CheckedSource<lumora2::KeyText> {
  using type = std::string;
  static lumora2::KeyText Make(std::string&& loaded) { return {std::move(loaded)}; }
  static bool LeavesToNext(handle src) {
    return PyLong_Check(src.ptr()) || PyFloat_Check(src.ptr());
  }
};
template <>
struct CheckedSource<lumora2::FieldList> {
  using type = list;
  static lumora2::FieldList Make(list&& loaded) { return {std::move(loaded)}; }
  static bool LeavesToNext(handle) { return false; }
};

template <class T>
struct type_caster<lumora2::Checked<T>> {
  using Source = CheckedSource<T>;
  using Loaded = typename Source::type;
  PYBIND11_TYPE_CASTER(lumora2::Checked<T>, make_caster<Loaded>::name);

  bool load(handle src, bool convert) {
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      // Python counts True as 1: volume=True would be one lot.
      if (PyBool_Check(src.ptr())) {
        if (!convert) return false;
        value.SetRefused(src);
        return true;
      }
    }
    make_caster<Loaded> inner;
    if (inner.load(src, convert)) {
      value.Set(Source::Make(cast_op<Loaded&&>(std::move(inner))));
      return true;
    }
    // Without conversions another overload may still fit; with them, the
    // body names the argument.
    if (!convert || Source::LeavesToNext(src)) return false;
    value.SetRefused(src);
    return true;
  }

  static handle cast(const lumora2::Checked<T>&, return_value_policy, handle) {
    return none().release();  // never returned to Python
  }
};

}  // namespace pybind11::detail
