#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "corvlib/market.h"
#include "corvlib/settings.h"
#include "corvlib/time.h"
#include "corvlib/error.h"
#include "price_path.h"
#include "pricing.h"
#include "random.h"
#include "trading_calendar.h"

namespace corvlib {

using sim::Hash;
using sim::Interval;
using sim::Pricing;
using sim::RawMinute;

namespace {

int64_t FloorTo(int64_t t, int64_t step) { return FloorDiv(t, step) * step; }
int64_t CeilTo(int64_t t, int64_t step) { return -FloorDiv(-t, step) * step; }

constexpr int64_t kChinaOffset = kChinaOffsetHours * kNanosPerHour;
// How far back or ahead a search for a trading interval goes (weekends and
// instruments whose main contract is missing for a few days).
constexpr int kSearchDays = 40;
constexpr size_t kMaxDayTables = 512;

}  // namespace

struct SimMarket::Impl {
  // Minute figures of one instrument on one trading day, for quotes.
  struct DayTable {
    Pricing pricing;
    std::vector<int64_t> minutes;  // epoch minute index, ascending
    std::vector<RawMinute> raw;
    std::vector<int64_t> volume;      // of the minute
    std::vector<int64_t> cum_volume;  // before the minute
    // Amount before each minute; it needs every tick, so it is summed as far
    // as a quote has asked (amount_known minutes).
    std::vector<double> cum_amount;
    size_t amount_known = 0;
    std::vector<double> run_high;  // through the minute
    std::vector<double> run_low;
    // The figures of the day before, once asked for.
    bool has_previous = false;
    std::optional<TickData> previous;
    // Ticks of the minute asked for last: price, amount, high and low through each.
    int64_t ticks_of = -1;
    std::vector<double> price, amount_through, high_through, low_through;
    std::vector<int64_t> volume_through;
  };

  Impl(const Catalogue& cat, const MarketConfig& config)
      : cat(cat),
        cal(config.sessions),
        dt(config.tick_interval_ns),
        n(static_cast<int>(kNanosPerMinute / config.tick_interval_ns)),
        seed(config.seed),
        paths(config.seed, static_cast<int>(kNanosPerMinute / config.tick_interval_ns),
              cat.last_year()) {}

  const Catalogue& cat;
  sim::TradingCalendar cal;
  int64_t dt;
  int n;
  uint64_t seed;
  sim::PricePaths paths;
  std::recursive_mutex mu;
  std::unordered_map<uint64_t, std::shared_ptr<DayTable>> days;
  std::unordered_map<int32_t, uint64_t> keys;
  std::unordered_map<uint64_t, const InstrumentSpec*> mains;  // (main symbol, day) -> contract
  std::vector<Interval> scratch;  // for the searches, which call nothing that uses it

  // ---- instruments -------------------------------------------------------

  uint64_t KeyOf(const InstrumentSpec& spec) {
    auto it = keys.find(spec.index);
    if (it != keys.end()) return it->second;
    const uint64_t key =
        Hash(seed, sim::HashText(spec.symbol), static_cast<uint64_t>(spec.delivery_year));
    keys.emplace(spec.index, key);
    return key;
  }

  // The instrument whose market a symbol shows on a trading day: main
  // continuous symbols show their main contract; others themselves.
  const InstrumentSpec* Resolve(const InstrumentSpec& spec, int64_t day) {
    if (spec.ins_class != kInsCont) return &spec;
    const uint64_t key = Hash(static_cast<uint64_t>(spec.index), static_cast<uint64_t>(day));
    auto it = mains.find(key);
    if (it != mains.end()) return it->second;
    if (mains.size() >= kMaxDayTables) mains.clear();
    const InstrumentSpec* main = cat.MainContract(spec, civil::InstantOf(day, 0));
    mains.emplace(key, main);
    return main;
  }

  void Intervals(const InstrumentSpec& spec, int64_t day, std::vector<Interval>& out) {
    const InstrumentSpec* r = Resolve(spec, day);
    if (r == nullptr) {
      out.clear();
      return;
    }
    cal.Intervals(*r, day, out);
  }

  double BaseVolume(const InstrumentSpec& spec) const {
    const ProductSpec& p = *spec.product;
    if (p.ins_class == kInsStock || p.ins_class == kInsFund) {
      if (spec.ins_class == kInsOption) return 20;
      return std::max(100.0, std::round(5e4 / p.base_price) * 100);
    }
    const double lots = std::clamp(std::round(2e7 / (p.base_price * p.volume_multiple)), 1.0, 2e5);
    return spec.ins_class == kInsOption ? std::max(1.0, std::round(lots / 20)) : lots;
  }

