/*
 * Builds each product's price path in two layers. SeriesOf makes a daily anchor series, a
 * mean-reverting log random walk from 2015 capped against the day before, cached per product.
 * Segment holds one day's path from 15:00 to 15:00 with only its ends set, and PathPoint fills
 * points on demand by a Brownian bridge on a variance clock that counts trading minutes fully and
 * others lightly. Minute maps an epoch minute to its segment and reads open, close and a widened
 * high and low; every draw hashes from the seed and product.
 */
#include "price_path.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "corvlib/time.h"
#include "random.h"

namespace corvlib::sim {
namespace {

// One segment per day: 1440 minutes from 15:00 of the day before to 15:00 of the day.
constexpr int kSegmentMinutes = 1440;
constexpr int64_t kAnchorSeconds = 15 * 3600;
constexpr double kMeanReversion = 0.01;  // per day, in log price
constexpr double kQuietWeight = 0.02;    // variance weight of a minute outside trading hours
constexpr double kWeekendSigma = 0.3;    // share of the daily move on days without trading

// Variance clock of a segment that starts at 15:00.
std::vector<double> SegmentClock(const ProductSpec& product) {
  std::vector<double> weight(kSegmentMinutes, kQuietWeight);
  auto mark = [&](const TradingPeriods& periods) {
    for (const auto& p : periods) {
      const int64_t end = civil::SecondsOfClockText(p[1]);
      for (int64_t s = civil::SecondsOfClockText(p[0]); s < end; s += 60) {
        // Offset of a period's minute from 15:00, wrapped into the segment: 09:00 gives (32400 -
        // 54000) / 60 = -360, which wraps to 1080.
        const int64_t k =
            ((s - kAnchorSeconds) / 60 % kSegmentMinutes + kSegmentMinutes) % kSegmentMinutes;
        weight[static_cast<size_t>(k)] = 1;
      }
    }
  };
  mark(product.day_periods);
  mark(product.night_periods);
  std::vector<double> clock(kSegmentMinutes + 1, 0);
  // clock[k] sums the weights of the first k minutes, so clock.back() is the segment's total
  // variance weight.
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
  // References into the unordered_map stay valid as products are added, so the pointer cached for
  // the last product can be returned directly.
  if (last_product_ == &product) return *last_series_;
  auto it = series_.find(&product);
  if (it != series_.end()) {
    last_product_ = &product;
    last_series_ = &it->second;
    return it->second;
  }
  Series s;
  s.key = Hash(seed_, KeyOf(product));
  // The daily sigma is a quarter of the limit ratio, at most 2 %.
  s.sigma = std::min(0.02, product.limit_ratio * 0.25);
  s.first_day = civil::DaysFromCivil(2015, 1, 1);
  s.clock = SegmentClock(product);
  // Chosen so that minute_sigma * sqrt(total clock weight) equals 0.8 times the daily sigma.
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
    // Each step pulls x 1 % toward zero, which is the base price, and adds a normal draw that is
    // smaller on days that are not business days.
    x = x * (1 - kMeanReversion) + sigma * Normal(Hash(s.key, 0xA11C, static_cast<uint64_t>(day)));
    double price = product.base_price * std::exp(x);
    if (i > 0) {
      // Checking against both yesterday and the last business day keeps a run of non-business days
      // from drifting past the cap before trading resumes.
      for (int64_t ref : {static_cast<int64_t>(i) - 1, last_business}) {
        if (ref < 0) continue;
        const double base = s.anchors[static_cast<size_t>(ref)];
        price = std::clamp(price, base * (1 - cap), base * (1 + cap));
      }
    }
    s.anchors[i] = price;
    // x is taken again from the clamped price so the next step starts from where the clamp left
    // it.
    x = std::log(price / product.base_price);
    // Updated after the clamp, so each business day is checked against the business day before it,
    // not itself.
    if (civil::IsBusinessDay(day)) last_business = static_cast<int64_t>(i);
  }
  return series_.emplace(&product, std::move(s)).first->second;
}

double PricePaths::Anchor(const ProductSpec& product, int64_t day) {
  const Series& s = SeriesOf(product);
  // Days before or after the series take its first or last anchor.
  const int64_t i =
      std::clamp<int64_t>(day - s.first_day, 0, static_cast<int64_t>(s.anchors.size()) - 1);
  return s.anchors[static_cast<size_t>(i)];
}

std::vector<double>& PricePaths::Segment(const Series& series, int64_t day) {
  // The cached pointer is used only while the store's generation matches the one recorded with it.
  if (last_segment_ != nullptr && last_segment_key_ == series.key && last_segment_day_ == day &&
      last_segment_generation_ == segments_.generation()) {
    return *last_segment_;
  }
  std::vector<double>* path = segments_.Find(series.key, day);
  if (path == nullptr) {
    auto anchor = [&](int64_t d) {
      const int64_t i = std::clamp<int64_t>(d - series.first_day, 0,
                                            static_cast<int64_t>(series.anchors.size()) - 1);
      return std::log(series.anchors[static_cast<size_t>(i)]);
    };
    // Only the ends are known, the log anchors of the day before and of this day; NaN marks points
    // not drawn yet.
    std::vector<double> fresh(kSegmentMinutes + 1, std::nan(""));
    fresh[0] = anchor(day - 1);
    fresh[kSegmentMinutes] = anchor(day);
    path = &segments_.Insert(series.key, day, std::move(fresh));
  }
  last_segment_key_ = series.key;
  last_segment_day_ = day;
  last_segment_ = path;
  last_segment_generation_ = segments_.generation();
  return *path;
}

// Brownian bridge on the variance clock by midpoint displacement, each
// midpoint with its own draw; a point is drawn when first asked for, with the
// midpoints above it.
double PricePaths::PathPoint(const Series& series, int64_t day, std::vector<double>& path, int k) {
  if (!std::isnan(path[static_cast<size_t>(k)])) return path[static_cast<size_t>(k)];
  // Every midpoint of a day hashes from this key and its own index, and its ends are fixed by the
  // bisection, so a point's value does not depend on which points were asked for first.
  const uint64_t key = Hash(series.key, static_cast<uint64_t>(day));
  const std::vector<double>& c = series.clock;
  int a = 0, b = kSegmentMinutes;
  for (;;) {
    // Bisects from [0, 1440], drawing each missing midpoint on the way down; k = 1 passes 720,
    // 360, 180, 90, 45, 22, 11, 5, 2 and then 1.
    const int mid = (a + b) / 2;
    double& value = path[static_cast<size_t>(mid)];
    if (std::isnan(value)) {
      const double whole = c[b] - c[a];
      const double wa = (c[b] - c[mid]) / whole;
      const double mean = path[a] * wa + path[b] * (1 - wa);
      // Bridge spread in clock units: (c[mid] - c[a]) * (c[b] - c[mid]) / (c[b] - c[a]), largest
      // at the middle of the clock span.
      const double sd = series.minute_sigma * std::sqrt((c[mid] - c[a]) * (c[b] - c[mid]) / whole);
      value = mean + sd * Normal(Hash(key, static_cast<uint64_t>(mid)));
    }
    if (k == mid) return value;
    (k < mid ? b : a) = mid;
  }
}

RawMinute PricePaths::Minute(const ProductSpec& product, int64_t minute) {
  const Series& s = SeriesOf(product);
  const int64_t t = minute * kNanosPerMinute;
  // Shifting back 15 hours and adding one picks the segment's day: 16:00 of day d - 1 becomes
  // 01:00 of d - 1, so day is d, and 14:00 of d stays in d.
  const int64_t day = civil::DayOf(t - kAnchorSeconds * kNanosPerSecond) + 1;
  const int64_t segment_start = civil::InstantOf(day - 1, kAnchorSeconds);
  const int k = static_cast<int>((t - segment_start) / kNanosPerMinute);
  std::vector<double>& path = Segment(s, day);
  RawMinute raw;
  raw.open = std::exp(PathPoint(s, day, path, k));
  // The close is the next minute's opening point; k + 1 reaches 1440 at most, which is set. With a
  // single tick the close equals the open.
  raw.close = ticks_ >= 2 ? std::exp(PathPoint(s, day, path, k + 1)) : raw.open;
  raw.high = std::max(raw.open, raw.close);
  raw.low = std::min(raw.open, raw.close);
  if (ticks_ >= 4) {
    // High and low widen by half-normal draws scaled to 60 % of the minute's own bridge spread, so
    // lightly weighted minutes hardly widen.
    const double spread = s.minute_sigma * std::sqrt(s.clock[k + 1] - s.clock[k]) * 0.6;
    double up, down;
    NormalPair(Hash(s.key, 0x4C, static_cast<uint64_t>(minute)), up, down);
    raw.high *= 1 + spread * std::fabs(up);
    raw.low *= 1 - spread * std::fabs(down);
  }
  return raw;
}

}  // namespace corvlib::sim
