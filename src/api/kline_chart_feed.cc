/*
 * Keeps one entry per subscribed K-line serial. Each Rows call rebuilds an entry's cached copy
 * only when its window shows a different serial pointer, revision or last id; otherwise the
 * previous shared copy is handed out again. Entries whose wrapper has expired are skipped but not
 * removed.
 */
#include "api/kline_chart_feed.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace lumora2 {

void KlineChartFeed::Add(std::string symbol, const std::shared_ptr<KlineWrapper>& wrapper) {
  Entry entry;
  entry.symbol = std::move(symbol);
  entry.wrapper = wrapper;
  entries_.push_back(std::move(entry));
}

ChartSerials KlineChartFeed::Rows() {
  ChartSerials rows;
  rows.reserve(entries_.size());
  for (Entry& entry : entries_) {
    const std::shared_ptr<KlineWrapper> wrapper = entry.wrapper.lock();
    if (wrapper == nullptr) continue;
    auto& window = wrapper->window();
    const void* serial = window.serial().get();
    if (entry.copy == nullptr || serial != entry.serial ||
        window.seen_revision() != entry.revision || window.last_id() != entry.last_id) {
      auto copy = std::make_shared<ChartSerial>();
      copy->symbol = entry.symbol;
      // E.g. a 60-second serial gives dur_nano 60000000000; the value is widened to 64 bits before
      // the multiplication.
      copy->dur_nano = std::int64_t{wrapper->duration_seconds()} * 1000000000;
      const std::int32_t length = window.data_length();
      // E.g. a window of 500 rows copies rows 300 to 499, while one of 50 rows copies all 50.
      const std::int32_t count = std::min(length, kMaxRows);
      copy->candles.reserve(static_cast<std::size_t>(count));
      for (std::int32_t at = length - count; at < length; ++at) {
        // id, datetime, open, high, low, close, volume: the DataFrame's columns.
        const double* row = window.row(at);
        // Dropping such rows means a copy can hold fewer than count candles.
        if (std::isnan(row[1])) continue;  // before the serial's first bar
        copy->candles.push_back({static_cast<std::int64_t>(row[0]),
                                 static_cast<std::int64_t>(row[1]), row[2], row[3], row[4], row[5],
                                 row[6]});
      }
      entry.copy = std::move(copy);
      entry.serial = serial;
      entry.revision = window.seen_revision();
      entry.last_id = window.last_id();
    }
    rows.push_back(entry.copy);
  }
  return rows;
}

}  // namespace lumora2