  int64_t MinuteVolume(const InstrumentSpec& spec, int64_t minute) {
    const double u = sim::Uniform(Hash(KeyOf(spec), 0x56, static_cast<uint64_t>(minute)));
    return static_cast<int64_t>(std::llround(BaseVolume(spec) * (0.3 + 1.4 * u)));
  }

  // Cumulative volume of ticks 0..k of a minute: the minute's volume spread evenly.
  int64_t VolumeThrough(int64_t minute_volume, int k) const { return minute_volume * (k + 1) / n; }

  double OpenInterestLevel(const InstrumentSpec& spec, int64_t day) {
    const uint64_t key = KeyOf(spec);
    const double phase = sim::Uniform(Hash(key, 0x0F)) * 6.283185307179586;
    const double wave = std::sin(static_cast<double>(day) / 40 * 6.283185307179586 + phase);
    const double noise = sim::Uniform(Hash(key, 0x01, static_cast<uint64_t>(day))) - 0.5;
    return BaseVolume(spec) * 3000 * (1 + 0.15 * wave + 0.05 * noise);
  }

  int64_t OpenInterest(const InstrumentSpec& spec, int64_t t) {
    const ProductSpec& p = *spec.product;
    if ((p.ins_class == kInsStock || p.ins_class == kInsFund) && spec.ins_class != kInsOption)
      return 0;
    const int64_t day = cal.TradingDayOf(t);
    const int64_t start = cal.SpanStart(day), end = cal.SpanEnd(day);
    const double f = static_cast<double>(t - start) / static_cast<double>(end - start);
    const double a = OpenInterestLevel(spec, day), b = OpenInterestLevel(spec, cal.Next(day));
    const int64_t minute = FloorDiv(t, kNanosPerMinute);
    const double jitter =
        (sim::Uniform(Hash(KeyOf(spec), 0x02, static_cast<uint64_t>(minute))) - 0.5) * 0.003 * a;
    return std::max<int64_t>(0, std::llround(a + (b - a) * f + jitter));
  }

  // ---- prices ------------------------------------------------------------

  double ContractFactor(const InstrumentSpec& spec) {
    if (spec.ins_class != kInsFuture) return 1;
    return 1 + 0.03 * (sim::Uniform(Hash(KeyOf(spec), 0xFAC)) - 0.5);
  }

  Pricing PricingOf(const InstrumentSpec& resolved, int64_t day) {
    Pricing pr;
    pr.day = day;
    const bool is_option = resolved.ins_class == kInsOption;
    pr.linear = is_option ? resolved.underlying : &resolved;
    pr.option = is_option ? &resolved : nullptr;
    const InstrumentSpec& lin = *pr.linear;
    const ProductSpec& product = *lin.product;
    pr.factor = ContractFactor(lin);
    const double tick = lin.price_tick;
    const int decs = lin.price_decs;
    pr.pre_settlement =
        sim::RoundToTick(paths.Anchor(product, cal.Previous(day)) * pr.factor, tick, decs);
    pr.upper = sim::RoundTo(
        std::floor(pr.pre_settlement * (1 + lin.limit_ratio) / tick + 1e-9) * tick, decs);
    pr.lower = sim::RoundTo(
        std::ceil(pr.pre_settlement * (1 - lin.limit_ratio) / tick - 1e-9) * tick, decs);
    pr.lower = std::max(pr.lower, tick);
    pr.settlement = std::clamp(sim::RoundToTick(paths.Anchor(product, day) * pr.factor, tick, decs),
                               pr.lower, pr.upper);
    if (is_option) {
      const InstrumentSpec& o = resolved;
      const bool call = o.option_class != kPut;
      const int64_t start = cal.SpanStart(day), end = cal.SpanEnd(day);
      auto value = [&](double u, int64_t at) {
        return sim::RoundToTick(
            std::max(sim::BlackValue(u, o.strike_price, o.expire_datetime - at, call),
                     o.price_tick),
            o.price_tick, o.price_decs);
      };
      // Widest values the day can reach: the richest underlying at the start,
      // the poorest at the end.
      pr.option_upper = value(call ? pr.upper : pr.lower, start);
      pr.option_lower = value(call ? pr.lower : pr.upper, end);
      pr.option_settlement = pr.OptionPrice(pr.settlement, civil::InstantOf(day, 15 * 3600));
      pr.option_pre_settlement =
          value(pr.pre_settlement, civil::InstantOf(cal.Previous(day), 15 * 3600));
    }
    return pr;
  }

