#include "price_path.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "corvlib/time.h"
#include "random.h"

namespace corvlib::sim {
namespace {

constexpr int kSegmentMinutes = 1440;
constexpr int64_t kAnchorSeconds = 15 * 3600;
constexpr double kMeanReversion = 0.01;  // per day, in log price
constexpr double kQuietWeight = 0.02;  // variance weight of a minute outside trading hours
constexpr double kWeekendSigma = 0.3;  // share of the daily move on days without trading

// Variance clock of a segment that starts at 15:00.
std::vector<double> SegmentClock(const ProductSpec& product) {
  std::vector<double> weight(kSegmentMinutes, kQuietWeight);
  auto mark = [&](const TradingPeriods& periods) {
    for (const auto& p : periods) {
      const int64_t end = civil::SecondsOfClockText(p[1]);
      for (int64_t s = civil::SecondsOfClockText(p[0]); s < end; s += 60) {
        const int64_t k =
            ((s - kAnchorSeconds) / 60 % kSegmentMinutes + kSegmentMinutes) % kSegmentMinutes;
        weight[static_cast<size_t>(k)] = 1;
      }
    }
  };
  mark(product.day_periods);
  mark(product.night_periods);
  std::vector<double> clock(kSegmentMinutes + 1, 0);
  for (int k = 0; k < kSegmentMinutes; ++k) clock[k + 1] = clock[k] + weight[k];
  return clock;
}

}  // namespace

PricePaths::PricePaths(uint64_t seed, int ticks_per_minute, int32_t last_year)
    : seed_(seed), ticks_(ticks_per_minute), last_year_(last_year) {}

uint64_t PricePaths::KeyOf(const ProductSpec& product) {
  return HashText(product.exchange_id + "." + product.product_id);
}

const PricePaths::Series& PricePaths::SeriesOf(const ProductSpec& product) {
  if (last_product_ == &product) return *last_series_;
  auto it = series_.find(&product);
  if (it != series_.end()) {
    last_product_ = &product;
    last_series_ = &it->second;
    return it->second;
  }
  Series s;
  s.key = Hash(seed_, KeyOf(product));
  s.sigma = std::min(0.02, product.limit_ratio * 0.25);
  s.first_day = civil::DaysFromCivil(2015, 1, 1);
  s.clock = SegmentClock(product);
  s.minute_sigma = s.sigma * 0.8 / std::sqrt(s.clock.back());
  // From 2015 on, whatever the reference year (a mocked clock may sit anywhere).
  const int64_t last_day = std::max(civil::DaysFromCivil(last_year_ + 2, 1, 1), s.first_day + 800);
  s.anchors.resize(static_cast<size_t>(last_day - s.first_day + 1));
  // The walk stays within 80 % of the limit of the day before and of the last
  // business day, so settlements never break the limits they set.
  const double cap = product.limit_ratio * 0.8;
  double x = 0;
  int64_t last_business = -1;
  for (size_t i = 0; i < s.anchors.size(); ++i) {
    const int64_t day = s.first_day + static_cast<int64_t>(i);
    const double sigma = civil::IsBusinessDay(day) ? s.sigma : s.sigma * kWeekendSigma;
    x = x * (1 - kMeanReversion) + sigma * Normal(Hash(s.key, 0xA11C, static_cast<uint64_t>(day)));
    double price = product.base_price * std::exp(x);
    if (i > 0) {
      for (int64_t ref : {static_cast<int64_t>(i) - 1, last_business}) {
        if (ref < 0) continue;
        const double base = s.anchors[static_cast<size_t>(ref)];
        price = std::clamp(price, base * (1 - cap), base * (1 + cap));
      }
    }
    s.anchors[i] = price;
    x = std::log(price / product.base_price);
    if (civil::IsBusinessDay(day)) last_business = static_cast<int64_t>(i);
  }
  return series_.emplace(&product, std::move(s)).first->second;
}

double PricePaths::Anchor(const ProductSpec& product, int64_t day) {
  const Series& s = SeriesOf(product);
  const int64_t i =
      std::clamp<int64_t>(day - s.first_day, 0, static_cast<int64_t>(s.anchors.size()) - 1);
  return s.anchors[static_cast<size_t>(i)];
}

const std::vector<double>& PricePaths::Segment(const Series& series, int64_t day) {
  if (const auto* kept = segments_.Find(series.key, day)) return *kept;
  const uint64_t key = Hash(series.key, static_cast<uint64_t>(day));
  auto anchor = [&](int64_t d) {
    const int64_t i = std::clamp<int64_t>(d - series.first_day, 0,
                                          static_cast<int64_t>(series.anchors.size()) - 1);
    return std::log(series.anchors[static_cast<size_t>(i)]);
  };
  std::vector<double> path(kSegmentMinutes + 1);
  path[0] = anchor(day - 1);
  path[kSegmentMinutes] = anchor(day);
  // Brownian bridge on the variance clock by midpoint displacement; each
  // midpoint has its own draw.
  const std::vector<double>& c = series.clock;
  struct Span {
    int a, b;
  };
  std::vector<Span> stack = {{0, kSegmentMinutes}};
  while (!stack.empty()) {
    const Span s = stack.back();
    stack.pop_back();
    if (s.b - s.a < 2) continue;
    const int mid = (s.a + s.b) / 2;
    const double whole = c[s.b] - c[s.a];
    const double wa = (c[s.b] - c[mid]) / whole;
    const double mean = path[s.a] * wa + path[s.b] * (1 - wa);
    const double sd =
        series.minute_sigma * std::sqrt((c[mid] - c[s.a]) * (c[s.b] - c[mid]) / whole);
    path[mid] = mean + sd * Normal(Hash(key, static_cast<uint64_t>(mid)));
    stack.push_back({s.a, mid});
    stack.push_back({mid, s.b});
  }
  return segments_.Insert(series.key, day, std::move(path));
}

void PricePaths::HighLowIndexes(uint64_t key, int64_t minute, int& high, int& low) const {
  const uint64_t h = Hash(key, 0x41, static_cast<uint64_t>(minute));
  const int inner = ticks_ - 2;
  high = 1 + static_cast<int>(h % static_cast<uint64_t>(inner));
  low = 1 + static_cast<int>((h >> 32) % static_cast<uint64_t>(inner));
  if (low == high) low = 1 + high % inner;
}

RawMinute PricePaths::Minute(const ProductSpec& product, int64_t minute) {
  const Series& s = SeriesOf(product);
  const int64_t t = minute * kNanosPerMinute;
  const int64_t day = civil::DayOf(t - kAnchorSeconds * kNanosPerSecond) + 1;
  const int64_t segment_start = civil::InstantOf(day - 1, kAnchorSeconds);
  const int k = static_cast<int>((t - segment_start) / kNanosPerMinute);
  const std::vector<double>& path = Segment(s, day);
  RawMinute raw;
  raw.open = std::exp(path[k]);
  raw.close = ticks_ >= 2 ? std::exp(path[k + 1]) : raw.open;
  raw.high = std::max(raw.open, raw.close);
  raw.low = std::min(raw.open, raw.close);
  if (ticks_ >= 4) {
    const double spread = s.minute_sigma * std::sqrt(s.clock[k + 1] - s.clock[k]) * 0.6;
    const uint64_t h = Hash(s.key, 0x4C, static_cast<uint64_t>(minute));
    // The high and low ticks are drawn in Tick() from the same key.
    raw.high *= 1 + spread * std::fabs(Normal(h));
    raw.low *= 1 - spread * std::fabs(Normal(SplitMix(h)));
  }
  return raw;
}

double PricePaths::Inner(uint64_t minute_key, int k, const RawMinute& raw) const {
  const double f = static_cast<double>(k) / (ticks_ - 1);
  const double noise = Uniform(SplitMix(minute_key + static_cast<uint64_t>(k))) - 0.5;
  const double x = raw.open + (raw.close - raw.open) * f + noise * (raw.high - raw.low) * 0.6;
  return std::clamp(x, raw.low, raw.high);
}

double PricePaths::Tick(const ProductSpec& product, int64_t minute, int k, const RawMinute& raw) {
  if (k == 0) return raw.open;
  if (k == ticks_ - 1) return raw.close;
  const uint64_t key = SeriesOf(product).key;
  if (ticks_ >= 4) {
    int high, low;
    HighLowIndexes(key, minute, high, low);
    if (k == high) return raw.high;
    if (k == low) return raw.low;
  }
  return Inner(Hash(key, static_cast<uint64_t>(minute)), k, raw);
}

void PricePaths::Ticks(const ProductSpec& product, int64_t minute, const RawMinute& raw,
                       double* out) {
  const uint64_t key = SeriesOf(product).key;
  const uint64_t minute_key = Hash(key, static_cast<uint64_t>(minute));
  for (int k = 1; k < ticks_ - 1; ++k) out[k] = Inner(minute_key, k, raw);
  out[0] = raw.open;
  if (ticks_ >= 2) out[ticks_ - 1] = raw.close;
  if (ticks_ >= 4) {
    int high, low;
    HighLowIndexes(key, minute, high, low);
    out[high] = raw.high;
    out[low] = raw.low;
  }
}

}  // namespace corvlib::sim
