#pragma once

// The K-line and tick windows behind get_kline_serial and get_tick_serial,
// with the Python list of their column names (the same list for every frame
// of a serial) and, for K-lines, what the change test reads.

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "api/serial_window.h"
#include "corvlib/serial_store.h"

namespace lumora2 {

struct KlineLayout {
  static constexpr std::size_t kColumns = 10;
  std::int32_t duration_seconds = 0;
  void Write(double* out, std::int32_t id, const corvlib::md::KlineRow* row) const;
};

struct TickLayout {
  static constexpr std::size_t kColumns = 30;
  void Write(double* out, std::int32_t id, const corvlib::md::TickRow* row) const;
};

// A Python list of the names, built with the Python lock held; the column
// names of each kind.
pybind11::list MakeColumnList(const char* const* names, std::size_t count);
extern const char* const kKlineColumns[KlineLayout::kColumns];
extern const char* const kTickColumns[TickLayout::kColumns];

struct ColumnState {
  double value = 0.0;
  bool changed = false;
};

// Hidden like the pybind11 object it holds.
class __attribute__((visibility("hidden"))) KlineWrapper {
 public:
  // `columns` may stay empty where no frame is made (C++ tests).
  KlineWrapper(std::int32_t duration_seconds, std::int32_t data_length,
               pybind11::object columns = {});
  KlineWrapper(const KlineWrapper&) = delete;
  KlineWrapper& operator=(const KlineWrapper&) = delete;

  std::int32_t duration_seconds() const { return window_.layout().duration_seconds; }
  std::int32_t data_length() const { return window_.data_length(); }
  std::int32_t last_id() const { return window_.last_id(); }
  bool new_bar() const { return new_bar_; }
  // "datetime", "open", ..., "duration": the newest row's values and whether
  // the last update changed them.
  const std::map<std::string, ColumnState>& column_state() const { return column_state_; }
  const pybind11::object& columns() const { return columns_; }
  SerialWindow<corvlib::md::KlineRow, KlineLayout>& window() { return window_; }

  // Unattached: nothing changes. Else the window ends at the newest bar.
  void Update();

 private:
  SerialWindow<corvlib::md::KlineRow, KlineLayout> window_;
  bool new_bar_ = false;
  std::map<std::string, ColumnState> column_state_;
  static constexpr std::size_t kVolumeColumn = 6;
  std::array<std::pair<ColumnState*, std::size_t>, 6> near_columns_;
  ColumnState* volume_;
  ColumnState* duration_;
  pybind11::object columns_;
};

class __attribute__((visibility("hidden"))) TickWrapper {
 public:
  explicit TickWrapper(std::int32_t data_length, pybind11::object columns = {});

  std::int32_t data_length() const { return window_.data_length(); }
  std::int32_t last_id() const { return window_.last_id(); }
  const pybind11::object& columns() const { return columns_; }
  SerialWindow<corvlib::md::TickRow, TickLayout>& window() { return window_; }

  // Unattached: nothing changes. The window moves when a tick arrived;
  // before the first tick nothing is written.
  void Update();

 private:
  SerialWindow<corvlib::md::TickRow, TickLayout> window_;
  pybind11::object columns_;
};

}  // namespace lumora2