  // Price of tick k of a minute.
  double TickPrice(const Pricing& pr, int64_t minute, int k, const RawMinute& raw) {
    return pr.Price(paths.Tick(*pr.linear->product, minute, k, raw), minute);
  }

  // ---- day tables --------------------------------------------------------

  std::shared_ptr<DayTable> Day(const InstrumentSpec& resolved, int64_t day) {
    const uint64_t key = Hash(static_cast<uint64_t>(resolved.index), static_cast<uint64_t>(day));
    auto it = days.find(key);
    if (it != days.end()) return it->second;
    if (days.size() >= kMaxDayTables) days.clear();
    auto table = std::make_shared<DayTable>();
    table->pricing = PricingOf(resolved, day);
    const Pricing& pr = table->pricing;
    const ProductSpec& product = *pr.linear->product;
    std::vector<Interval> intervals;
    cal.Intervals(resolved, day, intervals);
    int64_t volume = 0;
    double high = -INFINITY, low = INFINITY;
    for (const Interval& iv : intervals) {
      for (int64_t m = FloorDiv(iv.first, kNanosPerMinute); m * kNanosPerMinute < iv.second; ++m) {
        const RawMinute raw = paths.Minute(product, m);
        const int64_t v = MinuteVolume(resolved, m);
        table->minutes.push_back(m);
        table->raw.push_back(raw);
        table->volume.push_back(v);
        table->cum_volume.push_back(volume);
        volume += v;
        const double a = pr.Price(raw.high, m), b = pr.Price(raw.low, m);
        high = std::max({high, a, b});
        low = std::min({low, a, b});
        table->run_high.push_back(high);
        table->run_low.push_back(low);
      }
    }
    table->cum_amount.assign(table->minutes.size() + 1, 0.0);
    days.emplace(key, table);
    return table;
  }

  // ---- ticks -------------------------------------------------------------

  std::optional<int64_t> LastTickTime(const InstrumentSpec& spec, int64_t t) {
    if (t < spec.list_datetime) return std::nullopt;
    if (spec.expire_datetime != 0) t = std::min(t, spec.expire_datetime - 1);
    int64_t day = cal.TradingDayOf(t);
    std::vector<Interval>& intervals = scratch;
    for (int i = 0; i < kSearchDays; ++i) {
      Intervals(spec, day, intervals);
      for (auto it = intervals.rbegin(); it != intervals.rend(); ++it) {
        if (it->first <= t) return FloorTo(std::min(t, it->second - 1), dt);
      }
      day = cal.Previous(day);
      if (cal.SpanEnd(day) <= spec.list_datetime) break;
    }
    return std::nullopt;
  }

  int64_t NextTickTime(const InstrumentSpec& spec, int64_t t) {
    if (spec.expire_datetime != 0 && t >= spec.expire_datetime) return kNoEvent;
    const int64_t g = std::max(CeilTo(t + 1, dt), CeilTo(spec.list_datetime, dt));
    int64_t day = cal.TradingDayOf(g);
    std::vector<Interval>& intervals = scratch;
    for (int i = 0; i < kSearchDays; ++i) {
      Intervals(spec, day, intervals);
      for (const Interval& iv : intervals) {
        if (iv.second > g) return std::max(iv.first, g);
      }
      day = cal.Next(day);
      if (spec.expire_datetime != 0 && cal.SpanStart(day) >= spec.expire_datetime) break;
    }
    return kNoEvent;
  }

  // Fills the per-tick figures of minute i of a day table, summing the
  // amounts of the minutes before it first.
  void MinuteTicks(DayTable& table, const InstrumentSpec& resolved, size_t i) {
    while (table.amount_known < i) TickFigures(table, resolved, table.amount_known);
    if (table.ticks_of != static_cast<int64_t>(i)) TickFigures(table, resolved, i);
  }

