#pragma once

#include <vector>

namespace corvlib::exchange {

// A running sum of doubles kept without rounding, so that values can be taken
// out again: the value read is the exact sum of what is in, rounded once,
// whatever the order of the adds and removes. Where adding the values one by
// one rounds nothing (whole amounts, halves, cents of a few lots) it is that
// sum to the last bit.
class ExactSum {
 public:
  void Add(double x) { Count(x, 1); }
  void Remove(double x) { Count(x, -1); }
  double Value() const {
    // Read at every step: one partial (or none) is the sum as it stands.
    if (partials_.size() > 1 || nan_ != 0 || plus_infinity_ != 0 || minus_infinity_ != 0) {
      return Rounded();
    }
    return partials_.empty() ? 0 : partials_.front();
  }

 private:
  double Rounded() const;
  void Count(double x, int sign);
  // Adds a finite value to the partials exactly.
  void Grow(double x);

  // Non-overlapping, by increasing magnitude; their sum is the exact sum of
  // the finite values in.
  std::vector<double> partials_;
  // Values a finite sum cannot hold, counted apart.
  int nan_ = 0;
  int plus_infinity_ = 0;
  int minus_infinity_ = 0;
};

}  // namespace corvlib::exchange
