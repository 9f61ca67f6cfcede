#pragma once

// Arguments the bindings take as plain Python objects are converted inside
// the body, where pybind11's own cast error names neither the argument nor the
// type it wanted: these raise a TypeError that names both.

#include <datetime.h>
#include <pybind11/chrono.h>
#include <pybind11/pybind11.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "pyglue/shown_value.h"
#include "pyglue/stop_request.h"

namespace lumora2 {

// TypeError "参数 <argument> 的类型必须为 <expected>, 而不是 <type of value>."
[[noreturn]] inline void ThrowArgumentType(const char* argument, const char* expected,
                                           pybind11::handle value) {
  const std::string got = pybind11::str(pybind11::type::handle_of(value).attr("__name__"));
  throw pybind11::type_error(std::string("参数 ") + argument + " 的类型必须为 " + expected +
                             ", 而不是 " + got + ".");
}

// A truth value, which Python also counts as a number: True, False and
// numpy's bool (what a comparison of numpy values gives).
inline bool IsTruthValue(pybind11::handle value) {
  if (PyBool_Check(value.ptr())) return true;
  if (PyFloat_Check(value.ptr()) || PyLong_Check(value.ptr())) return false;
  const char* type = Py_TYPE(value.ptr())->tp_name;
  return std::strcmp(type, "numpy.bool") == 0 || std::strcmp(type, "numpy.bool_") == 0;
}

// Whether the value's type is numpy's array or one made from it: its type
// or a base is named so, read without importing numpy.
inline bool IsNumpyArray(pybind11::handle value) {
  for (const PyTypeObject* type = Py_TYPE(value.ptr()); type != nullptr; type = type->tp_base) {
    if (std::strcmp(type->tp_name, "numpy.ndarray") == 0) return true;
  }
  return false;
}

// Whether `value` is a numpy array whose dtype is of `kind` ("b" truth
// values, "c" complex numbers).
inline bool IsNumpyArrayOf(pybind11::handle value, const char* kind) {
  if (!IsNumpyArray(value)) return false;
  const auto dtype =
      pybind11::reinterpret_steal<pybind11::object>(PyObject_GetAttrString(value.ptr(), "dtype"));
  const auto dtype_kind = dtype ? pybind11::reinterpret_steal<pybind11::object>(
                                      PyObject_GetAttrString(dtype.ptr(), "kind"))
                                : pybind11::object();
  if (!dtype_kind) {
    PyErr_Clear();
    return false;
  }
  return PyUnicode_Check(dtype_kind.ptr()) &&
         PyUnicode_CompareWithASCIIString(dtype_kind.ptr(), kind) == 0;
}

// A numpy array of truth values (np.array(True), what a comparison of numpy
// arrays gives), whose float() is 1.0 or 0.0.
inline bool IsTruthArray(pybind11::handle value) { return IsNumpyArrayOf(value, "b"); }

// A complex number: Python's, numpy's (whose float() drops the imaginary
// part with a warning only), or a numpy array of them. Never a float.
inline bool IsComplexNumber(pybind11::handle value) {
  PyObject* object = value.ptr();
  if (PyFloat_Check(object) || PyLong_Check(object)) return false;
  if (PyComplex_Check(object)) return true;
  for (const PyTypeObject* type = Py_TYPE(object); type != nullptr; type = type->tp_base) {
    if (std::strcmp(type->tp_name, "numpy.complexfloating") == 0) return true;
  }
  return IsNumpyArrayOf(value, "c");
}

// What no float argument takes though float() reads it: a truth value or an
// array of them (True as 1.0), a complex number (of which float() may keep
// the real part).
inline bool IsNoFloat(pybind11::handle value) {
  return IsTruthValue(value) || IsTruthArray(value) || IsComplexNumber(value);
}

// The number every float argument reads from `value`: a float's own value
// (a subclass's too, as arithmetic reads it, whatever its __float__ says),
// else what float() gives. Nothing, with Python's error set, when float()
// fails.
inline std::optional<double> FloatValue(pybind11::handle value) {
  if (PyFloat_Check(value.ptr())) return PyFloat_AS_DOUBLE(value.ptr());
  PyObject* converted = PyNumber_Float(value.ptr());
  if (converted == nullptr) return std::nullopt;
  const double number = PyFloat_AS_DOUBLE(converted);
  Py_DECREF(converted);
  return number;
}

// The TypeError "<subject> 无法转换为 <kind>: <its error>." for a number of
// the script's own whose conversion failed (an __index__ or __float__ that
// raises or gives another type), with that error set. A KeyboardInterrupt
// or another BaseException stays itself.
[[noreturn]] inline void ThrowNotConverted(const std::string& subject, const char* kind) {
  pybind11::error_already_set failure;
  if (IsStopRequest(failure)) throw failure;
  throw pybind11::type_error(subject + " 无法转换为 " + kind + ": " + ShownError(failure) + ".");
}

// A whole number of an integer type (int, numpy's integers): what an int
// argument takes. A truth value, a float, a Decimal or a Fraction is none,
// nor a numpy array other than a 0-d one of integers (all have __index__,
// whose refusal would name no argument).
inline bool IsWholeNumber(pybind11::handle value) {
  if (!PyIndex_Check(value.ptr()) || PyBool_Check(value.ptr())) return false;
  if (!IsNumpyArray(value)) return true;
  PyObject* index = PyNumber_Index(value.ptr());
  if (index == nullptr) {
    PyErr_Clear();
    return false;
  }
  Py_DECREF(index);
  return true;
}

// The int of a whole number (IsWholeNumber), or the TypeError of
// ThrowNotConverted naming `subject` when its own __index__ fails.
inline pybind11::int_ IndexOf(pybind11::handle value, const std::string& subject) {
  PyObject* index = PyNumber_Index(value.ptr());
  if (index == nullptr) ThrowNotConverted(subject, "int");
  return pybind11::reinterpret_steal<pybind11::int_>(index);
}

// "<subject> 不是有效的文本: 第 <n> 个字符 <c> 无法编码为 UTF-8." for a str holding a
// lone surrogate (U+D800 to U+DFFF, shown escaped as Python shows it), the only
// characters UTF-8 cannot encode.
inline std::string InvalidTextMessage(const std::string& subject, pybind11::handle text) {
  const Py_ssize_t length = PyUnicode_GET_LENGTH(text.ptr());
  Py_ssize_t at = 0;
  Py_UCS4 c = 0;
  for (; at < length; ++at) {
    c = PyUnicode_READ_CHAR(text.ptr(), at);
    if (c >= 0xD800 && c <= 0xDFFF) break;
  }
  char shown[16];
  std::snprintf(shown, sizeof shown, "'\\u%04x'", static_cast<unsigned>(c));
  return subject + " 不是有效的文本: 第 " + std::to_string(at + 1) + " 个字符 " + shown +
         " 无法编码为 UTF-8.";
}

// "<subject> 不是有效的文本: 第 <n> 个字符是 NUL." A name, key or path passed on
// as C++ text would end there.
inline std::optional<std::string> NulRefusal(const std::string& subject, const char* data,
                                             std::size_t size) {
  const void* nul = std::memchr(data, '\0', size);
  if (nul == nullptr) return std::nullopt;
  // Counted in characters, as Python counts them: UTF-8 continuation bytes are no characters.
  std::size_t at = 1;
  for (const char* c = data; c != nul; ++c) at += (static_cast<unsigned char>(*c) & 0xC0) != 0x80;
  return subject + " 不是有效的文本: 第 " + std::to_string(at) + " 个字符是 NUL.";
}

// The TypeError "参数 <argument> 不是有效的文本: 第 <n> 个字符是 NUL." for a
// text that becomes a key or a name, or is sent on.
inline void RefuseNul(const std::string& text, const char* argument) {
  if (auto refusal = NulRefusal(std::string("参数 ") + argument, text.data(), text.size())) {
    throw pybind11::type_error(*refusal);
  }
}

// Why bytes or a bytearray, which pybind11 takes as text too, can be no text:
// "<subject> 不是有效的文本: 第 <n> 个字节 0x<hh> 不是有效的 UTF-8." None for
// valid UTF-8 and for any other object.
inline std::optional<std::string> BytesRefusal(const std::string& subject, pybind11::handle value) {
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_Check(value.ptr())) {
    PyBytes_AsStringAndSize(value.ptr(), &data, &size);
  } else if (PyByteArray_Check(value.ptr())) {
    data = PyByteArray_AS_STRING(value.ptr());
    size = PyByteArray_GET_SIZE(value.ptr());
  } else {
    return std::nullopt;
  }
  if (PyObject* decoded = PyUnicode_DecodeUTF8(data, size, "strict")) {
    Py_DECREF(decoded);
    return std::nullopt;
  }
  PyObject *type = nullptr, *error = nullptr, *trace = nullptr;
  PyErr_Fetch(&type, &error, &trace);
  PyErr_NormalizeException(&type, &error, &trace);
  Py_ssize_t at = 0;
  if (error == nullptr || PyUnicodeDecodeError_GetStart(error, &at) != 0) PyErr_Clear();
  Py_XDECREF(type);
  Py_XDECREF(error);
  Py_XDECREF(trace);
  char shown[8];
  std::snprintf(shown, sizeof shown, "0x%02x", static_cast<unsigned char>(data[at]));
  return subject + " 不是有效的文本: 第 " + std::to_string(at + 1) + " 个字节 " + shown +
         " 不是有效的 UTF-8.";
}