  void TickFigures(DayTable& table, const InstrumentSpec& resolved, size_t i) {
    const int64_t minute = table.minutes[i];
    const int64_t v = table.volume[i];
    const double multiple = resolved.volume_multiple;
    const size_t count = static_cast<size_t>(n);
    table.price.resize(count);
    table.amount_through.resize(count);
    table.high_through.resize(count);
    table.low_through.resize(count);
    table.volume_through.resize(count);
    paths.Ticks(*table.pricing.linear->product, minute, table.raw[i], table.price.data());
    double high = i > 0 ? table.run_high[i - 1] : -INFINITY;
    double low = i > 0 ? table.run_low[i - 1] : INFINITY;
    double amount = table.cum_amount[i];
    int64_t before = 0;
    for (size_t j = 0; j < count; ++j) {
      const double price = table.pricing.Price(table.price[j], minute);
      const int64_t through = VolumeThrough(v, static_cast<int>(j));
      amount += price * static_cast<double>(through - before) * multiple;
      before = through;
      high = std::max(high, price);
      low = std::min(low, price);
      table.price[j] = price;
      table.amount_through[j] = amount;
      table.high_through[j] = high;
      table.low_through[j] = low;
      table.volume_through[j] = table.cum_volume[i] + through;
    }
    table.ticks_of = static_cast<int64_t>(i);
    if (table.amount_known == i) {
      table.cum_amount[i + 1] = amount;
      table.amount_known = i + 1;
    }
  }

  TickData TickAt(const InstrumentSpec& spec, int64_t tau) {
    const int64_t day = cal.TradingDayOf(tau);
    const InstrumentSpec& resolved = *Resolve(spec, day);
    std::shared_ptr<DayTable> table = Day(resolved, day);
    const Pricing& pr = table->pricing;
    const int64_t minute = FloorDiv(tau, kNanosPerMinute);
    const size_t i =
        static_cast<size_t>(std::lower_bound(table->minutes.begin(), table->minutes.end(), minute) -
                            table->minutes.begin());
    if (i == table->minutes.size() || table->minutes[i] != minute) {
      throw corvlib::Error("no market for " + spec.symbol + " at " + EpochNanoToString(tau));
    }
    const int k = static_cast<int>((tau - minute * kNanosPerMinute) / dt);
    MinuteTicks(*table, resolved, i);
    TickData tick;
    tick.datetime = tau;
    tick.trading_day = civil::YmdOfDays(day);
    tick.last_price = table->price[k];
    tick.highest = table->high_through[k];
    tick.lowest = table->low_through[k];
    tick.volume = table->volume_through[k];
    tick.amount = table->amount_through[k];
    tick.average = tick.volume > 0
                       ? tick.amount / (static_cast<double>(tick.volume) * resolved.volume_multiple)
                       : tick.last_price;
    tick.open_interest = OpenInterest(resolved, tau);
    FillBook(tick, pr, resolved, minute, k, table->volume[i]);
    return tick;
  }

  // Last tick of the trading day before `day`, cached with the day's table.
  std::optional<TickData> PreviousDayTick(const InstrumentSpec& spec, int64_t day) {
    const InstrumentSpec* resolved = Resolve(spec, day);
    if (resolved != &spec) {  // a main symbol: the day before may show another contract
      const std::optional<int64_t> tau = LastTickTime(spec, cal.SpanStart(day) - 1);
      if (!tau) return std::nullopt;
      return TickAt(spec, *tau);
    }
    std::shared_ptr<DayTable> table = Day(*resolved, day);
    if (!table->has_previous) {
      const std::optional<int64_t> tau = LastTickTime(spec, cal.SpanStart(day) - 1);
      if (tau) table->previous = TickAt(spec, *tau);
      table->has_previous = true;
    }
    return table->previous;
  }

  void FillBook(TickData& tick, const Pricing& pr, const InstrumentSpec& resolved, int64_t minute,
                int k, int64_t minute_volume) {
    const double tick_size = pr.Tick();
    const int decs = pr.Decimals();
    const uint64_t h = Hash(KeyOf(resolved), 0xB00C, static_cast<uint64_t>(minute * n + k));
    // The last trade was either at the bid or at the ask.
    const double bid1 = (h & 1) != 0 ? tick.last_price - tick_size : tick.last_price;
    const int64_t depth = std::max<int64_t>(1, minute_volume / n * 4 + 4);
    for (int level = 0; level < 5; ++level) {
      const double ask = sim::RoundTo(bid1 + (level + 1) * tick_size, decs);
      const double bid = sim::RoundTo(bid1 - level * tick_size, decs);
      const uint64_t hv = Hash(h, static_cast<uint64_t>(level));
      const bool ask_ok = ask <= pr.Upper() + 1e-9;
      const bool bid_ok = bid >= pr.Lower() - 1e-9;
      tick.ask_price[level] = ask_ok ? ask : std::nan("");
      tick.ask_volume[level] =
          ask_ok ? static_cast<int32_t>(1 + hv % static_cast<uint64_t>(depth)) : 0;
      tick.bid_price[level] = bid_ok ? bid : std::nan("");
      tick.bid_volume[level] =
          bid_ok ? static_cast<int32_t>(1 + (hv >> 32) % static_cast<uint64_t>(depth)) : 0;
    }
  }

