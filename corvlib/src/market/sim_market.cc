// SimMarket: the public face of the simulated market. It owns one of each
// piece below and serialises the calls into them, since they share caches.
// The market's files, one job each:
//
//   random             counter-based draws: hashes of their coordinates
//   time_grid          instants rounded to a step
//   trading_calendar   trading days and an instrument's trading intervals
//   contract_resolver  the contract a main symbol shows on a trading day
//   trading_hours      intervals of the contract shown, next open or close
//   tick_grid          where ticks fall (last tick at or before, next after)
//   instrument_keys    the random key of each instrument
//   price_path         product price paths: daily anchors, minute bridges
//   minute_shape       the ticks inside a minute of a path
//   pricing            how a day's prices follow the product path (limits, options)
//   price_model        an instrument's pricing on a day and its tick prices
//   volume_model       minute volumes and open interest
//   day_table_cache    minute figures per instrument and day, read by ticks and bars
//   order_book         the five bid and ask levels of a tick
//   tick_generator     ticks, and the last tick of the day before
//   bar_periods        where bars start and end
//   bar_aggregation    bars folded from the minute figures
//   market_config      MarketConfig from the settings

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "bar_aggregation.h"
#include "bar_periods.h"
#include "contract_resolver.h"
#include "corvlib/error.h"
#include "corvlib/time.h"
#include "day_table_cache.h"
#include "instrument_keys.h"
#include "market/market.h"
#include "order_book.h"
#include "price_model.h"
#include "price_path.h"
#include "tick_generator.h"
#include "tick_grid.h"
#include "trading_calendar.h"
#include "trading_hours.h"
#include "volume_model.h"

namespace corvlib {

struct SimMarket::Impl {
  Impl(const Catalogue& catalogue, const MarketConfig& config, int ticks_per_minute)
      : calendar(config.sessions),
        price_paths(config.seed, ticks_per_minute, catalogue.last_year()),
        instrument_keys(config.seed),
        contracts(catalogue),
        trading_hours(calendar, contracts),
        tick_grid(calendar, trading_hours, config.tick_interval_ns),
        volume_model(calendar, instrument_keys),
        price_model(calendar, price_paths, instrument_keys),
        day_tables(calendar, price_paths, price_model, volume_model, ticks_per_minute),
        order_books(instrument_keys, ticks_per_minute),
        tick_generator(calendar, contracts, tick_grid, day_tables, order_books,
                       config.tick_interval_ns),
        bar_periods(calendar),
        bar_aggregator(calendar, contracts, day_tables, config.tick_interval_ns) {}

  // The latest answers per symbol: a step with the clock where it was asks
  // the same again. The market is a pure function, so they stay right.
  struct KeptQuote {
    const InstrumentSpec* spec = nullptr;
    int64_t t = 0;
    MarketQuote quote;
  };
  struct KeptBar {
    const InstrumentSpec* spec = nullptr;
    int64_t duration_ns = 0, bar_start = 0, until = 0;
    std::optional<BarData> bar;
  };
  static constexpr size_t kKept = 8;
  static size_t Slot(const InstrumentSpec& spec) { return static_cast<size_t>(spec.index) % kKept; }
  // An expired contract's quote from `since` on: its last tick and its last
  // day's close and settlement, which nothing changes any more.
  struct FinalQuote {
    int64_t since = 0;
    MarketQuote quote;
  };

  MarketQuote Quote(const InstrumentSpec& spec, int64_t t);
  // The quote of a contract expired at t: made once, then kept, so that a
  // step costs the same however many contracts have expired.
  MarketQuote ExpiredQuote(const InstrumentSpec& spec, int64_t t);

