#pragma once

// Product price paths: one daily anchor (the price at 15:00 China time) per
// calendar day from a seeded, mean-reverting random walk, and between two
// anchors a Brownian bridge at minute resolution, in a time that runs fast
// during the product's trading hours and slowly outside them. Ticks sit on a fixed grid
// inside each minute: the first is the minute's open, the last its close, and
// two of the others its high and low, so minute bars need no tick loop.

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "corvlib/catalogue.h"
#include "recent_days.h"

namespace corvlib::sim {

// Prices of one minute of a product path, before contract factor and rounding.
struct RawMinute {
  double open, close, high, low;
};

class PricePaths {
 public:
  PricePaths(uint64_t seed, int ticks_per_minute, int32_t last_year);

  int ticks_per_minute() const { return ticks_; }
  // Price at 15:00 China time of a calendar day (day number).
  double Anchor(const ProductSpec& product, int64_t day);
  // The minute starting at minute * 60 s.
  RawMinute Minute(const ProductSpec& product, int64_t minute);
  // Tick k (0 .. ticks_per_minute - 1) of a minute.
  double Tick(const ProductSpec& product, int64_t minute, int k, const RawMinute& raw);
  // Every tick of a minute (ticks_per_minute values), as Tick() gives them.
  void Ticks(const ProductSpec& product, int64_t minute, const RawMinute& raw, double* out);
  // Stable key of a product's path.
  static uint64_t KeyOf(const ProductSpec& product);

 private:
  struct Series {
    uint64_t key = 0;
    double sigma = 0;  // daily volatility
    int64_t first_day = 0;
    std::vector<double> anchors;
    // Cumulative variance weight at each minute point of a segment: trading
    // hours carry the movement, the rest of the day little.
    std::vector<double> clock;
    double minute_sigma = 0;  // per unit of weight
  };
  const Series& SeriesOf(const ProductSpec& product);
  // Log prices at the 1441 minute points of the segment ending at 15:00 of `day`.
  const std::vector<double>& Segment(const Series& series, int64_t day);
  void HighLowIndexes(uint64_t key, int64_t minute, int& high, int& low) const;
  double Inner(uint64_t minute_key, int k, const RawMinute& raw) const;

  // Ticks ask for the same product many times in a row.
  static constexpr int64_t kKeptSegmentDays = 12;
  const ProductSpec* last_product_ = nullptr;
  const Series* last_series_ = nullptr;
  uint64_t seed_;
  int ticks_;
  int32_t last_year_;
  std::unordered_map<const ProductSpec*, Series> series_;
  // By series key and day; a path needs its day's segment and rarely others.
  RecentDays<std::vector<double>> segments_{kKeptSegmentDays};
};

}  // namespace corvlib::sim
