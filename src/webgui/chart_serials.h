#pragma once

// The K-line serials the page draws as candles: the newest rows of each
// serial the script subscribed, copied on the script's thread and then only
// read, so a snapshot can share them with the server thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumora2 {

struct ChartCandle {
  std::int64_t id = 0;
  std::int64_t datetime = 0;  // bar start, epoch nanoseconds
  double open = 0.0;
  double high = 0.0;
  double low = 0.0;
  double close = 0.0;
  double volume = 0.0;
};

struct ChartSerial {
  std::string symbol;
  std::int64_t dur_nano = 0;
  std::vector<ChartCandle> candles;  // oldest first
};

// One entry per serial; an unchanged serial keeps the same shared copy.
using ChartSerials = std::vector<std::shared_ptr<const ChartSerial>>;

// The page's own message beside the snapshots:
// {"aid":"lumora_klines","data":[{"symbol":...,"dur_nano":...,
//  "candles":[[id,datetime,open,high,low,close,volume],...]},...]}
// A number that is not finite is written as null.
std::string ChartSerialsToJson(const ChartSerials& serials);

}  // namespace lumora2