  // ---- bars --------------------------------------------------------------

  int64_t BarStart(int64_t t, int64_t duration) const {
    if (duration < kNanosPerDay) return FloorTo(t + kChinaOffset, duration) - kChinaOffset;
    const int64_t k = duration / kNanosPerDay;
    const int64_t ordinal = cal.Ordinal(cal.TradingDayOf(t));
    return cal.SpanStart(cal.DayOfOrdinal(FloorDiv(ordinal, k) * k));
  }

  int64_t NextBarBoundary(int64_t t, int64_t duration) const {
    if (duration < kNanosPerDay) return BarStart(t, duration) + duration;
    const int64_t k = duration / kNanosPerDay;
    const int64_t ordinal = cal.Ordinal(cal.TradingDayOf(t));
    return cal.SpanEnd(cal.DayOfOrdinal(FloorDiv(ordinal, k) * k + k - 1));
  }

  // Every tick in [from, to) folded into one bar.
  std::optional<BarData> Aggregate(const InstrumentSpec& spec, int64_t from, int64_t to) {
    std::optional<BarData> bar;
    int64_t last_tick = 0;
    const InstrumentSpec* last_resolved = nullptr;
    std::vector<Interval> intervals;
    for (int64_t day = cal.TradingDayOf(from); cal.SpanStart(day) < to; day = cal.Next(day)) {
      const InstrumentSpec* resolved = Resolve(spec, day);
      if (resolved == nullptr) continue;
      cal.Intervals(*resolved, day, intervals);
      if (intervals.empty()) continue;
      const Pricing pr = PricingOf(*resolved, day);
      const ProductSpec& product = *pr.linear->product;
      for (const Interval& iv : intervals) {
        const int64_t first = CeilTo(std::max(iv.first, from), dt);
        const int64_t last = FloorTo(std::min(iv.second, to) - 1, dt);
        if (first > last) continue;
        for (int64_t m = FloorDiv(first, kNanosPerMinute); m <= FloorDiv(last, kNanosPerMinute);
             ++m) {
          const int64_t m0 = m * kNanosPerMinute;
          const int k0 = first > m0 ? static_cast<int>((first - m0) / dt) : 0;
          const int k1 = last < m0 + kNanosPerMinute ? static_cast<int>((last - m0) / dt) : n - 1;
          const RawMinute raw = paths.Minute(product, m);
          double open, close, high, low;
          if (k0 == 0 && k1 == n - 1) {
            open = pr.Price(raw.open, m);
            close = pr.Price(raw.close, m);
            const double a = pr.Price(raw.high, m), b = pr.Price(raw.low, m);
            high = std::max(a, b);
            low = std::min(a, b);
          } else {
            open = close = TickPrice(pr, m, k0, raw);
            high = low = open;
            for (int k = k0 + 1; k <= k1; ++k) {
              close = TickPrice(pr, m, k, raw);
              high = std::max(high, close);
              low = std::min(low, close);
            }
          }
          const int64_t v = MinuteVolume(*resolved, m);
          const int64_t volume = VolumeThrough(v, k1) - (k0 > 0 ? VolumeThrough(v, k0 - 1) : 0);
          if (!bar) {
            bar = BarData{};
            bar->datetime = from;
            bar->open = open;
            bar->high = high;
            bar->low = low;
            bar->open_oi = OpenInterest(*resolved, m0 + k0 * dt);
          }
          bar->high = std::max(bar->high, high);
          bar->low = std::min(bar->low, low);
          bar->close = close;
          bar->volume += volume;
          last_tick = m0 + k1 * dt;
          last_resolved = resolved;
        }
      }
    }
    if (bar) bar->close_oi = OpenInterest(*last_resolved, last_tick);
    return bar;
  }
};

// ---- MarketConfig ----------------------------------------------------------

namespace {

int64_t TickIntervalFrom(const char* setting) {
  const std::string text = settings::Get(setting, "500");
  int64_t ms = 500;
  try {
    ms = std::stoll(text);
  } catch (const std::exception&) {
    ms = 500;
  }
  // The grid must divide a minute; anything else falls back to the default.
  if (ms <= 0 || 60000 % ms != 0) ms = 500;
  return ms * 1'000'000;
}

uint64_t SeedFromSettings() {
  const std::string text = settings::Get("LUMORA2_SIM_SEED");
  if (text.empty()) return MarketConfig{}.seed;
  try {
    return std::stoull(text);
  } catch (const std::exception&) {
    return sim::HashText(text);  // any text is a seed
  }
}

}  // namespace

MarketConfig MarketConfig::Live() {
  MarketConfig c;
  c.seed = SeedFromSettings();
  c.sessions = settings::Enabled("LUMORA2_SIM_SESSIONS");
  c.tick_interval_ns = TickIntervalFrom("LUMORA2_SIM_TICK_MS");
  return c;
}

MarketConfig MarketConfig::Backtest() {
  MarketConfig c;
  c.seed = SeedFromSettings();
  c.sessions = true;
  c.tick_interval_ns = TickIntervalFrom("LUMORA2_SIM_BT_TICK_MS");
  return c;
}

// ---- SimMarket ---------------------------------------------------------------

SimMarket::SimMarket(std::shared_ptr<const Catalogue> catalogue, MarketConfig config)
    : catalogue_(std::move(catalogue)), config_(config) {
  if (config_.tick_interval_ns <= 0 || kNanosPerMinute % config_.tick_interval_ns != 0) {
    throw corvlib::Error("tick interval must divide a minute");
  }
  impl_ = std::make_unique<Impl>(*catalogue_, config_);
}

SimMarket::~SimMarket() = default;

int32_t SimMarket::TradingDayOf(int64_t t) const {
  return civil::YmdOfDays(impl_->cal.TradingDayOf(t));
}

bool SimMarket::HasMarket(const InstrumentSpec& spec, int64_t t) const {
  return spec.IsListedAt(t) && !spec.IsExpiredAt(t);
}

bool SimMarket::IsTrading(const InstrumentSpec& spec, int64_t t) const {
  std::lock_guard<std::recursive_mutex> lock(impl_->mu);
  if (!HasMarket(spec, t)) return false;
  std::vector<Interval> intervals;
  impl_->Intervals(spec, impl_->cal.TradingDayOf(t), intervals);
  for (const Interval& iv : intervals) {
    if (iv.first <= t && t < iv.second) return true;
  }
  return false;
}

std::optional<TickData> SimMarket::LastTick(const InstrumentSpec& spec, int64_t t) const {
  std::lock_guard<std::recursive_mutex> lock(impl_->mu);
  const std::optional<int64_t> tau = impl_->LastTickTime(spec, t);
  if (!tau) return std::nullopt;
  return impl_->TickAt(spec, *tau);
}

std::vector<TickData> SimMarket::Ticks(const InstrumentSpec& spec, int64_t after, int64_t until,
                                       size_t max_count) const {
  std::lock_guard<std::recursive_mutex> lock(impl_->mu);
  std::vector<int64_t> times;
  std::optional<int64_t> tau = impl_->LastTickTime(spec, until);
  while (tau && *tau > after && times.size() < max_count) {
    times.push_back(*tau);
    tau = impl_->LastTickTime(spec, *tau - 1);
  }
  std::vector<TickData> out;
  out.reserve(times.size());
  for (auto it = times.rbegin(); it != times.rend(); ++it) out.push_back(impl_->TickAt(spec, *it));
  return out;
}

std::vector<TickData> SimMarket::TicksBefore(const InstrumentSpec& spec, int64_t t,
                                             size_t count) const {
  return Ticks(spec, std::numeric_limits<int64_t>::min(), t, count);
}

MarketQuote SimMarket::QuoteAt(const InstrumentSpec& spec, int64_t t) const {
  std::lock_guard<std::recursive_mutex> lock(impl_->mu);
  MarketQuote q;
  const std::optional<int64_t> tau = impl_->LastTickTime(spec, t);
  if (!tau) return q;
  Impl& im = *impl_;
  q.valid = true;
  q.tick = im.TickAt(spec, *tau);
  const int64_t day = im.cal.TradingDayOf(*tau);
  const InstrumentSpec& resolved = *im.Resolve(spec, day);
  auto table = im.Day(resolved, day);
  const Pricing& pr = table->pricing;
  q.open = pr.Price(table->raw.front().open, table->minutes.front());
  q.upper_limit = pr.Upper();
  q.lower_limit = pr.Lower();
  q.pre_settlement = pr.PreSettlement();
  if (t >= im.cal.SpanEnd(day)) {  // the trading day is over: closed and settled
    q.close = q.tick.last_price;
    q.settlement = pr.Settlement();
  }
  const std::optional<TickData> previous = im.PreviousDayTick(spec, day);
  if (previous) {
    q.pre_close = previous->last_price;
    q.pre_open_interest = previous->open_interest;
  } else {
    q.pre_close = q.pre_settlement;
  }
  return q;
}

void SimMarket::CheckDuration(int64_t duration_ns) {
  const bool whole_seconds = duration_ns >= kNanosPerSecond && duration_ns % kNanosPerSecond == 0;
  const bool fits = duration_ns <= kNanosPerDay || duration_ns % kNanosPerDay == 0;
  if (!whole_seconds || !fits) {
    throw corvlib::Error("K线周期必须是 1 秒到 1 天之间的整秒数或整天数, 当前为 " +
                         std::to_string(duration_ns) + " 纳秒");
  }
}

int64_t SimMarket::BarStart(int64_t t, int64_t duration_ns) const {
  CheckDuration(duration_ns);
  return impl_->BarStart(t, duration_ns);
}

std::optional<BarData> SimMarket::BarAt(const InstrumentSpec& spec, int64_t duration_ns,
                                        int64_t bar_start, int64_t until) const {
  CheckDuration(duration_ns);
  std::lock_guard<std::recursive_mutex> lock(impl_->mu);
  const int64_t end = impl_->NextBarBoundary(bar_start, duration_ns);
  if (until < bar_start) return std::nullopt;
  return impl_->Aggregate(spec, bar_start, std::min(end, until + 1));
}

std::vector<BarData> SimMarket::Bars(const InstrumentSpec& spec, int64_t duration_ns, int64_t until,
                                     size_t count) const {
  CheckDuration(duration_ns);
  std::lock_guard<std::recursive_mutex> lock(impl_->mu);
  Impl& im = *impl_;
  std::vector<BarData> out;
  std::optional<int64_t> tau = im.LastTickTime(spec, until);
  while (tau && out.size() < count) {
    const int64_t start = im.BarStart(*tau, duration_ns);
    const int64_t end = std::min(im.NextBarBoundary(start, duration_ns), until + 1);
    if (auto bar = im.Aggregate(spec, start, end)) out.push_back(*bar);
    tau = im.LastTickTime(spec, start - 1);
  }
  std::reverse(out.begin(), out.end());
  return out;
}

int64_t SimMarket::NextTickTime(const InstrumentSpec& spec, int64_t t) const {
  std::lock_guard<std::recursive_mutex> lock(impl_->mu);
  return impl_->NextTickTime(spec, t);
}

int64_t SimMarket::NextBarBoundary(int64_t t, int64_t duration_ns) const {
  CheckDuration(duration_ns);
  return impl_->NextBarBoundary(t, duration_ns);
}

int64_t SimMarket::NextSessionEvent(const InstrumentSpec& spec, int64_t t) const {
  std::lock_guard<std::recursive_mutex> lock(impl_->mu);
  Impl& im = *impl_;
  if (spec.expire_datetime != 0 && t >= spec.expire_datetime) return kNoEvent;
  int64_t day = im.cal.TradingDayOf(std::max(t, spec.list_datetime));
  std::vector<Interval> intervals;
  for (int i = 0; i < kSearchDays; ++i) {
    im.Intervals(spec, day, intervals);
    for (const Interval& iv : intervals) {
      if (iv.first > t) return iv.first;
      if (iv.second > t) return iv.second;
    }
    day = im.cal.Next(day);
  }
  return kNoEvent;
}

int64_t SimMarket::NextSettlement(int64_t t) const {
  return impl_->cal.SpanEnd(impl_->cal.TradingDayOf(t));
}

}  // namespace corvlib
