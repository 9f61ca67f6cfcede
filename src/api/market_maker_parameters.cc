/*
 * Turns the keyword arguments of set_market_maker into checked values and later writes them onto a
 * market-maker strategy. The constructor first refuses any unknown name. It then walks the key
 * table in its order, reads each given key with the reader its kind selects, and keeps the result
 * in values_ as a name and variant pair. A required key may be absent only when `configured` is
 * true. ApplyTo replays values_ onto the strategy by matching names as text; since every check
 * runs in the constructor, a refused call throws before any strategy field can be written.
 */
#include "api/market_maker_parameters.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

#include "base/error.h"
#include "base/symbol_texts.h"
#include "pyglue/argument_types.h"
#include "pyglue/shown_value.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

using corvlib::extension::MarketMakerStrategy;

// Each kind selects the reader the constructor calls; for the three int kinds it also sets the
// lower bound that ReadInt checks.
enum class Kind {
  kPositiveInt,
  kNonNegativeInt,
  kAnyInt,
  kBool,
  kNonNegativeNumber,
  kText,
  kTimeRange
};

// One row of the key table: the keyword as Python passes it, how its value is read, and whether a
// first call must give it.
struct Key {
  const char* name;
  Kind kind;
  bool required;
};

// In the order in which they are written.
constexpr Key kKeys[] = {
    {"quote_spread", Kind::kPositiveInt, true},
    {"quote_volume", Kind::kPositiveInt, true},
    {"quote_spread_2", Kind::kNonNegativeInt, false},
    {"quote_volume_2", Kind::kNonNegativeInt, false},
    {"min_position_volume", Kind::kNonNegativeInt, false},
    {"bid_min_volume", Kind::kNonNegativeInt, false},
    {"ask_min_volume", Kind::kNonNegativeInt, false},
    {"use_quote_command", Kind::kBool, false},
    {"spread_limit", Kind::kNonNegativeInt, false},
    {"price_limit", Kind::kNonNegativeInt, false},
    {"time_range", Kind::kTimeRange, true},
    {"net_position_limit", Kind::kNonNegativeInt, false},
    {"close_profit_limit", Kind::kNonNegativeNumber, false},
    {"move_speed_limit", Kind::kNonNegativeNumber, false},
    {"pause_seconds_when_trade", Kind::kNonNegativeNumber, false},
    {"run_hedge", Kind::kBool, false},
    {"hedge_instrument_id", Kind::kText, false},
    {"hedge_order_max_price_adjust", Kind::kAnyInt, false},
};

// Night periods past midnight are written past 24 hours; the latest session
// ends well before 30:00:00.
constexpr std::int32_t kLatestTime = 300000;

// Linear search by exact name; nullptr for a name the table lacks, which the constructor turns
// into a TypeError listing every key.
const Key* FindKey(const std::string& name) {
  for (const Key& key : kKeys) {
    if (name == key.name) return &key;
  }
  return nullptr;
}

// The Python type's own name, as the refusal shows it (for a text, "str").
std::string TypeName(py::handle value) { return Py_TYPE(value.ptr())->tp_name; }

// Always throws a TypeError naming the key, the expected type and the type actually passed.
[[noreturn]] void WrongType(const char* key, const char* expected, py::handle value) {
  throw py::type_error(std::string("做市参数 ") + key + " 的类型必须为 " + expected + ", 而不是 " +
                       TypeName(value) + ".");
}

std::int32_t ReadInt(const Key& key, py::handle value) {
  // bool is an int to Python, but True lots or ticks is a slip.
  if (!IsWholeNumber(value)) WrongType(key.name, "int", value);
  const py::int_ number = IndexOf(value, std::string("做市参数 ") + key.name);
  int overflow = 0;
  const long long read = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
  // Bounds by kind: kPositiveInt is 1 to INT32_MAX, kNonNegativeInt is 0 to INT32_MAX, and kAnyInt
  // is the whole int32 range.
  const long long low = key.kind == Kind::kPositiveInt      ? 1
                        : key.kind == Kind::kNonNegativeInt ? 0
                                                            : std::numeric_limits<int32_t>::min();
  const long long high = std::numeric_limits<int32_t>::max();
  // overflow is set when the value does not fit a long long. A value like 2**40 fits but is above
  // `high`, and quote_spread=0 is below `low`; both are refused with the same range text.
  if (overflow != 0 || read < low || read > high) {
    throw ArgumentError(std::string("做市参数 ") + key.name + " 必须是 " + std::to_string(low) +
                        " 到 " + std::to_string(high) + " 之间的整数, 而不是 " + ShownValue(value) +
                        ".");
  }
  // The range check above makes this narrowing lossless.
  return static_cast<std::int32_t>(read);
}

