/*
 * Derives volumes and open interest from hashes of the instrument key with the minute or day, so
 * the same inputs always give the same numbers. BaseVolume sets the scale for both, and
 * DayOpenInterest moves between two daily levels from OpenInterestLevel, with jitter per minute.
 */
#include "volume_model.h"

#include <algorithm>
#include <cmath>

#include "corvlib/time.h"
#include "random.h"

namespace corvlib::sim {

double VolumeModel::BaseVolume(const InstrumentSpec& spec) {
  const ProductSpec& product = *spec.product;
  if (product.ins_class == kInsStock || product.ins_class == kInsFund) {
    if (spec.ins_class == kInsOption) return 20;
    // Rounded to lots of 100 and at least 100: a base price of 10 gives round(5e4 / 10) * 100 =
    // 500000.
    return std::max(100.0, std::round(5e4 / product.base_price) * 100);
  }
  const double lots =
      std::clamp(std::round(2e7 / (product.base_price * product.volume_multiple)), 1.0, 2e5);
  return spec.ins_class == kInsOption ? std::max(1.0, std::round(lots / 20)) : lots;
}

int64_t VolumeModel::MinuteVolume(const InstrumentSpec& spec, int64_t minute) {
  const double draw =
      Uniform(Hash(instrument_keys_.KeyOf(spec), 0x56, static_cast<uint64_t>(minute)));
  // A draw between 0 and 1 puts the volume between 0.3 and 1.7 times the base.
  return static_cast<int64_t>(std::llround(BaseVolume(spec) * (0.3 + 1.4 * draw)));
}

double VolumeModel::OpenInterestLevel(const InstrumentSpec& spec, int64_t day) {
  const uint64_t key = instrument_keys_.KeyOf(spec);
  const double phase = Uniform(Hash(key, 0x0F)) * 6.283185307179586;
  // A sine with a 40-day period and a phase fixed per instrument: the level swings 15% around base
  // times 3000, plus up to 2.5% of daily noise either way.
  const double wave = std::sin(static_cast<double>(day) / 40 * 6.283185307179586 + phase);
  const double noise = Uniform(Hash(key, 0x01, static_cast<uint64_t>(day))) - 0.5;
  return BaseVolume(spec) * 3000 * (1 + 0.15 * wave + 0.05 * noise);
}

void VolumeModel::DayOpenInterest(const InstrumentSpec& spec, int64_t day,
                                  const std::vector<int64_t>& minutes, std::vector<int64_t>& out) {
  out.assign(minutes.size() + 1, 0);
  const ProductSpec& product = *spec.product;
  if ((product.ins_class == kInsStock || product.ins_class == kInsFund) &&
      spec.ins_class != kInsOption)
    return;
  // With no minutes only out[0] exists, and it stays 0.
  if (minutes.empty()) return;
  const uint64_t key = instrument_keys_.KeyOf(spec);
  const int64_t day_start = calendar_.SpanStart(day), day_end = calendar_.SpanEnd(day);
  const double level = OpenInterestLevel(spec, day);
  const double next_level = OpenInterestLevel(spec, calendar_.Next(day));
  // At a minute boundary, with the jitter of the minute that ends there.
  auto at = [&](int64_t boundary, int64_t minute) {
    // Minutes are epoch minutes, so the boundary becomes nanoseconds before it is placed within
    // the day's span.
    const double day_elapsed = static_cast<double>(boundary * kNanosPerMinute - day_start) /
                               static_cast<double>(day_end - day_start);
    const double minute_draw = Uniform(Hash(key, 0x02, static_cast<uint64_t>(minute)));
    const double jitter = (minute_draw - 0.5) * 0.003 * level;
    return std::max<int64_t>(0, std::llround(level + (next_level - level) * day_elapsed + jitter));
  };
  // The first minute's start takes the jitter of the minute before it, so out[0] matches the end
  // value that minute would get.
  out[0] = at(minutes[0], minutes[0] - 1);
  for (size_t i = 0; i < minutes.size(); ++i) out[i + 1] = at(minutes[i] + 1, minutes[i]);
}

}  // namespace corvlib::sim
