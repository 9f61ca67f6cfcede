#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/serial_wrappers.h"
#include "webgui/chart_serials.h"

namespace lumora2 {

// The web page's candles: the newest rows of each K-line serial the script
// subscribed, as its DataFrame shows them. A serial whose window did not
// change since the last call hands out the same copy again, so a step costs
// a copy (of kMaxRows rows at most) only for a serial that moved.
class KlineChartFeed {
 public:
  static constexpr std::int32_t kMaxRows = 200;

  // Serials are drawn in the order they were subscribed; the feed does not
  // keep a serial alive.
  void Add(std::string symbol, const std::shared_ptr<KlineWrapper>& wrapper);
  ChartSerials Rows();

 private:
  struct Entry {
    std::string symbol;
    std::weak_ptr<KlineWrapper> wrapper;
    std::shared_ptr<const ChartSerial> copy;
    const void* serial = nullptr;
    std::int64_t revision = -1;
    std::int32_t last_id = -1;
  };
  std::vector<Entry> entries_;
};

}  // namespace lumora2
