#pragma once

// The simulated market: a pure function of (instrument, time, configuration).
// Daily settlement prices come from a seeded random walk kept inside the price
// limits; minute paths join them; ticks fall on a fixed grid inside each
// minute and reach exactly the minute's open, high, low and close. Quotes,
// ticks and K-lines of any period are built from the same ticks, so they agree
// and repeat exactly for the same seed.
//
// Trading days change at 16:00 China time, after every day session and before
// every night session; the settlement of a trading day is published at that
// instant. With sessions, ticks fall only inside the instrument's trading
// periods on business days (Monday to Friday; night periods belong to the next
// business day); without, the market trades around the clock every day.

#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "catalogue/catalogue.h"

namespace corvlib {

struct MarketConfig {
  uint64_t seed = 20160104;
  bool sessions = true;                    // trade only inside trading periods
  int64_t tick_interval_ns = 500'000'000;  // divides a minute

  // Live market: LUMORA2_SIM_SEED, LUMORA2_SIM_TICK_MS (500) and
  // LUMORA2_SIM_SESSIONS=1 (off: around the clock).
  static MarketConfig Live();
  // Backtest market: LUMORA2_SIM_SEED, LUMORA2_SIM_BT_TICK_MS (500), sessions.
  static MarketConfig Backtest();
};

// One tick: the columns of a tick serial row.
struct TickData {
  int64_t datetime = 0;
  int32_t trading_day = 0;  // yyyymmdd
  double last_price = std::numeric_limits<double>::quiet_NaN();
  double average = std::numeric_limits<double>::quiet_NaN();
  double highest = std::numeric_limits<double>::quiet_NaN();
  double lowest = std::numeric_limits<double>::quiet_NaN();
  double ask_price[5] = {};
  int32_t ask_volume[5] = {};
  double bid_price[5] = {};
  int32_t bid_volume[5] = {};
  int64_t volume = 0;  // of the trading day so far
  double amount = 0;   // of the trading day so far
  int64_t open_interest = 0;
};

// A quote: the last tick plus the figures of the trading day.
struct MarketQuote {
  bool valid = false;  // false: no market yet at that time (nothing else is set)
  TickData tick;
  double open = std::numeric_limits<double>::quiet_NaN();
  double close = std::numeric_limits<double>::quiet_NaN();       // once the day ended
  double settlement = std::numeric_limits<double>::quiet_NaN();  // once the day ended
  double upper_limit = std::numeric_limits<double>::quiet_NaN();
  double lower_limit = std::numeric_limits<double>::quiet_NaN();
  double pre_close = std::numeric_limits<double>::quiet_NaN();
  double pre_settlement = std::numeric_limits<double>::quiet_NaN();
  int64_t pre_open_interest = 0;
  // The contract whose market this is (a main symbol's contract of the tick's
  // trading day).
  const InstrumentSpec* source = nullptr;
};

// A K-line bar; datetime is its start.
struct BarData {
  int64_t datetime = 0;
  double open = 0, high = 0, low = 0, close = 0;
  int64_t volume = 0;
  int64_t open_oi = 0;   // open interest at the first tick
  int64_t close_oi = 0;  // open interest at the last tick
};

inline constexpr int64_t kNoEvent = std::numeric_limits<int64_t>::max();

class SimMarket {
 public:
  SimMarket(std::shared_ptr<const Catalogue> catalogue, MarketConfig config);
  ~SimMarket();
  SimMarket(const SimMarket&) = delete;
  SimMarket& operator=(const SimMarket&) = delete;

  const MarketConfig& config() const { return config_; }
  const Catalogue& catalogue() const { return *catalogue_; }

  // Trading day (yyyymmdd) an instant belongs to.
  int32_t TradingDayOf(int64_t t) const;
  // Whether the instrument has a market at t: listed, not expired, and (with
  // sessions) inside one of its trading periods.
  bool IsTrading(const InstrumentSpec& spec, int64_t t) const;
  // Listed and not expired at t.
  bool HasMarket(const InstrumentSpec& spec, int64_t t) const;

  // The newest tick at or before t; none before the first tick or when the
  // instrument never traded. After expiry it is the last tick before it.
  std::optional<TickData> LastTick(const InstrumentSpec& spec, int64_t t) const;
  // Its time alone, without making the tick.
  std::optional<int64_t> LastTickTime(const InstrumentSpec& spec, int64_t t) const;
  // Ticks with after < datetime <= until, oldest first; when there are more
  // than max_count, the newest max_count of them.
  std::vector<TickData> Ticks(const InstrumentSpec& spec, int64_t after, int64_t until,
                              size_t max_count) const;
  // The newest `count` ticks at or before t, oldest first.
  std::vector<TickData> TicksBefore(const InstrumentSpec& spec, int64_t t, size_t count) const;
  // Quote as of t; close and settlement once the trading day has ended.
  MarketQuote QuoteAt(const InstrumentSpec& spec, int64_t t) const;
  // The contract whose market a symbol shows at t: for a main symbol, its
  // contract of the trading day of the newest tick at or before t (of t's
  // trading day before any tick), so that the name rolls with the prices, at
  // the first tick of the day that rolls (its night session included), as
  // the K-lines do; nullptr when the product has no live contract then. Any
  // other symbol shows itself.
  const InstrumentSpec* SourceOf(const InstrumentSpec& spec, int64_t t) const;

  // Start of the bar holding t. Periods up to a day are cut at multiples of
  // the period in China time; whole days (and multiples) by trading day.
  int64_t BarStart(int64_t t, int64_t duration_ns) const;
  // The bar starting at bar_start, made of its ticks at or before `until`
  // (a forming bar when until falls inside it); none without ticks.
  std::optional<BarData> BarAt(const InstrumentSpec& spec, int64_t duration_ns, int64_t bar_start,
                               int64_t until) const;
  // The newest `count` bars with ticks, up to and including the one holding
  // `until` (forming), oldest first.
  std::vector<BarData> Bars(const InstrumentSpec& spec, int64_t duration_ns, int64_t until,
                            size_t count) const;
  // Throws corvlib::Error unless 1 s <= duration <= 1 day in whole seconds, or a
  // whole number of days.
  static void CheckDuration(int64_t duration_ns);

  // Next events strictly after t (kNoEvent when there is none).
  int64_t NextTickTime(const InstrumentSpec& spec, int64_t t) const;
  int64_t NextBarBoundary(int64_t t, int64_t duration_ns) const;
  // Next open or close of one of the instrument's trading periods.
  int64_t NextSessionEvent(const InstrumentSpec& spec, int64_t t) const;
  // Next end of a trading day (settlement).
  int64_t NextSettlement(int64_t t) const;

  // How many day tables (an instrument's minute figures of a trading day)
  // were built so far: the work behind the answers, for tests and benchmarks.
  uint64_t DayTablesBuilt() const;

 private:
  struct Impl;
  std::shared_ptr<const Catalogue> catalogue_;
  MarketConfig config_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvlib
