#include "objects/quote/quote_getters.h"

#include <stdexcept>
#include <utility>

#include "base/china_time.h"
#include "corvlib/record_enums.h"
#include "objects/data_defaults.h"
#include "objects/dict_text_writer.h"
#include "objects/enum_texts.h"
#include "objects/snapshot.h"

namespace py = pybind11;

namespace lumora2 {

using corvlib::md::Instrument;

namespace {

// The underlying instrument's node that a record links to; empty when none.
QuoteNode UnderlyingNodeOf(const Instrument& record) { return record.underlying; }

std::string SymbolOf(const std::shared_ptr<Instrument>& record) {
  return record ? record->symbol : std::string();
}

double EpochSeconds(std::int64_t epoch_nano) { return static_cast<double>(epoch_nano) / 1e9; }

// A period text as a Python str. Bytes that are not UTF-8 fail as a string
// allocation, with the binding layer's classic message.
py::str PeriodText(const std::string& text) {
  PyObject* made = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr);
  if (made == nullptr) {
    PyErr_Clear();
    throw std::runtime_error("Could not allocate string object!");
  }
  return py::reinterpret_steal<py::str>(made);
}

// One period list as [[start, end], ...]; texts past the second are ignored
// and a missing start or end reads "" (never a read past the period's end).
py::list PeriodList(const corvlib::md::TradingPeriods& periods) {
  static const std::string kNone;
  py::list out;
  for (const auto& period : periods) {
    py::list pair;
    for (std::size_t i = 0; i < 2; ++i)
      pair.append(PeriodText(i < period.size() ? period[i] : kNone));
    out.append(std::move(pair));
  }
  return out;
}

}  // namespace

namespace quote_fields {

std::string UnderlyingSymbol(const QuoteNode& node) {
  const auto record = CurrentOf(node);
  if (!record) return {};
  return SymbolOf(CurrentOf(UnderlyingNodeOf(*record)));
}

std::string GetUnderlyingSymbol(const QuoteNode& node, bool previous) {
  const auto record = TwinOf(node, previous);
  if (!record) return {};
  return SymbolOf(LatestOf(UnderlyingNodeOf(*record)));
}

double ExpireDatetime(const QuoteNode& node) {
  const auto record = CurrentOf(node);
  return record ? EpochSeconds(record->expire_datetime) : 0.0;
}

double LastExerciseDatetime(const QuoteNode& node) {
  const auto record = CurrentOf(node);
  return record ? EpochSeconds(record->last_exercise_datetime) : kMissingNumber;
}

py::dict TradingTime(const QuoteNode& node) {
  py::dict out;
  const auto record = CurrentOf(node);
  if (!record) return out;
  const auto day = record->trading_time_day;
  const auto night = record->trading_time_night;
  out["day"] = PeriodList(day);
  out["night"] = PeriodList(night);
  return out;
}

std::string Datetime(const QuoteNode& node) {
  const auto record = LatestOf(node);
  return china_time::DateTimeText(record ? record->datetime : 0);
}

std::string GetDatetime(const QuoteNode& node, bool previous) {
  const auto record = TwinOf(node, previous);
  return china_time::DateTimeText(record ? record->datetime : 0);
}

std::string InsClass(const QuoteNode& node) {
  const auto record = CurrentOf(node);
  return record ? ProductClassToString(record->ins_class) : std::string();
}

std::string OptionClass(const QuoteNode& node) {
  const auto record = CurrentOf(node);
  return record && record->option_class == corvlib::md::kPut ? "PUT" : "CALL";
}

std::string ExerciseType(const QuoteNode& node) {
  const auto record = CurrentOf(node);
  return record && record->exercise_type == corvlib::md::kEuropean ? "E" : "A";
}

}  // namespace quote_fields

// Its own keys in its own order (instrument_id second, the name last), not
// the table's, so it lists them itself.
std::string FormatQuote(QuoteNode node) {
  // One snapshot for the whole text, so its fields agree with each other.
  const auto latest = LatestOf(node);
  const Instrument empty_marker{};
  const bool present = static_cast<bool>(latest);
  const Instrument& r = present ? *latest : empty_marker;
  const auto text = [&](const std::string& value) -> std::string_view {
    return present ? std::string_view(value) : std::string_view();
  };
  const auto number = [&](double value) { return present ? value : kMissingNumber; };
  // Counts go through double, so a missing volume reads nan like a price.
  const auto count = [&](std::int32_t value) {
    return present ? static_cast<double>(value) : kMissingNumber;
  };
  DictTextWriter w(DictTextWriter::Notation::kGeneral);
  w.Begin();
  w.AddText("exchange_id", text(r.exchange_id));
  w.AddText("instrument_id", text(r.instrument_id));
  w.AddNumber("last_price", number(r.last_price));
  static constexpr const char* kAskPrice[] = {"ask_price1", "ask_price2", "ask_price3",
                                              "ask_price4", "ask_price5"};
  static constexpr const char* kAskVolume[] = {"ask_volume1", "ask_volume2", "ask_volume3",
                                               "ask_volume4", "ask_volume5"};
  static constexpr const char* kBidPrice[] = {"bid_price1", "bid_price2", "bid_price3",
                                              "bid_price4", "bid_price5"};
  static constexpr const char* kBidVolume[] = {"bid_volume1", "bid_volume2", "bid_volume3",
                                               "bid_volume4", "bid_volume5"};
  for (int i = 0; i < 5; ++i) w.AddNumber(kAskPrice[i], number(r.ask_price[i]));
  for (int i = 0; i < 5; ++i) w.AddNumber(kAskVolume[i], count(r.ask_volume[i]));
  for (int i = 0; i < 5; ++i) w.AddNumber(kBidPrice[i], number(r.bid_price[i]));
  for (int i = 0; i < 5; ++i) w.AddNumber(kBidVolume[i], count(r.bid_volume[i]));
  w.AddNumber("highest", number(r.highest));
  w.AddNumber("lowest", number(r.lowest));
  w.AddNumber("open", number(r.open));
  w.AddNumber("close", number(r.close));
  w.AddNumber("average", number(r.average));
  w.AddNumber("volume", count(r.volume));
  w.AddNumber("amount", number(r.amount));
  w.AddNumber("open_interest", count(r.open_interest));
  w.AddNumber("settlement", number(r.settlement));
  w.AddNumber("upper_limit", number(r.upper_limit));
  w.AddNumber("lower_limit", number(r.lower_limit));
  w.AddText("instrument_name", text(r.instrument_name));
  return w.Finish();
}

}  // namespace lumora2
