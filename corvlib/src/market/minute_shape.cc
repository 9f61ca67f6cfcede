#include "minute_shape.h"

#include <algorithm>
#include <utility>

#include "random.h"

namespace corvlib::sim {

MinuteShape::MinuteShape(const RawMinute& raw, int ticks, uint64_t key) {
  auto add = [&](int index, double value) {
    index_[points_] = index;
    value_[points_] = value;
    ++points_;
  };
  add(0, raw.open);
  if (ticks >= 4) {
    // Places as shares of the minute, so they barely move with the tick interval.
    const int inner = ticks - 2;
    const int high = 1 + static_cast<int>(Uniform(Hash(key, 0x41)) * inner);
    int low = 1 + static_cast<int>(Uniform(Hash(key, 0x42)) * inner);
    if (low == high) low = 1 + high % inner;
    add(high, raw.high);
    add(low, raw.low);
    // Turning points inside the minute's range; one on a taken place is left out.
    for (uint64_t w = 0; ticks >= 8 && w < kMaxPoints - 4; ++w) {
      const uint64_t h = Hash(key, 0x57, w);
      const int index = 1 + static_cast<int>(Uniform(h) * inner);
      if (std::find(index_, index_ + points_, index) != index_ + points_) continue;
      add(index, raw.low + (raw.high - raw.low) * Uniform(SplitMix(h)));
    }
    // In tick order after the open.
    for (int p = 2; p < points_; ++p) {
      for (int q = p; q > 1 && index_[q - 1] > index_[q]; --q) {
        std::swap(index_[q - 1], index_[q]);
        std::swap(value_[q - 1], value_[q]);
      }
    }
  }
  if (ticks >= 2) add(ticks - 1, raw.close);
  // Each stretch bends its own way: f * (1 + b (1 - f)) rises on [0, 1] for |b| < 1.
  for (int s = 0; s + 1 < points_; ++s) {
    bend_[s] = 1.8 * (Uniform(Hash(key, 0xBE, static_cast<uint64_t>(s))) - 0.5);
  }
}

double MinuteShape::At(int k) const {
  for (int s = 0; s + 1 < points_; ++s) {
    const int a = index_[s], b = index_[s + 1];
    if (k >= b) continue;
    if (k <= a) return value_[s];
    const double f = static_cast<double>(k - a) / (b - a);
    const double x = value_[s] + (value_[s + 1] - value_[s]) * (f * (1 + bend_[s] * (1 - f)));
    return std::clamp(x, std::min(value_[s], value_[s + 1]), std::max(value_[s], value_[s + 1]));
  }
  return value_[points_ - 1];
}

std::pair<double, double> MinuteShape::Range(int first, int last) const {
  const double a = At(first), b = At(last);
  double low = std::min(a, b), high = std::max(a, b);
  for (int p = 0; p < points_; ++p) {
    if (index_[p] > first && index_[p] < last) {
      low = std::min(low, value_[p]);
      high = std::max(high, value_[p]);
    }
  }
  return {low, high};
}

}  // namespace corvlib::sim
