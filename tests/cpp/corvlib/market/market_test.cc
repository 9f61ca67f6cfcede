/*
 * Tests for SimMarket, the simulated market that turns catalogue contracts and a seed into ticks,
 * bars and quotes. Each test builds its own market from the shared catalogue and a MarketConfig
 * that sets seed, tick interval and whether trading follows exchange sessions or runs around the
 * clock. The checks tie the views together: bars must agree with the ticks inside them, a quote
 * with the last tick and the day bar, and minute-end figures must be the same whatever the tick
 * interval. Other checks cover determinism, session edges, expiry, clock events, limits chained
 * from settlements, and the environment settings read by MarketConfig::Live and Backtest.
 */
#include "market/market.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvlib/error.h"
#include "corvlib/time.h"
#include "support/china_time.h"

namespace corvlib {
namespace {

constexpr int64_t kSecond = kNanosPerSecond;
constexpr int64_t kMinute = kNanosPerMinute;
constexpr int64_t kDay = kNanosPerDay;

using testing::At;

// Every market here uses the catalogue fetched for this instant, so specs found with it stay valid
// as markets are made and dropped.
std::shared_ptr<const Catalogue> MarketCatalogue() {
  return Catalogue::Get(At("2021-06-01 10:00:00"));
}

// The seed defaults to 7, so two markets built with equal arguments should produce identical
// figures.
MarketConfig Config(int64_t tick, bool sessions = true, uint64_t seed = 7) {
  MarketConfig c;
  c.seed = seed;
  c.sessions = sessions;
  c.tick_interval_ns = tick;
  return c;
}

// A missing symbol throws instead of returning null, so a catalogue change fails loudly in the
// test that needs the spec.
const InstrumentSpec& Spec(const char* symbol, int64_t at) {
  const InstrumentSpec* s = MarketCatalogue()->Find(symbol, at);
  if (s == nullptr) throw std::runtime_error(std::string("no instrument ") + symbol);
  return *s;
}

// Volume traded by a tick: the day's volume restarts with each trading day.
int64_t TradedBy(const TickData& tick, const std::optional<TickData>& before) {
  // The first tick of a trading day, or a tick with nothing before it, counts its whole cumulative
  // volume. Otherwise, only the increase since the previous tick counts.
  if (!before || before->trading_day != tick.trading_day) return tick.volume;
  return tick.volume - before->volume;
}

void ExpectBarMatchesTicks(const SimMarket& m, const InstrumentSpec& spec, const BarData& bar,
                           int64_t end, const std::string& what) {
  // The range runs from one nanosecond before the bar start to one before end, so a tick stamped
  // exactly at the bar start is included and a tick at end is not. The cap of 2^30 is high enough
  // that no bar is truncated.
  const std::vector<TickData> ticks = m.Ticks(spec, bar.datetime - 1, end - 1, 1u << 30);
  ASSERT_FALSE(ticks.empty()) << what;
  double high = ticks[0].last_price, low = ticks[0].last_price;
  int64_t volume = 0;
  // The tick just before the bar supplies the volume base, so a bar starting mid-day counts only
  // what traded inside it.
  std::optional<TickData> before = m.LastTick(spec, ticks[0].datetime - 1);
  for (const TickData& t : ticks) {
    high = std::max(high, t.last_price);
    low = std::min(low, t.last_price);
    volume += TradedBy(t, before);
    before = t;
  }
  EXPECT_EQ(bar.open, ticks.front().last_price) << what;
  EXPECT_EQ(bar.close, ticks.back().last_price) << what;
  EXPECT_EQ(bar.high, high) << what;
  EXPECT_EQ(bar.low, low) << what;
  EXPECT_EQ(bar.volume, volume) << what;
  // Open and close interest are the first and last ticks' open_interest, like open and close
  // prices.
  EXPECT_EQ(bar.open_oi, ticks.front().open_interest) << what;
  EXPECT_EQ(bar.close_oi, ticks.back().open_interest) << what;
}

TEST(SimMarket, BarsAgreeWithTheTicksInsideThem) {
  struct Case {
    const char* symbol;
    int64_t tick;
    bool sessions;
    int64_t duration;
    const char* until;
    size_t count;
  };
  // Each case asks for count bars of the given duration ending at until, with the tick interval
  // and session mode of the market built for it.
  const Case cases[] = {
      // Across the 10:15 break, durations that do and do not divide a minute.
      {"SHFE.cu2201", 5'000'000, true, 60 * kSecond, "2021-06-01 10:15:00.2", 3},
      {"SHFE.cu2201P56000", 5'000'000, true, 7 * kSecond, "2021-06-01 10:31:00", 12},
      {"SHFE.cu2201", 500'000'000, true, 1 * kSecond, "2021-06-01 10:14:59.7", 30},
      {"SHFE.cu2201", 500'000'000, true, 7 * kSecond, "2021-06-01 10:30:20", 40},
      {"SHFE.cu2201", 500'000'000, true, 90 * kSecond, "2021-06-01 10:33:10", 12},
      {"SSE.600519", 500'000'000, true, 60 * kSecond, "2021-06-01 13:02:30", 5},
      // Whole days and hours across the night session and the weekend.
      {"SHFE.cu2201", 5 * kSecond, true, kDay, "2021-06-01 10:00:00", 3},
      {"SHFE.au2112", 5 * kSecond, true, 3600 * kSecond, "2021-06-07 09:40:00", 6},
      {"SHFE.cu2201C60000", 5 * kSecond, true, 300 * kSecond, "2021-06-01 10:40:00", 8},
      {"SHFE.cu2201P56000", 10 * kSecond, true, kDay, "2021-06-01 14:00:00", 2},
      // The main contract rolls from m2109 to m2201 in mid-August.
      {"LUM.main@DCE.m", 15 * kSecond, true, kDay, "2021-08-18 10:00:00", 4},
      {"CFFEX.IF2109", 5 * kSecond, true, 2 * kDay, "2021-06-03 11:00:00", 2},
      // Around the clock.
      {"SHFE.rb2110", 5 * kSecond, false, 3600 * kSecond, "2021-06-06 03:20:00", 5},
  };
  for (const Case& c : cases) {
    SimMarket m(MarketCatalogue(), Config(c.tick, c.sessions));
    const int64_t until = At(c.until);
    const InstrumentSpec& spec = Spec(c.symbol, until);
    const std::vector<BarData> bars = m.Bars(spec, c.duration, until, c.count);
    ASSERT_EQ(bars.size(), c.count) << c.symbol;
    for (size_t i = 0; i < bars.size(); ++i) {
      const std::string what =
          std::string(c.symbol) + " bar " + EpochNanoToString(bars[i].datetime);
      // Every bar starts on a boundary, BarStart maps it to itself, and bars come strictly in time
      // order.
      EXPECT_EQ(m.BarStart(bars[i].datetime, c.duration), bars[i].datetime) << what;
      if (i > 0) EXPECT_GT(bars[i].datetime, bars[i - 1].datetime) << what;
      // The last bar may still be open at until, so its tick range stops at until instead of the
      // next boundary.
      const int64_t end = std::min(m.NextBarBoundary(bars[i].datetime, c.duration), until + 1);
      ExpectBarMatchesTicks(m, spec, bars[i], end, what);
      // Fetching a single bar by its start with BarAt must reproduce the close that Bars gave.
      const auto again = m.BarAt(spec, c.duration, bars[i].datetime, until);
      ASSERT_TRUE(again.has_value()) << what;
      EXPECT_EQ(again->close, bars[i].close) << what;
    }
  }
}

TEST(SimMarket, QuoteAgreesWithTicksAndTheDayBar) {
  SimMarket m(MarketCatalogue(), Config(5 * kSecond));
  for (const char* symbol : {"SHFE.cu2201", "CZCE.SR201", "SSE.510050", "SSE.10001436"}) {
    const int64_t t = At("2021-06-02 14:10:03");
    const InstrumentSpec& spec = Spec(symbol, t);
    const MarketQuote q = m.QuoteAt(spec, t);
    ASSERT_TRUE(q.valid) << symbol;
    const std::optional<TickData> last = m.LastTick(spec, t);
    ASSERT_TRUE(last.has_value());
    // With 5-second ticks, a quote at 14:10:03 reflects the tick at 14:10:00, the last one at or
    // before t.
    EXPECT_EQ(q.tick.datetime, At("2021-06-02 14:10:00")) << symbol;
    // This compares, bit for bit, the four doubles stored from last_price onward in the quote's
    // tick and in LastTick, so NaN fields match as well.
    EXPECT_EQ(std::memcmp(&q.tick.last_price, &last->last_price, sizeof(double) * 4), 0) << symbol;
    EXPECT_EQ(q.tick.volume, last->volume);

    // The day bar starts at 16:00 of the previous calendar day, so the night session is counted in
    // this trading day.
    const int64_t day_start = m.BarStart(t, kDay);
    const std::vector<TickData> day = m.Ticks(spec, day_start - 1, t, 1u << 30);
    ASSERT_FALSE(day.empty()) << symbol;
    double high = day[0].last_price, low = day[0].last_price;
    for (const TickData& tick : day) {
      high = std::max(high, tick.last_price);
      low = std::min(low, tick.last_price);
      // Every tick from that start up to t belongs to trading day 20210602.
      EXPECT_EQ(tick.trading_day, 20210602);
    }
    EXPECT_EQ(q.open, day.front().last_price) << symbol;
    EXPECT_EQ(q.tick.highest, high) << symbol;
    EXPECT_EQ(q.tick.lowest, low) << symbol;
    const auto bar = m.BarAt(spec, kDay, day_start, t);
    ASSERT_TRUE(bar.has_value());
    EXPECT_EQ(bar->open, q.open);
    EXPECT_EQ(bar->high, q.tick.highest);
    EXPECT_EQ(bar->low, q.tick.lowest);
    EXPECT_EQ(bar->close, q.tick.last_price);
    EXPECT_EQ(bar->volume, q.tick.volume) << symbol;
    // The average price is amount divided by volume times the contract multiplier, allowed a
    // relative error of 1e-4.
    EXPECT_NEAR(q.tick.average, q.tick.amount / (q.tick.volume * spec.volume_multiple),
                1e-4 * q.tick.average);
    // A five-level book around the last price, inside the limits.
    EXPECT_TRUE(q.tick.last_price == q.tick.bid_price[0] ||
                q.tick.last_price == q.tick.ask_price[0]);
    for (int level = 0; level < 5; ++level) {
      if (std::isnan(q.tick.ask_price[level])) continue;
      // Ask level k sits exactly k + 1 price ticks above the best bid. Missing levels are NaN and
      // skipped.
      EXPECT_NEAR(q.tick.ask_price[level] - q.tick.bid_price[0], (level + 1) * spec.price_tick,
                  1e-9);
      EXPECT_GT(q.tick.ask_volume[level], 0);
      EXPECT_LE(q.tick.ask_price[level], q.upper_limit);
    }
    EXPECT_TRUE(std::isnan(q.close));
    EXPECT_TRUE(std::isnan(q.settlement));
  }
}

// This treats two NaNs as the same figure, since figures not yet known are NaN in both quotes.
bool SameFigure(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The day's figures as a minute ends come from the minute path alone: a quote
// just before a minute boundary reads the same whatever the tick interval.
TEST(SimMarket, MinuteEndsAgreeWhateverTheTickInterval) {
  // The four intervals all divide a minute: 5 ms, 100 ms, 500 ms and 5 s.
  const int64_t intervals[] = {5'000'000, 100'000'000, 500'000'000, 5 * kSecond};
  const char* symbols[] = {"SHFE.cu2201", "SHFE.cu2201P56000", "CZCE.SR201", "SSE.600519",
                           "LUM.main@DCE.m"};
  const char* boundaries[] = {"2021-06-01 21:01:00", "2021-06-02 10:15:00", "2021-06-02 11:30:00",
                              "2021-06-02 14:10:00", "2021-06-02 15:00:00", "2021-06-02 16:00:00"};
  std::vector<std::unique_ptr<SimMarket>> markets;
  for (int64_t tick : intervals) {
    // One market per interval, all with the default seed, so only the tick interval differs
    // between them.
    markets.push_back(std::make_unique<SimMarket>(MarketCatalogue(), Config(tick)));
  }
  for (const char* symbol : symbols) {
    for (const char* boundary : boundaries) {
      // This queries one nanosecond before each boundary, so the last tick inside the ending
      // minute is what is compared.
      const int64_t t = At(boundary) - 1;
      const InstrumentSpec& spec = Spec(symbol, t);
      const MarketQuote first = markets[0]->QuoteAt(spec, t);
      ASSERT_TRUE(first.valid) << symbol << " " << boundary;
      EXPECT_GT(first.tick.volume, 0) << symbol << " " << boundary;
      for (size_t m = 1; m < markets.size(); ++m) {
        const std::string what =
            std::string(symbol) + " " + boundary + " tick " + std::to_string(intervals[m]);
        const MarketQuote q = markets[m]->QuoteAt(spec, t);
        ASSERT_TRUE(q.valid) << what;
        // The last tick of the same minute.
        EXPECT_EQ(q.tick.datetime + intervals[m], first.tick.datetime + intervals[0]) << what;
        EXPECT_EQ(q.tick.trading_day, first.tick.trading_day) << what;
        EXPECT_EQ(q.tick.last_price, first.tick.last_price) << what;
        EXPECT_EQ(q.tick.highest, first.tick.highest) << what;
        EXPECT_EQ(q.tick.lowest, first.tick.lowest) << what;
        EXPECT_EQ(q.tick.volume, first.tick.volume) << what;
        EXPECT_EQ(q.tick.amount, first.tick.amount) << what;
        EXPECT_EQ(q.tick.average, first.tick.average) << what;
        EXPECT_EQ(q.tick.open_interest, first.tick.open_interest) << what;
        for (auto figure : {&MarketQuote::open, &MarketQuote::close, &MarketQuote::settlement,
                            &MarketQuote::upper_limit, &MarketQuote::lower_limit,
                            &MarketQuote::pre_close, &MarketQuote::pre_settlement}) {
          // Each member pointer selects one daily figure, which must match the 5 ms market exactly
          // or be NaN in both.
          EXPECT_TRUE(SameFigure(q.*figure, first.*figure)) << what;
        }
        EXPECT_EQ(q.pre_open_interest, first.pre_open_interest) << what;
      }
    }
  }
}

// Tick by tick the day's figures only grow (the range only widens), the last
// price stays inside it, and what a stretch of ticks traded is priced inside
// the one-minute bar it falls in.
TEST(SimMarket, TicksLeadUpToTheMinuteFigures) {
  struct Case {
    const char* symbol;
    int64_t tick;
    const char* from;
    const char* until;
  };
  const Case cases[] = {
      {"SHFE.cu2201", 500'000'000, "2021-06-01 16:00:00", "2021-06-02 16:00:00"},
      {"SSE.600519", 500'000'000, "2021-06-01 16:00:00", "2021-06-02 16:00:00"},
      {"SHFE.cu2201P56000", 5'000'000, "2021-06-02 10:13:30", "2021-06-02 10:31:10"},
      {"DCE.m2201", 5'000'000, "2021-06-01 20:59:00", "2021-06-01 21:03:00"},
      {"CZCE.SR201", 5 * kSecond, "2021-06-01 16:00:00", "2021-06-02 16:00:00"},
  };
  for (const Case& c : cases) {
    SimMarket m(MarketCatalogue(), Config(c.tick));
    const InstrumentSpec& spec = Spec(c.symbol, At(c.from));
    const std::vector<TickData> ticks = m.Ticks(spec, At(c.from), At(c.until), 1u << 30);
    ASSERT_GT(ticks.size(), 100u) << c.symbol;
    std::optional<TickData> before;
    std::optional<BarData> minute_bar;
    for (const TickData& tick : ticks) {
      const std::string what = std::string(c.symbol) + " " + EpochNanoToString(tick.datetime);
      EXPECT_LE(tick.lowest, tick.last_price) << what;
      EXPECT_GE(tick.highest, tick.last_price) << what;
      const int64_t minute_start = m.BarStart(tick.datetime, 60 * kSecond);
      // The minute bar is fetched again only when the tick moves into a new minute. Its high and
      // low must enclose each tick's last price.
      if (!minute_bar || minute_bar->datetime != minute_start) {
        minute_bar = m.BarAt(spec, 60 * kSecond, minute_start, At(c.until));
        ASSERT_TRUE(minute_bar.has_value()) << what;
      }
      EXPECT_LE(minute_bar->low, tick.last_price) << what;
      EXPECT_GE(minute_bar->high, tick.last_price) << what;
      // Within one trading day, cumulative volume, amount and highest may not fall, and lowest may
      // not rise. At a new day these counters restart, so only non-negative amount is checked.
      if (before && before->trading_day == tick.trading_day) {
        EXPECT_GE(tick.volume, before->volume) << what;
        EXPECT_GE(tick.amount, before->amount) << what;
        EXPECT_GE(tick.highest, before->highest) << what;
        EXPECT_LE(tick.lowest, before->lowest) << what;
        if (tick.volume > before->volume &&
            m.BarStart(before->datetime, 60 * kSecond) == minute_start) {
          // The average price of what traded between two ticks of the same minute is Δamount /
          // (Δvolume × multiplier). It must lie within that minute bar's range, with 1e-6 relative
          // slack for rounding.
          const double price =
              (tick.amount - before->amount) /
              (static_cast<double>(tick.volume - before->volume) * spec.volume_multiple);
          EXPECT_GE(price, minute_bar->low - 1e-6 * price) << what;
          EXPECT_LE(price, minute_bar->high + 1e-6 * price) << what;
        }
      } else {
        EXPECT_GE(tick.amount, 0) << what;
      }
      before = tick;
    }
  }
}

TEST(SimMarket, RepeatsExactlyWithTheSameSeed) {
  const int64_t t = At("2021-06-01 10:00:00");
  // Caches fill in a different order when bars come first: same figures.
  auto sample = [&](SimMarket& m, bool bars_first) {
    std::vector<double> out, bars;
    const InstrumentSpec& spec = Spec("DCE.i2109", t);
    auto add_bars = [&] {
      for (const BarData& b : m.Bars(spec, 60 * kSecond, t, 20)) {
        bars.insert(bars.end(),
                    {b.open, b.high, b.low, b.close, double(b.volume), double(b.close_oi)});
      }
    };
    if (bars_first) add_bars();
    for (const TickData& tick : m.TicksBefore(spec, t, 50)) {
      out.insert(out.end(), {double(tick.datetime), tick.last_price, tick.amount,
                             double(tick.volume), tick.bid_price[2], double(tick.ask_volume[4])});
    }
    const MarketQuote q = m.QuoteAt(spec, t);
    out.insert(out.end(), {q.open, q.upper_limit, q.pre_settlement, q.pre_close});
    if (!bars_first) add_bars();
    out.insert(out.end(), bars.begin(), bars.end());
    return out;
  };
  SimMarket a(MarketCatalogue(), Config(500'000'000, true, 42));
  SimMarket b(MarketCatalogue(), Config(500'000'000, true, 42));
  SimMarket other(MarketCatalogue(), Config(500'000'000, true, 43));
  const auto first = sample(a, true);
  const auto second = sample(b, false);
  ASSERT_EQ(first.size(), second.size());
  // Two markets with seed 42, filled in opposite orders, must give bit-identical doubles, so cache
  // order never shifts the random draws.
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(double)), 0);
  // Sampling the same market a second time, with its caches already full, must repeat the first
  // result.
  EXPECT_EQ(sample(a, true), first);
  // A different seed must change at least one figure.
  EXPECT_NE(sample(other, true), first);
}

TEST(SimMarket, SessionsOrAroundTheClock) {
  const int64_t friday_close = At("2021-06-04 15:00:00");
  const int64_t monday_open = At("2021-06-07 09:00:00");
  SimMarket sessions(MarketCatalogue(), Config(10 * kSecond, true));
  const InstrumentSpec& cu = Spec("SHFE.cu2201", friday_close);
  const auto weekend = sessions.Ticks(cu, friday_close, monday_open - 1, 1u << 30);
  // Four hours of night at 10-second ticks gives 4 × 360 = 1440 ticks, and nothing else trades
  // before Monday's open.
  ASSERT_EQ(weekend.size(), 4u * 360);  // Friday 21:00 to Saturday 01:00
  EXPECT_EQ(weekend.front().datetime, At("2021-06-04 21:00:00"));
  EXPECT_EQ(weekend.back().datetime, At("2021-06-05 00:59:50"));
  for (const TickData& tick : weekend) {
    EXPECT_EQ(tick.trading_day, 20210607);  // the night belongs to Monday
    EXPECT_TRUE(sessions.IsTrading(cu, tick.datetime));
  }
  EXPECT_FALSE(sessions.IsTrading(cu, At("2021-06-05 10:00:00")));
  EXPECT_FALSE(sessions.IsTrading(cu, At("2021-06-07 10:20:00")));  // morning break
  // The trading day rolls to the next business day at 16:00, so 16:00 on Friday already belongs to
  // Monday.
  EXPECT_EQ(sessions.TradingDayOf(At("2021-06-04 16:00:00")), 20210607);
  EXPECT_EQ(sessions.TradingDayOf(At("2021-06-04 15:59:59")), 20210604);

  SimMarket clock(MarketCatalogue(), Config(10 * kSecond, false));
  const int64_t sunday_night = At("2021-06-06 03:00:00");
  // With sessions off, ticks run through Sunday night, and the trading day is the calendar day.
  EXPECT_TRUE(clock.IsTrading(cu, sunday_night));
  EXPECT_EQ(clock.LastTick(cu, sunday_night)->datetime, sunday_night);
  EXPECT_EQ(clock.TradingDayOf(sunday_night), 20210606);
  // From Friday 15:00 to Monday 09:00 at 10 s there are 63 × 360 = 22680 tick slots. Ticks
  // excludes the tick at the start time, and the end is one nanosecond before Monday's tick, so
  // 22679 ticks remain.
  EXPECT_EQ(clock.Ticks(cu, friday_close, monday_open - 1, 1u << 30).size(),
            static_cast<size_t>((monday_open - friday_close) / (10 * kSecond)) - 1);
}

TEST(SimMarket, NoMarketAfterExpiryOrBeforeListing) {
  SimMarket m(MarketCatalogue(), Config(500'000'000));
  const InstrumentSpec& cu = Spec("SHFE.cu2201", At("2021-06-01 10:00:00"));
  const int64_t later = At("2022-03-01 10:00:00");
  // After expiry there is no market: no trading, and no next tick or session event.
  EXPECT_FALSE(m.HasMarket(cu, later));
  EXPECT_FALSE(m.IsTrading(cu, later));
  EXPECT_EQ(m.NextTickTime(cu, later), kNoEvent);
  // The contract's final tick at 14:59:59.5 is followed by no further tick.
  EXPECT_EQ(m.NextTickTime(cu, At("2022-01-17 14:59:59.5")), kNoEvent);
  EXPECT_EQ(m.NextSessionEvent(cu, later), kNoEvent);
  const MarketQuote q = m.QuoteAt(cu, later);
  ASSERT_TRUE(q.valid);
  // The quote keeps the last tick, and close and settlement are filled in.
  EXPECT_EQ(q.tick.datetime, At("2022-01-17 14:59:59.5"));  // the last state stays
  EXPECT_EQ(q.close, q.tick.last_price);
  EXPECT_FALSE(std::isnan(q.settlement));
  EXPECT_TRUE(m.Ticks(cu, cu.expire_datetime - 1, later, 100).empty());
  // The last day bar starts at 16:00 on Friday 2022-01-14, the trading day before the 17th, and no
  // bar follows it.
  EXPECT_EQ(m.Bars(cu, kDay, later, 2).back().datetime, At("2022-01-14 16:00:00"));

  const int64_t before = cu.list_datetime - kMinute;
  // One minute before listing, the contract has no last tick, an invalid quote and no bars.
  EXPECT_FALSE(m.LastTick(cu, before).has_value());
  EXPECT_FALSE(m.QuoteAt(cu, before).valid);
  EXPECT_TRUE(m.Bars(cu, 60 * kSecond, before, 10).empty());
  // Listed from midnight on the first day of its listing month: the end of that night.
  EXPECT_EQ(m.NextTickTime(cu, before), At("2021-01-01 00:00:00"));
}

// Field by field, NaN equal to NaN.
void ExpectSameQuote(const MarketQuote& a, const MarketQuote& b, const std::string& what) {
  // Unlike SameFigure, this compares a selection of the quote's fields, including validity and
  // source, and prints the differing values.
  auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
  EXPECT_EQ(a.valid, b.valid) << what;
  EXPECT_EQ(a.source, b.source) << what;
  EXPECT_EQ(a.tick.datetime, b.tick.datetime) << what;
  EXPECT_EQ(a.tick.trading_day, b.tick.trading_day) << what;
  EXPECT_EQ(a.tick.volume, b.tick.volume) << what;
  EXPECT_EQ(a.tick.open_interest, b.tick.open_interest) << what;
  EXPECT_EQ(a.pre_open_interest, b.pre_open_interest) << what;
  const double pairs[][2] = {{a.tick.last_price, b.tick.last_price},
                             {a.tick.amount, b.tick.amount},
                             {a.tick.highest, b.tick.highest},
                             {a.tick.lowest, b.tick.lowest},
                             {a.tick.bid_price[0], b.tick.bid_price[0]},
                             {a.tick.ask_price[0], b.tick.ask_price[0]},
                             {a.open, b.open},
                             {a.close, b.close},
                             {a.settlement, b.settlement},
                             {a.upper_limit, b.upper_limit},
                             {a.lower_limit, b.lower_limit},
                             {a.pre_close, b.pre_close},
                             {a.pre_settlement, b.pre_settlement}};
  for (const auto& pair : pairs) {
    EXPECT_TRUE(same(pair[0], pair[1])) << what << ": " << pair[0] << " against " << pair[1];
  }
}

TEST(SimMarket, AnExpiredContractsQuoteIsTheOneItsLastDayEndedWith) {
  // Asked for in any order, each answer is what a new market gives: after
  // the last tick (14:59:59.5) the day is not over before 16:00.
  const InstrumentSpec& cu = Spec("SHFE.cu2201", At("2021-06-01 10:00:00"));
  SimMarket m(MarketCatalogue(), Config(500'000'000));
  // The times are out of order on purpose, so a cached answer from one time could leak into the
  // next. Each one is compared with a fresh market.
  for (const char* when : {"2022-03-01 10:00:00", "2022-01-17 15:30:00", "2022-01-17 16:00:00",
                           "2022-01-17 15:00:00", "2022-06-30 21:00:00", "2022-01-17 15:59:59"}) {
    const MarketQuote q = m.QuoteAt(cu, At(when));
    ExpectSameQuote(q, SimMarket(MarketCatalogue(), Config(500'000'000)).QuoteAt(cu, At(when)),
                    when);
    EXPECT_EQ(q.tick.datetime, At("2022-01-17 14:59:59.5")) << when;
    // Settlement stays NaN until 16:00 on the last day and is set from then on.
    EXPECT_EQ(std::isnan(q.settlement), At(when) < At("2022-01-17 16:00:00")) << when;
  }
}

TEST(SimMarket, AStepBuildsNoDayTableForExpiredContracts) {
  // Quotes of contracts that expired weeks apart, next to live ones, at each
  // step of a backtest clock: only the live contracts' new days are built.
  const int64_t at = At("2021-06-01 10:00:00");
  std::vector<const InstrumentSpec*> specs;
  // Six of these contracts expire before July 2021. Only cu2109 and m2109 stay live through the
  // stepped period.
  for (const char* symbol : {"CFFEX.IF2104", "SHFE.cu2109", "SHFE.cu2105", "CFFEX.IF2105",
                             "DCE.m2109", "CFFEX.IF2106", "SHFE.cu2106", "CZCE.SR105"}) {
    specs.push_back(&Spec(symbol, at));
  }
  SimMarket m(MarketCatalogue(), Config(500'000'000));
  // The first steps build what they show (the expired contracts' last days
  // and the days before them), and the live tables they swept.
  const int64_t from = At("2021-07-01 09:00:00");
  // The first two steps fill the cache with every table they need, and their builds are counted
  // into first, not the bound below.
  for (int64_t t : {from - kMinute, from}) {
    for (const InstrumentSpec* spec : specs) m.QuoteAt(*spec, t);
  }
  const uint64_t first = m.DayTablesBuilt();
  int days = 0;
  for (int64_t t = from + 5 * kMinute; t < At("2021-07-15 09:00:00"); t += 5 * kMinute) {
    // A trading-day change between consecutive five-minute steps counts one new day.
    if (m.TradingDayOf(t) != m.TradingDayOf(t - 5 * kMinute)) ++days;
    for (const InstrumentSpec* spec : specs) m.QuoteAt(*spec, t);
  }
  // Each new day: the live two's tables of that day.
  EXPECT_LE(m.DayTablesBuilt() - first, 2u * days) << days << " days";
}

TEST(SimMarket, DailyFiguresChainFromDayToDay) {
  SimMarket m(MarketCatalogue(), Config(15 * kSecond));
  for (const char* symbol : {"SHFE.ag2112", "CFFEX.T2109", "SZSE.300750", "LUM.index@INE.sc"}) {
    const InstrumentSpec& spec = Spec(symbol, At("2021-06-01 10:00:00"));
    MarketQuote previous;
    // Each query lands at 16:30, after the day's settlement, so close and settlement are both
    // known.
    for (int64_t day = At("2021-05-10 16:30:00"); day < At("2021-06-01 00:00:00"); day += kDay) {
      if (!civil::IsBusinessDay(civil::DayOf(day))) continue;  // Monday's night is under way
      const MarketQuote q = m.QuoteAt(spec, day);
      ASSERT_TRUE(q.valid) << symbol;
      EXPECT_FALSE(std::isnan(q.settlement)) << symbol;
      EXPECT_EQ(q.close, q.tick.last_price);
      EXPECT_LE(q.tick.highest, q.upper_limit) << symbol;
      EXPECT_GE(q.tick.lowest, q.lower_limit) << symbol;
      EXPECT_LE(q.settlement, q.upper_limit);
      EXPECT_GE(q.settlement, q.lower_limit);
      // The limits are the previous settlement times (1 ± limit_ratio), within one price tick,
      // because the limit prices are rounded.
      EXPECT_NEAR(q.upper_limit, q.pre_settlement * (1 + spec.limit_ratio), spec.price_tick)
          << symbol;
      EXPECT_NEAR(q.lower_limit, q.pre_settlement * (1 - spec.limit_ratio), spec.price_tick)
          << symbol;
      // From one trading day to the next, pre_settlement, pre_close and pre_open_interest equal
      // the previous day's settlement, close and open interest.
      if (previous.valid && previous.tick.trading_day != q.tick.trading_day) {
        EXPECT_EQ(q.pre_settlement, previous.settlement) << symbol;
        EXPECT_EQ(q.pre_close, previous.close) << symbol;
        EXPECT_EQ(q.pre_open_interest, previous.tick.open_interest) << symbol;
      }
      previous = q;
    }
  }
}

TEST(SimMarket, NextEventsForTheBacktestClock) {
  SimMarket m(MarketCatalogue(), Config(500'000'000));
  const InstrumentSpec& cu = Spec("SHFE.cu2201", At("2021-06-01 10:00:00"));
  struct Case {
    const char* t;
    const char* tick;
    const char* session;
  };
  // Each case gives the next tick and next session event after t. At 10:14:59.7 the next tick
  // skips the morning break to 10:30, while the session event is the 10:15 break itself. Saturday
  // 02:00 waits for Monday 09:00.
  for (const Case& c :
       {Case{"2021-06-01 10:00:00", "2021-06-01 10:00:00.5", "2021-06-01 10:15:00"},
        Case{"2021-06-01 10:14:59.7", "2021-06-01 10:30:00", "2021-06-01 10:15:00"},
        Case{"2021-06-04 15:00:00", "2021-06-04 21:00:00", "2021-06-04 21:00:00"},
        Case{"2021-06-05 02:00:00", "2021-06-07 09:00:00", "2021-06-07 09:00:00"}}) {
    const int64_t t = At(c.t);
    EXPECT_EQ(m.NextTickTime(cu, t), At(c.tick)) << c.t;
    EXPECT_EQ(m.NextSessionEvent(cu, t), At(c.session)) << c.t;
    // Nothing trades between t and the next tick.
    const auto last = m.LastTick(cu, m.NextTickTime(cu, t) - 1);
    if (last) EXPECT_LE(last->datetime, t) << c.t;
  }
  EXPECT_EQ(m.NextSettlement(At("2021-06-01 10:00:00")), At("2021-06-01 16:00:00"));
  // At exactly 16:00 the next settlement is the following day's. On Friday evening it is Monday's.
  EXPECT_EQ(m.NextSettlement(At("2021-06-01 16:00:00")), At("2021-06-02 16:00:00"));
  EXPECT_EQ(m.NextSettlement(At("2021-06-04 17:00:00")), At("2021-06-07 16:00:00"));
  EXPECT_EQ(m.NextBarBoundary(At("2021-06-01 10:00:30"), 60 * kSecond), At("2021-06-01 10:01:00"));
  // A time on a boundary gives the following boundary, not itself.
  EXPECT_EQ(m.NextBarBoundary(At("2021-06-01 10:00:00"), 60 * kSecond), At("2021-06-01 10:01:00"));
  EXPECT_EQ(m.NextBarBoundary(At("2021-06-01 10:00:00"), kDay), At("2021-06-01 16:00:00"));
  EXPECT_EQ(m.NextBarBoundary(At("2021-06-04 20:00:00"), kDay), At("2021-06-07 16:00:00"));
  EXPECT_EQ(m.BarStart(At("2021-06-04 21:30:00"), kDay), At("2021-06-04 16:00:00"));
  // With four-hour bars, 10:00:07 falls in the bar starting at 08:00.
  EXPECT_EQ(m.BarStart(At("2021-06-01 10:00:07"), 4 * 3600 * kSecond), At("2021-06-01 08:00:00"));
}

TEST(SimMarket, OptionsAndMainFollowTheirUnderlying) {
  SimMarket m(MarketCatalogue(), Config(500'000'000));
  const int64_t t = At("2021-06-01 10:00:00");
  const MarketQuote u = m.QuoteAt(Spec("SHFE.cu2201", t), t);
  const MarketQuote call = m.QuoteAt(Spec("SHFE.cu2201C56000", t), t);
  const MarketQuote put = m.QuoteAt(Spec("SHFE.cu2201P56000", t), t);
  // Put-call parity of undiscounted prices, up to the rounding of each price.
  EXPECT_NEAR(call.tick.last_price - put.tick.last_price, u.tick.last_price - 56000, 2.0);
  // A call with a lower strike must cost more.
  EXPECT_GT(m.QuoteAt(Spec("SHFE.cu2201C52000", t), t).tick.last_price, call.tick.last_price);

  const InstrumentSpec& main = Spec("LUM.main@DCE.m", t);
  for (const char* when : {"2021-06-01 10:00:00", "2021-08-20 14:00:00"}) {
    const int64_t at = At(when);
    const InstrumentSpec* contract = MarketCatalogue()->MainContract(main, at);
    ASSERT_NE(contract, nullptr);
    // The main symbol copies the quote of whichever contract it follows at that time, both before
    // and after the August roll.
    const MarketQuote a = m.QuoteAt(main, at), b = m.QuoteAt(*contract, at);
    EXPECT_EQ(a.tick.last_price, b.tick.last_price) << when;
    EXPECT_EQ(a.tick.volume, b.tick.volume) << when;
    EXPECT_EQ(a.upper_limit, b.upper_limit) << when;
  }
}

TEST(SimMarket, RefusesDurationsOutsideTheRange) {
  for (int64_t ok : {kSecond, 15 * kSecond, kDay, 3 * kDay})
    EXPECT_NO_THROW(SimMarket::CheckDuration(ok));
  for (int64_t bad :
       {int64_t{0}, int64_t{-kSecond}, kSecond / 2, 3 * kSecond / 2, kDay + kSecond}) {
    // Zero, negatives, fractions of a second, and lengths over a day that are not whole days all
    // throw.
    EXPECT_THROW(SimMarket::CheckDuration(bad), corvlib::Error) << bad;
  }
  // A 7-second tick interval is refused when the market is built, while the 5, 10 and 15 second
  // intervals used elsewhere are accepted.
  EXPECT_THROW(SimMarket(MarketCatalogue(), Config(7 * kSecond)), corvlib::Error);
}

TEST(SimMarket, LiveSettingsChooseSeedPaceAndSessions) {
  struct Case {
    const char* tick_ms;
    const char* sessions;
    int64_t tick;
    bool with_sessions;
  };
  for (const Case& c :
       {Case{"250", "1", 250'000'000, true}, Case{"60000", "0", 60'000'000'000, false},
        Case{"", "", 500'000'000, false}}) {
    // The third case sets both settings to empty strings, which gives 500 ms ticks with sessions
    // off.
    setenv("LUMORA2_SIM_TICK_MS", c.tick_ms, 1);
    setenv("LUMORA2_SIM_SESSIONS", c.sessions, 1);
    const MarketConfig live = MarketConfig::Live();
    EXPECT_EQ(live.tick_interval_ns, c.tick) << c.tick_ms;
    EXPECT_EQ(live.sessions, c.with_sessions) << c.sessions;
    // Backtest keeps sessions on whatever these live settings hold.
    EXPECT_TRUE(MarketConfig::Backtest().sessions);
  }
  setenv("LUMORA2_SIM_SEED", "12345", 1);
  EXPECT_EQ(MarketConfig::Live().seed, 12345u);
  // The environment is process-wide, so each setting is removed to keep it from reaching later
  // tests.
  unsetenv("LUMORA2_SIM_SEED");
  unsetenv("LUMORA2_SIM_TICK_MS");
  unsetenv("LUMORA2_SIM_SESSIONS");
}

// A sessions switch it does not take is an error naming the setting, not a silent off.
TEST(SimMarket, UnusableSessionsSettingsAreRefusedByName) {
  // Only the exact strings 1 and 0 are accepted. Words, padding, leading zeros and other numbers
  // all throw.
  for (const char* bad : {"true", "yes", "2", "01", " 1", "-1"}) {
    SCOPED_TRACE(std::string("LUMORA2_SIM_SESSIONS=") + bad);
    setenv("LUMORA2_SIM_SESSIONS", bad, 1);
    try {
      (void)MarketConfig::Live();
      ADD_FAILURE() << "accepted";
    } catch (const corvlib::Error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("设置 LUMORA2_SIM_SESSIONS 的值 \"") + bad +
                                           "\" 无效, 须为 1 (开) 或 0 (关).");
    }
  }
  unsetenv("LUMORA2_SIM_SESSIONS");
}

// A pace the market cannot keep is an error naming the setting, not a silent 500 ms.
TEST(SimMarket, UnusableTickSettingsAreRefusedByName) {
  for (const char* setting : {"LUMORA2_SIM_TICK_MS", "LUMORA2_SIM_BT_TICK_MS"}) {
    for (const char* bad :
         {"0", "-500", "7", "abc", "500ms", " 500", "1e3", "120000", "99999999999999999999"}) {
      SCOPED_TRACE(std::string(setting) + "=" + bad);
      setenv(setting, bad, 1);
      // Live and Backtest are both called. The case fails only if neither throws, and whichever
      // throws must give the message that names this setting.
      try {
        (void)MarketConfig::Live();
        (void)MarketConfig::Backtest();
        ADD_FAILURE() << "accepted";
      } catch (const corvlib::Error& e) {
        EXPECT_EQ(std::string(e.what()), std::string("设置 ") + setting + " 的值 \"" + bad +
                                             "\" 无效, 须为能整除 60000 的正整数 (毫秒).");
      }
      // The setting is removed after each value, so the next case starts from a clean environment.
      unsetenv(setting);
    }
  }
}

}  // namespace
}  // namespace corvlib
