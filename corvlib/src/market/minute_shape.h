#pragma once

// The ticks inside one minute of a product path. Tick 0 is the minute's open,
// the last tick its close and, with four ticks or more, one tick each its high
// and its low, at places drawn per minute. Between two of these points the
// path moves one way only, so the extremes of any run of ticks lie at its ends
// or at the points inside it: a tick, the high and low so far and a bar cut
// from the minute each take a few steps, whatever the tick interval.

#include <cstdint>
#include <utility>

namespace corvlib::sim {

// Prices of one minute of a product path, before contract factor and rounding.
struct RawMinute {
  double open, close, high, low;
};

class MinuteShape {
 public:
  // `key`: the draws of this minute of this path.
  MinuteShape(const RawMinute& raw, int ticks, uint64_t key);

  // Path value of tick k (0 <= k < ticks).
  double At(int k) const;
  // Lowest and highest path values of ticks first..last.
  std::pair<double, double> Range(int first, int last) const;

 private:
  static constexpr int kMaxPoints = 8;
  int points_ = 0;
  int index_[kMaxPoints] = {};
  double value_[kMaxPoints] = {};
  double bend_[kMaxPoints - 1] = {};
};

}  // namespace corvlib::sim