  // Held by every call that reaches a cache; the calendar's day arithmetic needs none.
  std::recursive_mutex mutex;
  std::array<KeptQuote, kKept> kept_quotes;
  std::array<KeptBar, kKept> kept_bars;
  std::unordered_map<const InstrumentSpec*, FinalQuote> final_quotes;
  sim::TradingCalendar calendar;
  sim::PricePaths price_paths;
  sim::InstrumentKeys instrument_keys;
  sim::ContractResolver contracts;
  sim::TradingHours trading_hours;
  sim::TickGrid tick_grid;
  sim::VolumeModel volume_model;
  sim::PriceModel price_model;
  sim::DayTableCache day_tables;
  sim::OrderBookModel order_books;
  sim::TickGenerator tick_generator;
  sim::BarPeriods bar_periods;
  sim::BarAggregator bar_aggregator;
};

SimMarket::SimMarket(std::shared_ptr<const Catalogue> catalogue, MarketConfig config)
    : catalogue_(std::move(catalogue)), config_(config) {
  if (config_.tick_interval_ns <= 0 || kNanosPerMinute % config_.tick_interval_ns != 0) {
    throw corvlib::Error("tick interval must divide a minute");
  }
  const int ticks_per_minute = static_cast<int>(kNanosPerMinute / config_.tick_interval_ns);
  impl_ = std::make_unique<Impl>(*catalogue_, config_, ticks_per_minute);
}

SimMarket::~SimMarket() = default;

int32_t SimMarket::TradingDayOf(int64_t t) const {
  return civil::YmdOfDays(impl_->calendar.TradingDayOf(t));
}

bool SimMarket::HasMarket(const InstrumentSpec& spec, int64_t t) const {
  return spec.IsListedAt(t) && !spec.IsExpiredAt(t);
}

bool SimMarket::IsTrading(const InstrumentSpec& spec, int64_t t) const {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  if (!HasMarket(spec, t)) return false;
  return impl_->trading_hours.InsideInterval(spec, t);
}

std::optional<TickData> SimMarket::LastTick(const InstrumentSpec& spec, int64_t t) const {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  const std::optional<int64_t> tick_time = impl_->tick_grid.LastTickTime(spec, t);
  if (!tick_time) return std::nullopt;
  return impl_->tick_generator.TickAt(spec, *tick_time);
}

std::vector<TickData> SimMarket::Ticks(const InstrumentSpec& spec, int64_t after, int64_t until,
                                       size_t max_count) const {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  std::vector<int64_t> times;  // newest first
  std::optional<int64_t> tick_time = impl_->tick_grid.LastTickTime(spec, until);
  while (tick_time && *tick_time > after && times.size() < max_count) {
    times.push_back(*tick_time);
    tick_time = impl_->tick_grid.LastTickTime(spec, *tick_time - 1);
  }
  std::vector<TickData> out;
  out.reserve(times.size());
  for (auto it = times.rbegin(); it != times.rend(); ++it) {
    out.push_back(impl_->tick_generator.TickAt(spec, *it));
  }
  return out;
}

std::vector<TickData> SimMarket::TicksBefore(const InstrumentSpec& spec, int64_t t,
                                             size_t count) const {
  return Ticks(spec, std::numeric_limits<int64_t>::min(), t, count);
}

MarketQuote SimMarket::QuoteAt(const InstrumentSpec& spec, int64_t t) const {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  Impl& impl = *impl_;
  if (spec.IsExpiredAt(t)) return impl.ExpiredQuote(spec, t);
  Impl::KeptQuote& kept = impl.kept_quotes[Impl::Slot(spec)];
  if (kept.spec == &spec && kept.t == t) return kept.quote;
  kept.spec = nullptr;
  kept.quote = impl.Quote(spec, t);
  kept.spec = &spec;
  kept.t = t;
  return kept.quote;
}

const InstrumentSpec* SimMarket::SourceOf(const InstrumentSpec& spec, int64_t t) const {
  if (spec.ins_class != kInsCont) return &spec;
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  const std::optional<int64_t> tick_time = impl_->tick_grid.LastTickTime(spec, t);
  return impl_->contracts.Resolve(spec, impl_->calendar.TradingDayOf(tick_time ? *tick_time : t));
}

MarketQuote SimMarket::Impl::ExpiredQuote(const InstrumentSpec& spec, int64_t t) {
  const auto kept = final_quotes.find(&spec);
  if (kept != final_quotes.end() && t >= kept->second.since) return kept->second.quote;
  MarketQuote quote = Quote(spec, t);
  // No tick comes after the expiry; the close and settlement come at the end
  // of the last tick's trading day, which may be after it.
  int64_t since = spec.expire_datetime;
  if (quote.valid) {
    since = std::max(since, calendar.SpanEnd(calendar.TradingDayOf(quote.tick.datetime)));
  }
  if (t >= since) final_quotes[&spec] = {since, quote};
  return quote;
}

MarketQuote SimMarket::Impl::Quote(const InstrumentSpec& spec, int64_t t) {
  Impl& impl = *this;
  MarketQuote quote;
  const std::optional<int64_t> tick_time = impl.tick_grid.LastTickTime(spec, t);
  if (!tick_time) return quote;
  quote.valid = true;
  const int64_t day = impl.calendar.TradingDayOf(*tick_time);
  const InstrumentSpec& resolved = *impl.contracts.Resolve(spec, day);
  quote.source = &resolved;
  const sim::DayTable& table = impl.day_tables.TableOf(resolved, day);
  quote.tick = impl.tick_generator.TickAt(table, spec, resolved, day, *tick_time);
  const sim::Pricing& pricing = table.pricing;
  quote.open = table.Price(table.raw_minutes.front().open, 0);
  quote.upper_limit = pricing.Upper();
  quote.lower_limit = pricing.Lower();
  quote.pre_settlement = pricing.PreSettlement();
  if (t >= impl.calendar.SpanEnd(day)) {  // the trading day is over: closed and settled
    quote.close = quote.tick.last_price;
    quote.settlement = pricing.Settlement();
  }
  // The day before of the contract shown: after a roll, the new one's.
  const std::optional<TickData> previous = impl.tick_generator.PreviousDayTick(resolved, day);
  if (previous) {
    quote.pre_close = previous->last_price;
    quote.pre_open_interest = previous->open_interest;
  } else {
    quote.pre_close = quote.pre_settlement;
  }
  return quote;
}

void SimMarket::CheckDuration(int64_t duration_ns) { sim::CheckBarDuration(duration_ns); }

int64_t SimMarket::BarStart(int64_t t, int64_t duration_ns) const {
  CheckDuration(duration_ns);
  return impl_->bar_periods.BarStart(t, duration_ns);
}

std::optional<BarData> SimMarket::BarAt(const InstrumentSpec& spec, int64_t duration_ns,
                                        int64_t bar_start, int64_t until) const {
  CheckDuration(duration_ns);
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  if (until < bar_start) return std::nullopt;
  Impl::KeptBar& kept = impl_->kept_bars[Impl::Slot(spec)];
  if (kept.spec == &spec && kept.duration_ns == duration_ns && kept.bar_start == bar_start &&
      kept.until == until) {
    return kept.bar;
  }
  const int64_t bar_end = impl_->bar_periods.NextBarBoundary(bar_start, duration_ns);
  auto bar = impl_->bar_aggregator.Aggregate(spec, bar_start, std::min(bar_end, until + 1));
  kept = {&spec, duration_ns, bar_start, until, bar};
  return bar;
}

std::vector<BarData> SimMarket::Bars(const InstrumentSpec& spec, int64_t duration_ns, int64_t until,
                                     size_t count) const {
  CheckDuration(duration_ns);
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  Impl& impl = *impl_;
  std::vector<BarData> out;  // newest first until reversed
  std::optional<int64_t> tick_time = impl.tick_grid.LastTickTime(spec, until);
  while (tick_time && out.size() < count) {
    const int64_t bar_start = impl.bar_periods.BarStart(*tick_time, duration_ns);
    const int64_t bar_end =
        std::min(impl.bar_periods.NextBarBoundary(bar_start, duration_ns), until + 1);
    auto bar = impl.bar_aggregator.Aggregate(spec, bar_start, bar_end);
    // The newest bar is the one asked for again while it forms.
    if (out.empty()) impl.kept_bars[Impl::Slot(spec)] = {&spec, duration_ns, bar_start, until, bar};
    if (bar) out.push_back(*bar);
    tick_time = impl.tick_grid.LastTickTime(spec, bar_start - 1);
  }
  std::reverse(out.begin(), out.end());
  return out;
}

int64_t SimMarket::NextTickTime(const InstrumentSpec& spec, int64_t t) const {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  return impl_->tick_grid.NextTickTime(spec, t);
}

std::optional<int64_t> SimMarket::LastTickTime(const InstrumentSpec& spec, int64_t t) const {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  return impl_->tick_grid.LastTickTime(spec, t);
}

int64_t SimMarket::NextBarBoundary(int64_t t, int64_t duration_ns) const {
  CheckDuration(duration_ns);
  return impl_->bar_periods.NextBarBoundary(t, duration_ns);
}

int64_t SimMarket::NextSessionEvent(const InstrumentSpec& spec, int64_t t) const {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  return impl_->trading_hours.NextSessionEvent(spec, t);
}

int64_t SimMarket::NextSettlement(int64_t t) const {
  return impl_->calendar.SpanEnd(impl_->calendar.TradingDayOf(t));
}

uint64_t SimMarket::DayTablesBuilt() const {
  std::lock_guard<std::recursive_mutex> lock(impl_->mutex);
  return impl_->day_tables.builds();
}

}  // namespace corvlib