bool ReadBool(const Key& key, py::handle value) {
  // True or False (numpy's too), or the 1 and 0 they stand for: a flag is
  // never read by the truth of another value (None, -1).
  if (IsTruthValue(value)) return PyObject_IsTrue(value.ptr()) == 1;
  if (!IsWholeNumber(value)) WrongType(key.name, "bool", value);
  // Read as the int it stands for: an array compares element by element.
  const auto number = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  // A failed PyNumber_Index leaves a Python error pending; it is cleared so that only the
  // TypeError below is raised.
  if (!number) {
    PyErr_Clear();
    WrongType(key.name, "bool", value);
  }
  int overflow = 0;
  const long read = PyLong_AsLongAndOverflow(number.ptr(), &overflow);
  // For example, 1 reads as True and 0 as False, while 2 or -1 falls through to the ArgumentError.
  if (overflow == 0 && (read == 0 || read == 1)) return read == 1;
  throw ArgumentError(std::string("做市参数 ") + key.name + " 必须为 True 或 False, 而不是 " +
                      py::repr(value).cast<std::string>() + ".");
}

double ReadNumber(const Key& key, py::handle value) {
  // Values IsNoFloat flags and anything that is not a Python number are refused as a wrong type
  // before any conversion is tried.
  if (IsNoFloat(value) || !PyNumber_Check(value.ptr())) WrongType(key.name, "float 或 int", value);
  const std::optional<double> read = FloatValue(value);
  // An empty result means the conversion itself failed; ThrowNotConverted reports it under the
  // key's name.
  if (!read) ThrowNotConverted(std::string("做市参数 ") + key.name, "float");
  const double number = *read;
  // NaN, infinities and negatives are refused, while 0 passes; for example,
  // pause_seconds_when_trade=0.0 is kept.
  if (!std::isfinite(number) || number < 0) {
    throw ArgumentError(std::string("做市参数 ") + key.name + " 必须是不小于 0 的有限数, 而不是 " +
                        ShownValue(value) + ".");
  }
  return number;
}

// Every refusal of time_range begins with the sentence scripts have always
// seen, then says what it must be and shows the value.
std::string TimeRangeError(const char* expected, py::handle value) {
  // The full text runs kTimeRangeError, then the stage's expected form, then the shown value.
  return std::string(MarketMakerParameters::kTimeRangeError) + " " + expected + ", 而不是 " +
         ShownValue(value) + ".";
}

// The expected texts name the failing stage: the list, one pair, one time, a pair's order, or an
// empty list.
constexpr const char* kListExpected =
    "time_range 必须是 (开始, 结束) 时间文本对的列表, 如 [('091000', '101000'), "
    "('210000', '263000')]";
constexpr const char* kPairExpected =
    "time_range 的每个时间段必须是 (开始, 结束) 两个时间文本, 如 ('091000', '101000')";
constexpr const char* kTimeExpected =
    "time_range 的时间必须是 HHMMSS 形式的 6 位数字文本, 如 '091000'; 过零点的夜盘写作 "
    "'250000', 最晚为 '300000'";
constexpr const char* kOrderExpected =
    "time_range 的时间段开始时间不能晚于结束时间, 过零点的夜盘写作如 ('210000', '263000')";
constexpr const char* kSomeExpected = "time_range 至少要有一个做市时间段";

// "091000" -> 91000: exactly six digits, minutes and seconds below 60. A
// dropped digit ("21000" for 21:00) would otherwise move the period unseen.
std::int32_t ReadTime(py::handle text) {
  if (!py::isinstance<py::str>(text)) throw py::type_error(TimeRangeError(kTimeExpected, text));
  const std::string time = Utf8Of(text, "做市参数 time_range 的时间");
  // Trace for "091000": six digits, so it reads as 91000; its seconds are 91000 % 100 = 0 and its
  // minutes are 91000 / 100 % 100 = 10, so it passes. "096000" fails on its 60 minutes, and
  // "300001" fails as later than kLatestTime.
  bool valid = time.size() == 6;
  for (char c : time) valid = valid && c >= '0' && c <= '9';
  // stoi runs only after the digit check, so it never sees a sign or a letter.
  const std::int32_t number = valid ? std::stoi(time) : 0;
  valid = valid && number % 100 < 60 && number / 100 % 100 < 60 && number <= kLatestTime;
  if (!valid) throw ArgumentError(TimeRangeError(kTimeExpected, text));
  return number;
}

TimeRange ReadTimeRange(py::handle value) {
  // Only a list (or a subclass) is accepted; a tuple of pairs is refused here.
  if (!py::isinstance<py::list>(value)) throw ArgumentError(TimeRangeError(kListExpected, value));
  TimeRange periods;
  for (py::handle item : value) {
    // Any sequence of two texts; an item that is no sequence is a wrong type.
    py::tuple pair;
    if (py::isinstance<py::tuple>(item)) {
      pair = py::reinterpret_borrow<py::tuple>(item);
    } else {
      // Turns any other sequence, such as a list of two texts, into a new tuple. A TypeError from
      // that conversion becomes the pair refusal, and any other Python error is rethrown
      // unchanged.
      PyObject* converted = PySequence_Tuple(item.ptr());
      if (converted == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
        PyErr_Clear();
        throw py::type_error(TimeRangeError(kPairExpected, item));
      }
      // PySequence_Tuple returns a new reference, so the tuple takes ownership of it.
      pair = py::reinterpret_steal<py::tuple>(converted);
    }
    if (pair.size() != 2) throw ArgumentError(TimeRangeError(kPairExpected, item));
    const std::int32_t start = ReadTime(pair[0]);
    const std::int32_t end = ReadTime(pair[1]);
    // Equal start and end pass; only a start later than its end is refused.
    if (start > end) throw ArgumentError(TimeRangeError(kOrderExpected, pair));
    periods.emplace_back(start, end);
  }
  // An empty list is refused after the loop, since it yields no period.
  if (periods.empty()) throw ArgumentError(TimeRangeError(kSomeExpected, value));
  return periods;
}

