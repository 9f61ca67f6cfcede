#pragma once

// The newest `data_length` rows of one library serial, in a row-major buffer
// of doubles that DataFrames view. The buffer is allocated once and never
// moves. Python-free, so that tests and benchmarks drive it directly.
//
// Each refresh leaves the buffer exactly as writing every row of the window
// from the serial would (ids in "id", NaN where the serial has no row), but
// pays only for what moved: a step inside the newest bar rewrites that row, a
// step that adds rows moves the window once and writes the new rows.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "corvlib/serial_store.h"

namespace lumora2 {

// Layout: `kColumns` and `void Write(double* row_out, int32_t id, const Row*
// record) const`, which fills one row (record empty when absent).
template <class Row, class Layout>
class SerialWindow {
 public:
  using Serial = corvlib::md::Serial<Row>;

  SerialWindow(std::int32_t data_length, Layout layout)
      : data_length_(data_length),
        layout_(std::move(layout)),
        buffer_(static_cast<std::size_t>(std::max(data_length, 0)) * Layout::kColumns, 0.0) {
    // Until the first refresh every row is absent (id 0).
    for (std::size_t at = 0; at < buffer_.size(); at += Layout::kColumns) {
      layout_.Write(buffer_.data() + at, 0, nullptr);
    }
  }

  std::int32_t data_length() const { return data_length_; }
  std::int32_t first_id() const { return first_id_; }
  std::int32_t last_id() const { return last_id_; }
  const Layout& layout() const { return layout_; }
  double* data() { return buffer_.data(); }
  const double* data() const { return buffer_.data(); }
  const double* row(std::int32_t position) const {
    return buffer_.data() + static_cast<std::size_t>(position) * Layout::kColumns;
  }

  const std::shared_ptr<Serial>& serial() const { return serial_; }
  // The serial's revision the buffer was last brought to: with the serial
  // and the last id, it tells whether the buffer changed.
  std::int64_t seen_revision() const { return seen_revision_; }
  // Another serial (or none) starts the next refresh from scratch.
  void Attach(std::shared_ptr<Serial> serial) {
    if (serial != serial_) written_ = false;
    serial_ = std::move(serial);
  }

  // Brings the buffer to the window [first_id, last_id] (may be empty, as
  // before a tick serial's first row).
  void Refresh(std::int32_t first_id, std::int32_t last_id) {
    const std::int64_t rows = static_cast<std::int64_t>(last_id) - first_id + 1;
    const std::int64_t shift = static_cast<std::int64_t>(last_id) - last_id_;
    const bool same_size = rows == static_cast<std::int64_t>(last_id_) - first_id_ + 1;
    // Older rows put in front of the serial may fill rows written as absent.
    const bool extended = serial_->extensions() != seen_extensions_;
    if (!written_ || extended || !same_size || shift < 0 || shift >= rows) {
      first_id_ = first_id;
      last_id_ = last_id;
      WriteRows(first_id, last_id);
    } else {
      if (shift > 0) {
        const std::size_t width = Layout::kColumns;
        std::memmove(buffer_.data(), buffer_.data() + shift * width,
                     static_cast<std::size_t>(rows - shift) * width * sizeof(double));
      }
      first_id_ = first_id;
      last_id_ = last_id;
      // Rows the serial has dropped since, then the rows written since.
      WriteRows(std::max(first_id, zero_below_), std::min(serial_->OldestId() - 1, last_id));
      const std::int32_t changed = serial_->FirstChangedAfter(seen_revision_);
      WriteRows(
          std::max(first_id, std::min(changed, last_id - static_cast<std::int32_t>(shift) + 1)),
          last_id);
    }
    written_ = true;
    seen_revision_ = serial_->revision();
    seen_extensions_ = serial_->extensions();
    zero_below_ = serial_->OldestId();
  }

 private:
  void WriteRows(std::int32_t from, std::int32_t to) {
    for (std::int64_t id = from; id <= to; ++id) {
      const std::int32_t row_id = static_cast<std::int32_t>(id);
      double* out = buffer_.data() + static_cast<std::size_t>(id - first_id_) * Layout::kColumns;
      layout_.Write(out, row_id, serial_->FindRow(row_id));
    }
  }

  std::int32_t data_length_;
  std::int32_t last_id_ = -1;
  std::int32_t first_id_ = 0;
  Layout layout_;
  std::vector<double> buffer_;
  std::shared_ptr<Serial> serial_;
  // The buffer holds the window as of seen_revision_, with every id below
  // zero_below_ written as absent.
  bool written_ = false;
  std::int64_t seen_revision_ = 0;
  std::int64_t seen_extensions_ = 0;
  std::int32_t zero_below_ = 0;
};

}  // namespace lumora2