// Why a str, bytes or bytearray can be no text: a character UTF-8 cannot
// encode, bytes that are no UTF-8. None otherwise.
inline std::optional<std::string> TextRefusal(const std::string& subject, pybind11::handle value) {
  if (!PyUnicode_Check(value.ptr())) return BytesRefusal(subject, value);
  if (PyUnicode_AsUTF8AndSize(value.ptr(), nullptr) != nullptr) return std::nullopt;
  PyErr_Clear();
  return InvalidTextMessage(subject, value);
}

// The UTF-8 text of the str `text` that a name, key or path is read from, or
// the TypeError above; a NUL is refused too.
inline std::string Utf8Of(pybind11::handle text, const std::string& subject) {
  if (!PyUnicode_Check(text.ptr())) throw pybind11::type_error(subject + " 的类型必须为 str.");
  if (auto refusal = TextRefusal(subject, text)) throw pybind11::type_error(*refusal);
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
  if (auto refusal = NulRefusal(subject, data, static_cast<std::size_t>(size))) {
    throw pybind11::type_error(*refusal);
  }
  return std::string(data, static_cast<std::size_t>(size));
}

// The range of the library's clock (int64 nanoseconds since 1970) in whole
// local days, as a refusal shows it.
inline constexpr const char* kInstantRange = "1677-09-22 到 2262-04-11";

