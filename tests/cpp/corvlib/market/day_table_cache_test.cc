#include "market/day_table_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "catalogue/catalogue.h"
#include "corvlib/time.h"
#include "market/instrument_keys.h"
#include "market/price_model.h"
#include "market/price_path.h"
#include "market/recent_days.h"
#include "market/trading_calendar.h"
#include "market/volume_model.h"

namespace corvlib::sim {
namespace {

// The cache with the market's own parts behind it.
struct Cache {
  explicit Cache(int64_t at)
      : catalogue(Catalogue::Get(at)),
        calendar(true),
        price_paths(1, 2, catalogue->last_year()),
        keys(1),
        volume_model(calendar, keys),
        price_model(calendar, price_paths, keys),
        tables(calendar, price_paths, price_model, volume_model, 2) {}

  std::shared_ptr<const Catalogue> catalogue;
  TradingCalendar calendar;
  PricePaths price_paths;
  InstrumentKeys keys;
  VolumeModel volume_model;
  PriceModel price_model;
  DayTableCache tables;
};

TEST(DayTableCache, AnExpiredContractsLastDayAndTheClocksDaysAreEachBuiltOnce) {
  // After CZCE.SR109 expired a step still asks for its last day (its quote and
  // K-lines end there) next to the clock's day of the live contracts: weeks
  // apart, so each made the other old enough to sweep.
  const int64_t start = StringToEpochNano("2021/09/06", nullptr, kChinaOffsetHours);
  Cache cache(start);
  const InstrumentSpec& expired = *cache.catalogue->Find("CZCE.SR109", start);
  const InstrumentSpec& cu = *cache.catalogue->Find("SHFE.cu2112", start);
  const InstrumentSpec& rb = *cache.catalogue->Find("SHFE.rb2201", start);
  const int64_t last_day = cache.calendar.TradingDayOf(expired.expire_datetime - 1);
  int64_t day = cache.calendar.TradingDayOf(
      StringToEpochNano("2021/10/08 10:00:00", nullptr, kChinaOffsetHours));
  uint64_t built = 0;
  for (int d = 0; d < 30; ++d, day = cache.calendar.Next(day)) {
    for (int step = 0; step < 3; ++step) {
      cache.tables.TableOf(cu, day);
      cache.tables.TableOf(rb, day);
      cache.tables.TableOf(expired, last_day);
    }
    // Two tables of the new day, and the expired one only on the first.
    built += d == 0 ? 3 : 2;
    ASSERT_EQ(cache.tables.builds(), built) << "day " << d;
  }
}

TEST(DayTableCache, GivesTheSameTableForTheSameDayAndSymbol) {
  const int64_t start = StringToEpochNano("2021/09/06", nullptr, kChinaOffsetHours);
  Cache cache(start);
  const InstrumentSpec& cu = *cache.catalogue->Find("SHFE.cu2112", start);
  const int64_t day = cache.calendar.TradingDayOf(start + 10 * 3600 * kNanosPerSecond);
  const DayTable& first = cache.tables.TableOf(cu, day);
  ASSERT_FALSE(first.minutes.empty());
  EXPECT_EQ(&cache.tables.TableOf(cu, day), &first);
  EXPECT_EQ(cache.tables.builds(), 1u);
}

TEST(RecentDays, SweepsFarDaysNoLongerAskedFor) {
  RecentDays<int> days(2);
  days.Insert(1, 100, 0);
  days.Insert(2, 100, 0);
  for (int64_t day = 101; day <= 140; ++day) {
    days.Insert(1, day, static_cast<int>(day));
    ASSERT_NE(days.Find(2, 100), nullptr) << day;  // still asked for: kept
    ASSERT_LE(days.size(), 2 + 2u * 2 + 1) << day;
  }
  // Not asked for over two new days: gone, and the walk left only its window.
  days.Insert(1, 141, 0);
  days.Insert(1, 142, 0);
  EXPECT_EQ(days.Find(2, 100), nullptr);
  EXPECT_EQ(days.size(), 3u);
  EXPECT_NE(days.Find(1, 140), nullptr);
  EXPECT_EQ(days.Find(1, 139), nullptr);
}

}  // namespace
}  // namespace corvlib::sim
