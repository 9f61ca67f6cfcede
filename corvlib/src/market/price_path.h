#pragma once

// Product price paths: one daily anchor (the price at 15:00 China time) per
// calendar day from a seeded, mean-reverting random walk, and between two
// anchors a Brownian bridge at minute resolution, in a time that runs fast
// during the product's trading hours and slowly outside them. The ticks inside
// a minute follow its shape (minute_shape.h).

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "catalogue/catalogue.h"
#include "minute_shape.h"
#include "recent_days.h"

namespace corvlib::sim {

class PricePaths {
 public:
  PricePaths(uint64_t seed, int ticks_per_minute, int32_t last_year);

  int ticks_per_minute() const { return ticks_; }
  // Price at 15:00 China time of a calendar day (day number).
  double Anchor(const ProductSpec& product, int64_t day);
  // The minute starting at minute * 60 s.
  RawMinute Minute(const ProductSpec& product, int64_t minute);
  // Key of the draws of a product's path (the shapes of its minutes).
  uint64_t PathKey(const ProductSpec& product) { return SeriesOf(product).key; }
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
  // Log prices at the 1441 minute points of the segment ending at 15:00 of
  // `day`, NaN where not drawn yet.
  std::vector<double>& Segment(const Series& series, int64_t day);
  double PathPoint(const Series& series, int64_t day, std::vector<double>& path, int k);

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
  uint64_t last_segment_key_ = 0;
  int64_t last_segment_day_ = 0;
  std::vector<double>* last_segment_ = nullptr;
  uint64_t last_segment_generation_ = 0;
};

}  // namespace corvlib::sim