// Comma-separated key names in table order, for the unknown-key refusal.
std::string KeyList() {
  std::string names;
  for (const Key& key : kKeys) {
    if (!names.empty()) names += ", ";
    names += key.name;
  }
  return names;
}

// std::get throws std::bad_variant_access unless the stored alternative is T. Each kind stores the
// alternative its reader returns, so every int kind is stored as int32_t.
template <class T>
void Write(T& member, const std::variant<std::int32_t, bool, double, std::string, TimeRange>& v) {
  member = std::get<T>(v);
}

}  // namespace

MarketMakerParameters::MarketMakerParameters(const py::kwargs& kwargs, bool configured) {
  // A misspelt key would otherwise be dropped without a word.
  for (const auto& [name, unused] : kwargs) {
    const std::string text = Utf8Of(name, "做市参数名");
    if (FindKey(text) == nullptr) {
      throw py::type_error("set_market_maker 没有做市参数 " + ShownText(text) +
                           ", 可设置的参数为: " + KeyList() + ".");
    }
  }
  // Walking the table rather than kwargs makes values_ follow table order, whatever order the
  // script wrote the keys in.
  for (const Key& key : kKeys) {
    if (!kwargs.contains(key.name)) {
      if (key.required && !configured) {
        throw py::type_error(std::string("做市参数 ") + key.name +
                             " 为必填项, 首次调用 set_market_maker 时必须设置.");
      }
      continue;
    }
    const py::handle value = kwargs[key.name];
    switch (key.kind) {
      case Kind::kPositiveInt:
      case Kind::kNonNegativeInt:
      case Kind::kAnyInt:
        // All three int kinds share ReadInt and differ only in its lower bound.
        values_.emplace_back(key.name, ReadInt(key, value));
        break;
      case Kind::kBool:
        values_.emplace_back(key.name, ReadBool(key, value));
        break;
      case Kind::kNonNegativeNumber:
        values_.emplace_back(key.name, ReadNumber(key, value));
        break;
      case Kind::kText:
        // A str, or any subclass of it, passes; bytes are refused as a wrong type.
        if (!py::isinstance<py::str>(value)) WrongType(key.name, "str", value);
        values_.emplace_back(key.name, Utf8Of(value, std::string("做市参数 ") + key.name));
        break;
      case Kind::kTimeRange:
        values_.emplace_back(key.name, ReadTimeRange(value));
        break;
    }
  }
}

void MarketMakerParameters::ApplyTo(MarketMakerStrategy& s) const {
  for (const auto& [name, value] : values_) {
    // name is copied into the lambda because a structured binding cannot be captured directly
    // before C++20.
    const auto is = [name = name](const char* key) { return std::strcmp(name, key) == 0; };
    if (is("quote_spread")) Write(s.quote_spread, value);
    if (is("quote_volume")) Write(s.quote_volume, value);
    if (is("quote_spread_2")) Write(s.quote_spread_2, value);
    if (is("quote_volume_2")) Write(s.quote_volume_2, value);
    if (is("min_position_volume")) Write(s.min_position_volume, value);
    if (is("bid_min_volume")) Write(s.bid_min_volume, value);
    if (is("ask_min_volume")) Write(s.ask_min_volume, value);
    if (is("use_quote_command")) Write(s.use_quote_command, value);
    if (is("spread_limit")) Write(s.spread_limit, value);
    if (is("price_limit")) Write(s.price_limit, value);
    if (is("net_position_limit")) Write(s.net_position_limit, value);
    if (is("close_profit_limit")) Write(s.close_profit_limit, value);
    if (is("move_speed_limit")) Write(s.move_speed_limit, value);
    if (is("pause_seconds_when_trade")) Write(s.pause_seconds_when_trade, value);
    if (is("run_hedge")) Write(s.run_hedge, value);
    if (is("hedge_instrument_id")) Write(s.hedge_instrument_id, value);
    if (is("hedge_order_max_price_adjust")) Write(s.hedge_order_max_price_adjust, value);
    if (is("time_range")) {
      // Added to the earlier points; an end equal to a later start gives way to it.
      for (const auto& [start, end] : std::get<TimeRange>(value)) {
        // time_points is keyed by the time of day: a start is marked true and an end false. For
        // [('091000','101000'), ('101000','113000')], 101000 is first set false and then true, so
        // quoting runs from 91000 straight through to 113000.
        s.time_points[start] = true;
        s.time_points[end] = false;
      }
    }
  }
}

}  // namespace lumora2
