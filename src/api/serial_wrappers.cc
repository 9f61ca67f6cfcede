/*
 * Fills and steps the K-line and tick windows that the Python serials view. KlineLayout and
 * TickLayout each write one row of doubles from a library record, or NaN in its data columns when
 * the record is absent, and SerialWindow calls them for each row it rewrites. KlineWrapper::Update
 * moves its window to end at the serial's newest bar, then compares the newest row with the values
 * kept from the last update, so that column_state tells which columns moved. TickWrapper::Update
 * only moves or refreshes its window. MakeColumnList turns one of the name tables into the Python
 * list that a serial's frames share.
 */
#include "api/serial_wrappers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace py = pybind11;

namespace lumora2 {
namespace {

// pandas' mark for a missing value: a mean or a comparison over rows before
// the serial's history must not take them for prices of 0.
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// The order is the one KlineLayout::Write fills: index 6 is volume, which kVolumeColumn names, and
// index 9 is the duration.
const char* const kKlineColumns[KlineLayout::kColumns] = {
    "id", "datetime", "open", "high", "low", "close", "volume", "open_oi", "close_oi", "duration"};

// The order matches TickLayout::Write: each level takes a price then a volume, asks from index 7
// and bids from 17, so level 2's bid price lands at 17 + 2 * 1 = 19, which is "bid_price2".
const char* const kTickColumns[TickLayout::kColumns] = {
    "id",          "datetime",   "trading_day", "last_price", "average",     "highest",
    "lowest",      "ask_price1", "ask_volume1", "ask_price2", "ask_volume2", "ask_price3",
    "ask_volume3", "ask_price4", "ask_volume4", "ask_price5", "ask_volume5", "bid_price1",
    "bid_volume1", "bid_price2", "bid_volume2", "bid_price3", "bid_volume3", "bid_price4",
    "bid_volume4", "bid_price5", "bid_volume5", "volume",     "amount",      "open_interest"};

py::list MakeColumnList(const char* const* names, std::size_t count) {
  // pybind11 raises "Could not allocate list object!" / "... string object!".
  py::list list(count);
  for (std::size_t i = 0; i < count; ++i) list[i] = py::str(names[i]);
  return list;
}

// Column 0 takes the id even for an absent row, and the duration is written in both branches, so
// neither column is ever NaN.
void KlineLayout::Write(double* out, std::int32_t id, const corvlib::md::KlineRow* row) const {
  out[0] = id;
  if (row != nullptr) {
    out[1] = static_cast<double>(row->datetime);
    out[2] = row->open;
    out[3] = row->high;
    out[4] = row->low;
    out[5] = row->close;
    out[6] = static_cast<double>(row->volume);
    out[7] = row->open_oi;
    out[8] = row->close_oi;
  } else {
    // The range stops at out + 9, so only columns 1 to 8 become NaN and the duration written below
    // survives.
    std::fill(out + 1, out + 9, kMissing);
  }
  out[9] = duration_seconds;
}

void TickLayout::Write(double* out, std::int32_t id, const corvlib::md::TickRow* row) const {
  out[0] = id;
  if (row == nullptr) {
    std::fill(out + 1, out + kColumns, kMissing);
    return;
  }
  out[1] = static_cast<double>(row->datetime);
  out[2] = row->trading_day;
  out[3] = row->last_price;
  out[4] = row->average;
  out[5] = row->highest;
  out[6] = row->lowest;
  // Asks fill columns 7 to 16 and bids 17 to 26, as one price-then-volume pair per level.
  for (int level = 0; level < 5; ++level) {
    out[7 + 2 * level] = row->ask_price[level];
    out[8 + 2 * level] = row->ask_volume[level];
    out[17 + 2 * level] = row->bid_price[level];
    out[18 + 2 * level] = row->bid_volume[level];
  }
  out[27] = static_cast<double>(row->volume);
  out[28] = row->amount;
  out[29] = static_cast<double>(row->open_interest);
}

KlineWrapper::KlineWrapper(std::int32_t duration_seconds, std::int32_t data_length,
                           py::object columns)
    : window_(data_length, KlineLayout{duration_seconds}), columns_(std::move(columns)) {
  // Every entry is made here, before any pointer into the map is taken, and the names are the keys
  // column_state() exposes.
  for (const char* name :
       {"datetime", "open", "high", "low", "close", "volume", "open_oi", "close_oi", "duration"}) {
    column_state_[name] = ColumnState{};
  }
  // Map nodes never move: the step reaches its entries without lookups.
  near_columns_ = {{{&column_state_["open"], 2},
                    {&column_state_["high"], 3},
                    {&column_state_["low"], 4},
                    {&column_state_["close"], 5},
                    {&column_state_["open_oi"], 7},
                    {&column_state_["close_oi"], 8}}};
  volume_ = &column_state_["volume"];
  duration_ = &column_state_["duration"];
}

void KlineWrapper::Update() {
  const auto& serial = window_.serial();
  if (!serial) return;
  // Flags are cleared only when a serial is attached, so a column that no test below sets reports
  // no change.
  for (auto& [name, state] : column_state_) state.changed = false;
  const std::int32_t newest = serial->NewestId();
  // This compares against the window's last id before Refresh moves it: last id 99 and newest 100
  // give true, a step inside bar 100 gives false.
  new_bar_ = newest != window_.last_id();
  // The window always ends at the newest id: with data_length 200 and newest 100 it asks for ids
  // -99 to 100.
  window_.Refresh(newest - window_.data_length() + 1, newest);

  const double* last = window_.row(window_.data_length() - 1);
  // Prices and open interest move by at least 1e-6 to count (NaN counts).
  for (const auto& [state, column] : near_columns_) {
    // Written as a negated less-than so that NaN on either side counts as a change; 3000.0 to
    // 3000.0000005 is no change, 3000.0 to 3000.00001 is one.
    state->changed = !(std::fabs(last[column] - state->value) < 0.000001);
    state->value = last[column];
  }
  // Volume is compared exactly, so any difference counts, and an absent row, whose NaN never
  // equals itself, reports a change at each update.
  volume_->changed = last[kVolumeColumn] != volume_->value;
  volume_->value = last[kVolumeColumn];
  *duration_ = ColumnState{static_cast<double>(duration_seconds()), false};
}

TickWrapper::TickWrapper(std::int32_t data_length, py::object columns)
    : window_(data_length, TickLayout{}), columns_(std::move(columns)) {}

void TickWrapper::Update() {
  const auto& serial = window_.serial();
  if (!serial) return;
  const std::int32_t newest = serial->NewestId();
  if (newest != window_.last_id()) {
    window_.Refresh(newest - window_.data_length() + 1, newest);
  } else {
    // The same ids give Refresh a shift of 0, so it rewrites only the rows changed since the
    // revision it last saw, or every row after an attach or an extension.
    window_.Refresh(window_.first_id(), window_.last_id());
  }
}

}  // namespace lumora2
