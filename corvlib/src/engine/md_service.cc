/*
 * Keeps the main database's instrument records and the DataManager's K-line and tick serials in
 * step with a SimMarket built from the catalogue. Subscription commands load instrument records,
 * register K-line and tick subscriptions and rebuild quotes_, the set of symbols whose quotes are
 * refreshed; Advance then, once per clock value, refreshes each quote, appends new bars and ticks
 * and counts the changes. Records are changed only by putting an edited copy through PutNode.
 * Subscriptions and Retain reset advanced_at_ so the next Advance runs even at an unchanged clock,
 * while NextEvent, TradesBetween and NextLiveTick tell the backtest and live pacing when the
 * market next moves.
 */
#include "md_service.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "catalogue/instrument_fill.h"
#include "corvlib/error.h"
#include "corvlib/lum_api.h"
#include "corvlib/time.h"

namespace corvlib::engine {
namespace {

// A quote with no tick or K-line subscription asks the backtest for a step only at each 60-second
// boundary.
constexpr int64_t kQuoteStepNs = 60 * kNanosPerSecond;
// Rows kept beyond the longest window asked for.
constexpr int32_t kRowSlack = 16;
// Most ticks appended to a tick serial in one step.
constexpr size_t kMaxTicksPerStep = 10000;

std::string Missing(const std::string& symbol) { return "合约 " + symbol + " 不存在"; }

template <class R>
void AppendRow(md::Serial<R>& serial, R row, int32_t keep) {
  serial.Append(std::move(row), static_cast<size_t>(keep) + kRowSlack);
}

md::KlineRow ToRow(const BarData& bar) {
  md::KlineRow row;
  row.datetime = bar.datetime;
  row.open = bar.open;
  row.high = bar.high;
  row.low = bar.low;
  row.close = bar.close;
  row.volume = bar.volume;
  // Open interest beyond the int32 range is clamped: 3,000,000,000 becomes 2,147,483,647.
  row.open_oi = static_cast<int32_t>(std::clamp<int64_t>(bar.open_oi, INT32_MIN, INT32_MAX));
  row.close_oi = static_cast<int32_t>(std::clamp<int64_t>(bar.close_oi, INT32_MIN, INT32_MAX));
  return row;
}

// Every field is compared, so a forming bar that has not moved causes no replace and no change
// count.
bool SameRow(const md::KlineRow& a, const md::KlineRow& b) {
  return a.datetime == b.datetime && a.open == b.open && a.high == b.high && a.low == b.low &&
         a.close == b.close && a.volume == b.volume && a.open_oi == b.open_oi &&
         a.close_oi == b.close_oi;
}

md::TickRow ToRow(const TickData& tick) {
  md::TickRow row;
  row.datetime = tick.datetime;
  row.trading_day = tick.trading_day;
  row.last_price = tick.last_price;
  row.average = tick.average;
  row.highest = tick.highest;
  row.lowest = tick.lowest;
  for (int level = 0; level < 5; ++level) {
    row.ask_price[level] = tick.ask_price[level];
    row.ask_volume[level] = tick.ask_volume[level];
    row.bid_price[level] = tick.bid_price[level];
    row.bid_volume[level] = tick.bid_volume[level];
  }
  row.volume = tick.volume;
  row.amount = tick.amount;
  row.open_interest = tick.open_interest;
  return row;
}

}  // namespace

MdService::MdService(std::shared_ptr<NodeDb> db, std::shared_ptr<DataManager> data,
                     std::shared_ptr<const Catalogue> catalogue, MarketConfig config)
    : db_(std::move(db)),
      data_(std::move(data)),
      catalogue_(std::move(catalogue)),
      market_(catalogue_, config) {}

// A loaded record is returned unchanged, even if the catalogue differs at `at`. Underlyings are
// loaded recursively first, so record->underlying points to a stored node. A continuous contract's
// underlying is the contract whose prices it shows.
std::shared_ptr<ContentNode<md::Instrument>> MdService::LoadInstrument(const std::string& symbol,
                                                                       int64_t at) {
  if (auto node = db_->FindNode<md::Instrument>(symbol)) return node;
  const InstrumentSpec* spec = catalogue_->Find(symbol, at);
  if (spec == nullptr) return nullptr;
  auto record = std::make_shared<md::Instrument>();
  FillContractFields(*spec, *catalogue_, at, *record);
  FillAccountRates(*spec, *record);
  if (spec->ins_class == kInsCont) {
    // The contract whose prices it shows, rather than the catalogue's of the instant.
    const InstrumentSpec* main = market_.SourceOf(*spec, at);
    record->underlying_symbol = main != nullptr ? main->symbol : std::string();
  }
  if (spec->ins_class == kInsOption && !spec->underlying_symbol.empty()) {
    record->underlying = LoadInstrument(spec->underlying_symbol, at);
  } else if (spec->ins_class == kInsCont && !record->underlying_symbol.empty()) {
    record->underlying = LoadInstrument(record->underlying_symbol, at);
  }
  return db_->PutNode<md::Instrument>(record);
}

// Starts from the catalogue's rates, then overrides field by field; a NaN in the account entry
// keeps the catalogue value.
void MdService::FillAccountRates(const InstrumentSpec& spec, md::Instrument& record) const {
  record.margin = spec.margin;
  record.commission = spec.commission;
  auto it = account_rates_.find(spec.instrument_id);
  if (it == account_rates_.end()) return;
  if (!std::isnan(it->second.margin)) record.margin = it->second.margin;
  if (!std::isnan(it->second.commission)) record.commission = it->second.commission;
}

// Both NaN removes the override. Exchange ids are collected once, sorted and deduplicated, from
// the whole catalogue. Only instruments already loaded are rewritten, and only when a rate really
// changes, with NaN counted equal to NaN.
void MdService::ShowAccountRates(const std::string& instrument_id, double margin, double commission,
                                 int64_t now) {
  if (std::isnan(margin) && std::isnan(commission)) {
    account_rates_.erase(instrument_id);
  } else {
    account_rates_[instrument_id] = {margin, commission};
  }
  if (exchange_ids_.empty()) {
    std::set<std::string> ids;
    for (const InstrumentSpec& spec : catalogue_->instruments()) ids.insert(spec.exchange_id);
    exchange_ids_.assign(ids.begin(), ids.end());
  }
  // The id's symbol under each exchange: a lookup each, no scan of the loaded ones.
  for (const auto& exchange_id : exchange_ids_) {
    const std::string symbol = exchange_id + "." + instrument_id;
    auto node = db_->FindNode<md::Instrument>(symbol);
    if (!node) continue;
    auto old = node->latest.load();
    const InstrumentSpec* spec = catalogue_->Find(symbol, now);
    if (!old || spec == nullptr) continue;
    auto record = std::make_shared<md::Instrument>(*old);
    FillAccountRates(*spec, *record);
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    if (same(record->margin, old->margin) && same(record->commission, old->commission)) continue;
    db_->PutNode<md::Instrument>(record);
  }
}

// An unloaded symbol is simply loaded. A loaded one gets a new record only when its expiry flag or
// a continuous contract's source contract changed, which keeps repeated subscriptions from putting
// identical records.
void MdService::RefreshContractFields(const InstrumentSpec& spec, int64_t at) {
  auto node = db_->FindNode<md::Instrument>(spec.symbol);
  if (!node) {
    LoadInstrument(spec.symbol, at);
    return;
  }
  auto old = node->latest.load();
  const bool expired = spec.IsExpiredAt(at);
  std::string main_symbol = old->underlying_symbol;
  const InstrumentSpec* main = nullptr;
  if (spec.ins_class == kInsCont) {
    main = market_.SourceOf(spec, at);
    if (main) main_symbol = main->symbol;
  }
  if (old->expired == expired && main_symbol == old->underlying_symbol) return;
  auto record = std::make_shared<md::Instrument>(*old);
  record->expired = expired;
  if (main) {
    record->underlying_symbol = main->symbol;
    record->underlying = LoadInstrument(main->symbol, at);
  }
  db_->PutNode<md::Instrument>(record);
}

// A negative time means the library clock. Every selected contract is refreshed even when some
// listed symbols are unknown, but then only the first missing symbol is named in the refusal.
void MdService::SubscribeObjectInfo(md::SubscribeObjectInfo& command, int64_t now) {
  advanced_at_ = INT64_MIN;
  const int64_t at = command.time >= 0 ? command.time : now;
  InstrumentQuery query;
  query.classes = command.product_classes;
  query.symbols = command.symbols;
  query.exchange_ids = command.exchange_ids;
  query.product_ids = command.product_ids;
  query.expiry = command.expiry_selector;
  query.night = command.night_trading_selector;
  for (const InstrumentSpec* spec : catalogue_->Select(query, at)) RefreshContractFields(*spec, at);

  std::vector<std::string> missing;
  for (const auto& symbol : command.symbols) {
    if (catalogue_->Find(symbol, at) == nullptr) missing.push_back(symbol);
  }
  if (!missing.empty()) {
    command.result_code = kCodeRefused;
    command.result_message = Missing(missing.front());
  } else {
    command.result_code = 0;
    command.result_message.clear();
  }
}

void MdService::SubscribeOptions(md::SubscribeOptionsByUnderlyingSymbol& command, int64_t now) {
  advanced_at_ = INT64_MIN;
  const int64_t at = command.time >= 0 ? command.time : now;
  std::vector<std::string> underlyings = command.underlying_symbols;
  // No underlyings given queries OptionsOf once with an empty underlying.
  if (underlyings.empty()) underlyings.emplace_back();
  for (const auto& underlying : underlyings) {
    for (const InstrumentSpec* spec : catalogue_->OptionsOf(underlying, at)) {
      RefreshContractFields(*spec, at);
    }
  }
  command.result_code = 0;
  command.result_message.clear();
}

// The script's quote set is replaced as a whole, not added to. Known symbols are still subscribed
// when others are missing, and the refusal names only the first missing one.
void MdService::SubscribeQuote(md::SubscribeQuote& command, int64_t now) {
  advanced_at_ = INT64_MIN;
  std::vector<std::string> missing;
  std::set<std::string> known;
  for (const auto& symbol : command.symbols) {
    if (LoadInstrument(symbol, now)) {
      known.insert(symbol);
    } else {
      missing.push_back(symbol);
    }
  }
  module_quotes_ = std::move(known);
  RebuildQuoteSet(now);
  if (missing.empty()) {
    command.result_code = 0;
    command.result_message.clear();
  } else {
    command.result_code = kCodeRefused;
    command.result_message = Missing(missing.front());
  }
}

// Retained symbols live apart from module_quotes_, so a later SubscribeQuote never drops them. The
// set is rebuilt only when the symbol is new.
bool MdService::Retain(const std::string& symbol, int64_t now) {
  advanced_at_ = INT64_MIN;
  if (!LoadInstrument(symbol, now)) return false;
  if (retained_quotes_.insert(symbol).second) RebuildQuoteSet(now);
  return true;
}

// Wanted quotes are the script's, the retained ones and every symbol with a K-line or tick
// subscription. Quotes no longer wanted are dropped, and symbols lacking a record or catalogue
// entry are skipped.
void MdService::RebuildQuoteSet(int64_t now) {
  std::set<std::string> wanted = module_quotes_;
  wanted.insert(retained_quotes_.begin(), retained_quotes_.end());
  for (const auto& [key, sub] : klines_) wanted.insert(key.first);
  for (const auto& [symbol, sub] : ticks_) wanted.insert(symbol);
  for (auto it = quotes_.begin(); it != quotes_.end();) {
    it = wanted.count(it->first) ? std::next(it) : quotes_.erase(it);
  }
  for (const auto& symbol : wanted) {
    if (quotes_.count(symbol)) continue;
    auto node = db_->FindNode<md::Instrument>(symbol);
    const InstrumentSpec* spec = catalogue_->Find(symbol, now);
    if (!node || spec == nullptr) continue;
    QuoteState state;
    state.spec = spec;
    // Filled at once: a new subscription is answered with its quote.
    RefreshQuote(symbol, quotes_.emplace(symbol, state).first->second, now, true);
  }
}

// Returns true only when a record was put. Without force, nothing is put while the tick time,
// closed state, expiry and source contract all stand still. Closed means the quote carries a
// settlement price, and quote_ready grows by one on every put.
bool MdService::RefreshQuote(const std::string& symbol, QuoteState& state, int64_t now,
                             bool force) {
  MarketQuote quote = market_.QuoteAt(*state.spec, now);
  const int64_t tick_time = quote.valid ? quote.tick.datetime : -1;
  const bool closed = quote.valid && !std::isnan(quote.settlement);
  const bool expired = state.spec->IsExpiredAt(now);
  std::string underlying = state.underlying;
  const InstrumentSpec* main = nullptr;
  if (state.spec->ins_class == kInsCont) {
    // The contract of the very tick shown: the name and the prices roll together.
    main = quote.valid ? quote.source : market_.SourceOf(*state.spec, now);
    if (main) underlying = main->symbol;
  }
  if (!force && tick_time == state.last_tick && closed == state.closed &&
      expired == state.expired && underlying == state.underlying) {
    return false;
  }
  auto node = db_->FindNode<md::Instrument>(symbol);
  if (!node) return false;
  auto record = std::make_shared<md::Instrument>(*node->latest.load());
  FillQuoteFields(quote, *record);
  record->expired = expired;
  if (main && underlying != record->underlying_symbol) {
    record->underlying_symbol = underlying;
    record->underlying = LoadInstrument(underlying, now);
  }
  record->quote_ready = ++quote_marker_;
  db_->PutNode<md::Instrument>(record);
  state.last_tick = tick_time;
  state.closed = closed;
  state.expired = expired;
  state.underlying = underlying;
  return true;
}

// One symbol per command. A period of 0 subscribes ticks, and a negative period or a length of 0
// or less is refused. A repeated subscription keeps its serial; a longer length extends it
// backwards, but a shorter one never shrinks it.
void MdService::SubscribeChart(md::SubscribeChartLatest& command, int64_t now,
                               int64_t update_number) {
  advanced_at_ = INT64_MIN;
  auto fail = [&](const std::string& message) {
    command.result_code = kCodeRefused;
    command.result_message = message;
  };
  if (command.symbols.size() != 1) return fail("图表订阅只能包含一个合约");
  const std::string& symbol = command.symbols.front();
  if (command.data_length <= 0) {
    return fail("数据序列长度 " + std::to_string(command.data_length) + " 错误");
  }
  if (command.duration_ns < 0) {
    return fail("K 线周期 " + std::to_string(command.duration_ns) + " 错误");
  }
  if (command.duration_ns > 0) {
    try {
      SimMarket::CheckDuration(command.duration_ns);
    } catch (const std::exception& e) {
      return fail(e.what());
    }
  }
  if (!LoadInstrument(symbol, now)) return fail(Missing(symbol));
  const InstrumentSpec* spec = catalogue_->Find(symbol, now);
  if (spec == nullptr) return fail(Missing(symbol));

  if (command.duration_ns > 0) {
    // Keyed by symbol and period, so each pair shares one serial however many times it is
    // subscribed.
    auto& sub = klines_[{symbol, command.duration_ns}];
    if (!sub.serial) {
      sub.spec = spec;
      sub.duration_ns = command.duration_ns;
      sub.keep = command.data_length;
      sub.serial = std::make_shared<md::KlineSerial>();
      for (const BarData& bar : market_.Bars(*spec, sub.duration_ns, now, sub.keep)) {
        AppendRow(*sub.serial, ToRow(bar), sub.keep);
      }
      sub.serial->change_number = update_number;
      auto& holder = data_->md->klines[symbol];
      if (!holder) holder = std::make_shared<md::KlineHolder>();
      holder->by_duration[sub.duration_ns] = sub.serial;
    }
    if (command.data_length > sub.keep) {
      sub.keep = command.data_length;
      if (ExtendKline(sub)) sub.serial->change_number = update_number;
    }
  } else {
    auto& sub = ticks_[symbol];
    if (!sub.serial) {
      sub.spec = spec;
      sub.keep = command.data_length;
      sub.serial = std::make_shared<md::TickSerial>();
      for (const TickData& tick : market_.TicksBefore(*spec, now, sub.keep)) {
        AppendRow(*sub.serial, ToRow(tick), sub.keep);
        sub.last_tick = tick.datetime;
      }
      // With no past ticks, the serial starts from now, so AdvanceTick never fetches ticks before
      // the subscription.
      if (sub.last_tick < 0) sub.last_tick = now;
      sub.serial->change_number = update_number;
      data_->md->ticks[symbol] = sub.serial;
    }
    if (command.data_length > sub.keep) {
      sub.keep = command.data_length;
      if (ExtendTick(sub)) sub.serial->change_number = update_number;
    }
  }
  RebuildQuoteSet(now);
  command.result_code = 0;
  command.result_message.clear();
}

// Returns whether the serial changed. Expiry is noted here but the step still runs, so the
// contract's last bars are written once and later calls return at once.
bool MdService::AdvanceKline(KlineSub& sub, int64_t now) {
  if (sub.ended) return false;
  sub.ended = sub.spec->IsExpiredAt(now);
  md::KlineSerial& serial = *sub.serial;
  // A copy: appending may drop the row from the serial.
  std::optional<md::KlineRow> last;
  if (const md::KlineRow* row = serial.FindRow(serial.NewestId())) last = *row;
  const int64_t last_start = last ? last->datetime : INT64_MIN;
  std::vector<BarData> bars;
  if (last && market_.BarStart(now, sub.duration_ns) == last_start) {
    // Still inside the newest bar: only it can have moved.
    if (auto bar = market_.BarAt(*sub.spec, sub.duration_ns, last_start, now)) {
      bars.push_back(*bar);
    }
  } else {
    // Fetch enough bars to reach back to the newest row, without going past
    // what the window keeps; at a bar boundary two reach it (the newest row
    // to finish, the new bar).
    const size_t most = static_cast<size_t>(sub.keep) + 2;
    for (size_t count = 2;; count *= 4) {
      count = std::min(count, most);
      bars = market_.Bars(*sub.spec, sub.duration_ns, now, count);
      if (bars.size() < count || bars.front().datetime <= last_start || count == most) break;
    }
  }
  bool changed = false;
  for (const BarData& bar : bars) {
    // Bars older than the newest row are skipped; a bar with the same start replaces the newest
    // row only if it differs.
    if (bar.datetime < last_start) continue;
    md::KlineRow row = ToRow(bar);
    if (bar.datetime == last_start) {
      if (SameRow(row, *last)) continue;
      // The forming bar moved.
      serial.ReplaceNewest(row);
    } else {
      AppendRow(serial, row, sub.keep);
    }
    changed = true;
  }
  return changed;
}

// held counts rows by id. For example, keep 300 and 200 held asks for 100 bars ending before the
// oldest row, keeping only those strictly older.
bool MdService::ExtendKline(KlineSub& sub) {
  md::KlineSerial& serial = *sub.serial;
  const md::KlineRow* oldest = serial.FindRow(serial.OldestId());
  const int64_t held = static_cast<int64_t>(serial.NewestId()) - serial.OldestId() + 1;
  // An empty serial fills from the market's next step.
  if (oldest == nullptr || held >= sub.keep) return false;
  std::vector<md::KlineRow> older;
  for (const BarData& bar : market_.Bars(*sub.spec, sub.duration_ns, oldest->datetime - 1,
                                         static_cast<size_t>(sub.keep - held))) {
    if (bar.datetime < oldest->datetime) older.push_back(ToRow(bar));
  }
  serial.Prepend(older);
  return !older.empty();
}

// Same backward fill as ExtendKline; TicksBefore is asked only for ticks up to the oldest row's
// time minus one.
bool MdService::ExtendTick(TickSub& sub) {
  md::TickSerial& serial = *sub.serial;
  const md::TickRow* oldest = serial.FindRow(serial.OldestId());
  const int64_t held = static_cast<int64_t>(serial.NewestId()) - serial.OldestId() + 1;
  if (oldest == nullptr || held >= sub.keep) return false;
  std::vector<md::TickRow> older;
  for (const TickData& tick :
       market_.TicksBefore(*sub.spec, oldest->datetime - 1, static_cast<size_t>(sub.keep - held))) {
    older.push_back(ToRow(tick));
  }
  serial.Prepend(older);
  return !older.empty();
}

// At most the smaller of 10000 and keep + 16 ticks per step, so keep 100 gives 116. last_tick
// moves to the last appended tick, leaving any remainder for the next step.
bool MdService::AdvanceTick(TickSub& sub, int64_t now) {
  if (now <= sub.last_tick) return false;
  auto ticks = market_.Ticks(*sub.spec, sub.last_tick, now,
                             std::min<size_t>(kMaxTicksPerStep, sub.keep + kRowSlack));
  for (const TickData& tick : ticks) {
    AppendRow(*sub.serial, ToRow(tick), sub.keep);
    sub.last_tick = tick.datetime;
  }
  return !ticks.empty();
}

// A second call at the same clock returns 0 unless a subscription reset advanced_at_. A contract
// leaving trading counts as a change even when its quote is unchanged.
int MdService::Advance(int64_t now, int64_t update_number) {
  if (now == advanced_at_) return 0;
  advanced_at_ = now;
  int changes = 0;
  for (auto& [symbol, state] : quotes_) {
    // A close is a step of its own, though its quote came with the closing
    // tick: there the script and the agents see that the contract no longer
    // trades (a maker's quoting hours end, orders wait for the open).
    const bool trading = market_.IsTrading(*state.spec, now);
    if (state.trading && !trading) ++changes;
    state.trading = trading;
    // Expired and settled: the quote stays as it is.
    if (state.expired && state.closed) continue;
    changes += RefreshQuote(symbol, state, now, false);
  }
  for (auto& [key, sub] : klines_) {
    if (AdvanceKline(sub, now)) {
      sub.serial->change_number = update_number;
      ++changes;
    }
  }
  for (auto& [symbol, sub] : ticks_) {
    if (AdvanceTick(sub, now)) {
      sub.serial->change_number = update_number;
      ++changes;
    }
  }
  return changes;
}

// Ordered by symbol, then period, so the lower bound at the smallest period is that symbol's
// shortest subscription.
MdService::KlineMap::const_iterator MdService::SmallestKline(const std::string& symbol) const {
  // Subscriptions are ordered by symbol, then period: the first is the smallest.
  auto it = klines_.lower_bound({symbol, std::numeric_limits<int64_t>::min()});
  return it != klines_.end() && it->first.first == symbol ? it : klines_.end();
}

// Starts from the next settlement. The cached session edge and closing tick are recomputed when
// the edge has passed or the clock went backwards. A trading contract then adds its finest pace:
// the next tick for a tick serial, else its shortest K-line boundary, else the 60-second boundary.
int64_t MdService::NextEvent(int64_t now) const {
  int64_t next = market_.NextSettlement(now);
  for (const auto& [symbol, state] : quotes_) {
    const InstrumentSpec& spec = *state.spec;
    const bool trading = market_.IsTrading(spec, now);
    // Session edges are far apart: keep the next one until it has passed.
    if (state.next_session <= now || state.session_from > now) {
      state.session_from = now;
      state.next_session = market_.NextSessionEvent(spec, now);
      state.closing_tick = kNoEvent;
      if (trading && state.next_session != kNoEvent) {
        state.closing_tick = market_.LastTickTime(spec, state.next_session - 1).value_or(kNoEvent);
      }
    }
    next = std::min(next, state.next_session);
    if (!trading) continue;
    // The closing quote is a step of its own, while the contract still
    // trades, as with a tick serial: the close after it takes no orders.
    if (state.closing_tick > now) next = std::min(next, state.closing_tick);
    if (ticks_.count(symbol)) {
      next = std::min(next, market_.NextTickTime(spec, now));
    } else if (auto kline = SmallestKline(symbol); kline != klines_.end()) {
      next = std::min(next, market_.NextBarBoundary(now, kline->first.second));
    } else {
      next = std::min(next, market_.NextBarBoundary(now, kQuoteStepNs));
    }
  }
  return next;
}

// nullopt when nothing is quoted; otherwise true if any quoted contract has a tick after from - 1
// and before `to`.
std::optional<bool> MdService::TradesBetween(int64_t from, int64_t to) const {
  if (quotes_.empty()) return std::nullopt;
  for (const auto& [symbol, state] : quotes_) {
    // A start after the closing tick trades no more that session.
    if (market_.NextTickTime(*state.spec, from - 1) < to) return true;
  }
  return false;
}

// Earliest next tick over all quoted contracts; kNoEvent when none are quoted.
int64_t MdService::NextLiveTick(int64_t now) const {
  int64_t next = kNoEvent;
  for (const auto& [symbol, state] : quotes_) {
    next = std::min(next, market_.NextTickTime(*state.spec, now));
  }
  return next;
}

}  // namespace corvlib::engine