// Why a date argument can be no instant of the library's clock: NaT, a time
// of day without a date, or a date past that clock's range (which the
// nanoseconds would wrap around). Read as pybind11's caster reads it: the
// fields, tzinfo ignored, through mktime in the machine's own zone. None for
// a date that fits and for anything that is no date at all.
inline std::optional<std::string> InstantRefusal(pybind11::handle value) {
  if (PyDateTimeAPI == nullptr) {
    PyDateTime_IMPORT;
    if (PyDateTimeAPI == nullptr) throw pybind11::error_already_set();
  }
  PyObject* object = value.ptr();
  const std::string range = std::string(", 应为 ") + kInstantRange + " 之间的日期或时间.";
  const std::string_view type = Py_TYPE(object)->tp_name;
  if (type.size() >= 7 && type.substr(type.size() - 7) == "NaTType") return " 为 NaT" + range;
  if (PyTime_Check(object)) {
    return " 为一天中的时刻 " + pybind11::str(value).cast<std::string>() + ", 没有日期" + range;
  }
  if (!PyDate_Check(object)) return std::nullopt;
  std::tm fields{};
  fields.tm_year = PyDateTime_GET_YEAR(object) - 1900;
  fields.tm_mon = PyDateTime_GET_MONTH(object) - 1;
  fields.tm_mday = PyDateTime_GET_DAY(object);
  std::int64_t micros = 0;
  if (PyDateTime_Check(object)) {
    fields.tm_hour = PyDateTime_DATE_GET_HOUR(object);
    fields.tm_min = PyDateTime_DATE_GET_MINUTE(object);
    fields.tm_sec = PyDateTime_DATE_GET_SECOND(object);
    micros = PyDateTime_DATE_GET_MICROSECOND(object);
  }
  fields.tm_isdst = -1;
  const std::int64_t seconds = std::mktime(&fields);
  std::int64_t nanos = 0;
  if (!__builtin_mul_overflow(seconds, std::int64_t{1'000'000'000}, &nanos) &&
      !__builtin_add_overflow(nanos, micros * 1000, &nanos)) {
    return std::nullopt;
  }
  return " 为 " + pybind11::str(value).cast<std::string>() + ", 超出可表示的范围" + range;
}

// A backtest bound: an instant (read as InstantRefusal reads it), and the
// date of a date, told by its type whatever the machine's zone.
struct DateOrInstant {
  std::chrono::system_clock::time_point instant;
  std::optional<std::array<int, 3>> date;  // year, month, day
  std::string written;                     // a datetime's clock time as written
};

// The year, month and day of a date that is no datetime.
inline std::optional<std::array<int, 3>> DateFieldsOf(pybind11::handle value) {
  if (PyDateTimeAPI == nullptr) {
    PyDateTime_IMPORT;
    if (PyDateTimeAPI == nullptr) throw pybind11::error_already_set();
  }
  PyObject* object = value.ptr();
  if (!PyDate_Check(object) || PyDateTime_Check(object)) return std::nullopt;
  return std::array<int, 3>{PyDateTime_GET_YEAR(object), PyDateTime_GET_MONTH(object),
                            PyDateTime_GET_DAY(object)};
}

// A datetime's clock time as written, "YYYY-MM-DD HH:MM:SS.ffffff" (tzinfo
// ignored), whatever instant the machine's zone reads it as; empty for
// anything else.
inline std::string WrittenDateTime(pybind11::handle value) {
  if (PyDateTimeAPI == nullptr) {
    PyDateTime_IMPORT;
    if (PyDateTimeAPI == nullptr) throw pybind11::error_already_set();
  }
  PyObject* object = value.ptr();
  if (!PyDateTime_Check(object)) return "";
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06d",
                PyDateTime_GET_YEAR(object), PyDateTime_GET_MONTH(object),
                PyDateTime_GET_DAY(object), PyDateTime_DATE_GET_HOUR(object),
                PyDateTime_DATE_GET_MINUTE(object), PyDateTime_DATE_GET_SECOND(object),
                PyDateTime_DATE_GET_MICROSECOND(object));
  return text;
}

// value.cast<T>(), with that TypeError instead of pybind11's cast error, and
// the values Checked refuses (below) refused as it refuses them.
template <class T>
T CastArgument(pybind11::handle value, const char* argument, const char* expected) {
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    if (!IsWholeNumber(value)) ThrowArgumentType(argument, expected, value);
    // Its __index__ once: the int it gives is what is cast.
    const pybind11::int_ number = IndexOf(value, std::string("参数 ") + argument);
    try {
      return number.cast<T>();
    } catch (const pybind11::cast_error&) {
      ThrowArgumentType(argument, expected, value);
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    if (IsNoFloat(value)) ThrowArgumentType(argument, expected, value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (PyUnicode_Check(value.ptr())) return Utf8Of(value, std::string("参数 ") + argument);
    if (auto refusal = BytesRefusal(std::string("参数 ") + argument, value)) {
      throw pybind11::type_error(*refusal);
    }
  }
  try {
    return value.cast<T>();
  } catch (const pybind11::cast_error&) {
    ThrowArgumentType(argument, expected, value);
  }
}

// A key (order id, trade id, symbol) of a name whose next overload takes the
// whole map by trading unit: a number goes on to that overload (whose unit
// refuses all but a whole one), anything else that is not a str is refused
// naming the key.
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
// An int takes whole numbers only (IsWholeNumber), a float no truth value
// (IsNoFloat) and reads it as FloatValue does, a bool only True or False
// (numpy's too), a str only text that UTF-8 can encode.
template <class T>
class Checked {
 public:
  // The value, or the TypeError naming `argument`.
  T Get(const char* argument) const {
    if (value_) return *value_;
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      if (IsWholeNumber(source_)) {
        // An __index__ that raises or gives no int: its error, named.
        const pybind11::int_ number = IndexOf(source_, std::string("参数 ") + argument);
        // An int out of the range: the type is right, the size is not.
        throw pybind11::type_error(std::string("参数 ") + argument + " 的类型必须为 " + Expected() +
                                   ", " + ShownValue(number) + " 超出其范围 (" +
                                   std::to_string(std::numeric_limits<T>::min()) + " 到 " +
                                   std::to_string(std::numeric_limits<T>::max()) + ").");
      }
    }
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, KeyText>) {
      // A text that UTF-8 cannot hold.
      if (auto refusal = TextRefusal(std::string("参数 ") + argument, source_)) {
        throw pybind11::type_error(*refusal);
      }
    }
    if constexpr (std::is_floating_point_v<T>) {
      // A number of the script's own whose float() fails: its error, named,
      // as limit_price names it.
      if (!IsNoFloat(source_) && PyNumber_Check(source_.ptr()) && !FloatValue(source_)) {
        ThrowNotConverted(std::string("参数 ") + argument, "float");
      }
    }
    if constexpr (std::is_same_v<T, std::chrono::system_clock::time_point> ||
                  std::is_same_v<T, DateOrInstant>) {
      if (auto refusal = InstantRefusal(source_)) {
        throw pybind11::type_error(std::string("参数 ") + argument + *refusal);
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
      static_assert(std::is_same_v<T, std::chrono::system_clock::time_point> ||
                    std::is_same_v<T, DateOrInstant>);
      return "datetime.date 或 datetime.datetime";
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
  static bool LeavesToNext(handle src) { return PyNumber_Check(src.ptr()) != 0; }
};
template <>
struct CheckedSource<lumora2::DateOrInstant> {
  using type = std::chrono::system_clock::time_point;
  static lumora2::DateOrInstant Make(type&& loaded) { return {loaded, std::nullopt}; }
  static bool LeavesToNext(handle) { return false; }
};
template <>
struct CheckedSource<lumora2::FieldList> {
  using type = list;
  static lumora2::FieldList Make(list&& loaded) { return {std::move(loaded)}; }
  static bool LeavesToNext(handle) { return false; }
};

// The type help() shows for a Checked<T> argument: "int" and "float", the
// types it takes, not the number protocols pybind11 names (any object is
// loaded and checked); else what pybind11 names for what it loads.
template <class T, class Loaded>
constexpr auto CheckedName() {
  if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    return const_name("int");
  } else if constexpr (std::is_floating_point_v<T>) {
    return const_name("float");
  } else {
    return make_caster<Loaded>::name;
  }
}

template <class T>
struct type_caster<lumora2::Checked<T>> {
  using Source = CheckedSource<T>;
  using Loaded = typename Source::type;
  PYBIND11_TYPE_CASTER(lumora2::Checked<T>, (CheckedName<T, Loaded>()));

  bool load(handle src, bool convert) {
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      // Whole numbers only: pybind11's own caster takes whatever has __int__
      // (Decimal("2.7") as 2 lots) and counts True as 1.
      return (lumora2::IsWholeNumber(src) && LoadWhole(src)) || Refuse(src, convert);
    } else if constexpr (std::is_floating_point_v<T>) {
      // A float (a subclass too) is read by its value and an int (not a
      // subclass, whose __float__ may say otherwise) as float() reads it, at
      // once: none of the refusals below holds for either.
      if (PyFloat_Check(src.ptr())) {
        value.Set(static_cast<T>(PyFloat_AS_DOUBLE(src.ptr())));
        return true;
      }
      if (PyLong_CheckExact(src.ptr())) {
        const double number = PyLong_AsDouble(src.ptr());
        if (number != -1.0 || PyErr_Occurred() == nullptr) {
          value.Set(static_cast<T>(number));
          return true;
        }
        PyErr_Clear();  // past a float's range: refused below as float() refuses it
      }
      // Nor is a price or a deadline ever a truth value (True as 1.0), nor a
      // complex number; and every float argument reads a number alike.
      if (lumora2::IsNoFloat(src) || PyUnicode_Check(src.ptr()) || PyBytes_Check(src.ptr()) ||
          PyByteArray_Check(src.ptr()) || !PyNumber_Check(src.ptr())) {
        return Refuse(src, convert);
      }
      // Without conversions an int too, as pybind11's own caster takes it:
      // refused here, it would make every overloaded call with one
      // (wait_update is registered twice) try each overload again with
      // conversions.
      if (!convert && !PyLong_Check(src.ptr())) return false;
      const std::optional<double> number = lumora2::FloatValue(src);
      if (!number) {
        PyErr_Clear();
        return Refuse(src, convert);
      }
      value.Set(static_cast<T>(*number));
      return true;
    } else if constexpr (std::is_same_v<T, bool>) {
      // A flag is never read by the truth of another value (None, 0.5, an
      // array): True and False only, numpy's too, as without conversions.
      make_caster<bool> inner;
      if (inner.load(src, /*convert=*/false)) {
        value.Set(cast_op<bool>(std::move(inner)));
        return true;
      }
      return Refuse(src, convert);
    } else {
      // Nor a text one that UTF-8 cannot hold.
      if constexpr (std::is_same_v<Loaded, std::string>) {
        if (lumora2::TextRefusal("", src)) return Refuse(src, convert);
      }
      // Nor an instant one the clock cannot hold.
      if constexpr (std::is_same_v<T, std::chrono::system_clock::time_point> ||
                    std::is_same_v<T, lumora2::DateOrInstant>) {
        if (lumora2::InstantRefusal(src)) return Refuse(src, convert);
      }
      make_caster<Loaded> inner;
      if (inner.load(src, convert)) {
        T loaded = Source::Make(cast_op<Loaded&&>(std::move(inner)));
        if constexpr (std::is_same_v<T, lumora2::DateOrInstant>) {
          loaded.date = lumora2::DateFieldsOf(src);
          loaded.written = lumora2::WrittenDateTime(src);
        }
        value.Set(std::move(loaded));
        return true;
      }
      return !Source::LeavesToNext(src) && Refuse(src, convert);
    }
  }

  // Without conversions another overload may still fit; with them, the body
  // names the argument.
  bool Refuse(handle src, bool convert) {
    if (!convert) return false;
    value.SetRefused(src);
    return true;
  }

  // The value of a whole number when T holds it (else the body names its range).
  bool LoadWhole(handle src) {
    const object number = reinterpret_steal<object>(PyNumber_Index(src.ptr()));
    int overflow = 0;
    const long long read = number ? PyLong_AsLongLongAndOverflow(number.ptr(), &overflow) : -1;
    if (PyErr_Occurred() != nullptr) PyErr_Clear();
    if (!number || overflow != 0 || read < std::numeric_limits<T>::min() ||
        read > std::numeric_limits<T>::max()) {
      return false;
    }
    value.Set(static_cast<T>(read));
    return true;
  }

  static handle cast(const lumora2::Checked<T>&, return_value_policy, handle) {
    return none().release();  // never returned to Python
  }
};

}  // namespace pybind11::detail
