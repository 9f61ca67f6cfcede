#include "corvlib/market_maker_strategy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>

#include "agents/agent_commands.h"
#include "agents/agent_desk.h"
#include "agents/own_orders.h"
#include "agents/position_volumes.h"
#include "corvlib/node_db.h"
#include "corvlib/time.h"

namespace corvlib::extension {
namespace {

constexpr int32_t kHedgeLevel = -1;
// Rounds of quote changes at one instant of the book: a first quote, then
// keeping clear of the account's other orders as they come and go.
constexpr int kMostRequotesPerInstant = 10;
// Pauses from about this long on would overflow the clock's nanoseconds.
constexpr double kLongestPauseSeconds = 9e9;

bool HasPrice(double price) { return price > 0 && std::isfinite(price); }

std::string Paused(const std::string& reason) { return "暂停: " + reason; }

int32_t Opposite(int32_t direction) {
  return direction == future::kBuy ? future::kSell : future::kBuy;
}

// The newest record of `symbol` on `api`'s records; null while it has none.
auto LatestBook(LumApi& api, const std::string& symbol) {
  auto node = api.GetNodeDb()->FindNode<md::Instrument>(symbol);
  return node ? node->latest.load() : nullptr;
}

int64_t Signed(int32_t direction, int64_t volume) {
  return direction == future::kBuy ? volume : -volume;
}

std::string Figure(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The instant's China time of day as the number HHMMSS.
int32_t ClockNumber(int64_t datetime) {
  const LocalDateTime local = EpochNanoToLocalDateTime(datetime, kChinaOffsetHours);
  return local.hour * 10000 + local.minute * 100 + local.second;
}

}  // namespace

std::shared_ptr<MarketMakerStrategy> MarketMakerStrategy::Create(std::shared_ptr<LumApi> api) {
  return std::shared_ptr<MarketMakerStrategy>(new MarketMakerStrategy(std::move(api)));
}

MarketMakerStrategy::MarketMakerStrategy(std::shared_ptr<LumApi> api) : api_(std::move(api)) {}

MarketMakerStrategy::~MarketMakerStrategy() = default;

void MarketMakerStrategy::Init(const std::string& account_key) {
  auto instrument = quote ? quote->latest.load() : nullptr;
  if (!instrument) {
    running = false;
    status_msg = "未设置做市合约";
    return;
  }
  account_key_ = account_key;
  unit_ = trading_unit;
  symbol_ = instrument->symbol;
  quotes_ = std::make_unique<OwnOrders>(api_, account_key_, unit_, symbol_);
  // A refused quote would be refused again at once (too large, short of
  // funds): quotes wait for the book to move. Sent again at every step, they
  // would hold a backtest at one instant for ever.
  quotes_->WaitAfterEveryRefusal();
  // Its quote stays updated whatever the script subscribes later.
  api_->SendCommand(std::make_shared<RetainQuote>(symbol_));
  running = true;
  status_msg.clear();
}

void MarketMakerStrategy::Cancel(const std::string& reason) {
  running = false;
  stopped_as_ = reason.empty() ? "未运行" : reason;
  status_msg = WithUnhedged(stopped_as_);
  for (OwnOrders* orders : OrderBooks()) orders->CancelAll();
}

void MarketMakerStrategy::Halt(const std::string& reason) {
  if (!running) return;
  running = false;
  stopped_as_ = reason;
  status_msg = WithUnhedged(stopped_as_);
}

std::vector<OwnOrders*> MarketMakerStrategy::OrderBooks() const {
  std::vector<OwnOrders*> books;
  for (OwnOrders* orders : {quotes_.get(), hedges_.get()}) {
    if (orders) books.push_back(orders);
  }
  for (const auto& orders : old_hedges_) books.push_back(orders.get());
  return books;
}

bool MarketMakerStrategy::HasAliveOrders() const {
  for (const OwnOrders* orders : OrderBooks()) {
    if (!orders->empty()) return true;
  }
  return false;
}

std::vector<std::string> MarketMakerStrategy::AliveOrderIds() const {
  std::vector<std::string> ids;
  for (const OwnOrders* orders : OrderBooks()) {
    auto more = orders->AliveOrderIds();
    ids.insert(ids.end(), more.begin(), more.end());
  }
  return ids;
}

int32_t MarketMakerStrategy::UnhedgedVolume() const {
  int32_t volume = 0;
  for (const OwnFill& fill : unhedged_) volume += fill.volume;
  return volume;
}

int64_t MarketMakerStrategy::WaitingVolume() const {
  int64_t net = 0;
  for (const OwnFill& fill : unhedged_) net += Signed(fill.direction, fill.volume);
  // While hedges are refused, one sent again hedges nothing until accepted.
  if (hedges_ && !hedge_refusal_.empty()) {
    for (const OwnOrder& order : hedges_->orders()) {
      if (order.accepted) continue;
      net += Signed(Opposite(order.direction()), order.insert->volume - order.traded);
    }
  }
  return std::llabs(net);
}

std::string MarketMakerStrategy::WithUnhedged(std::string status, bool name_refusal) const {
  const int64_t volume = WaitingVolume();
  if (volume == 0) return status;
  status += ", " + std::to_string(volume) + " 手待对冲";
  if (name_refusal && !hedge_refusal_.empty()) status += " (对冲单被拒: " + hedge_refusal_ + ")";
  return status;
}

bool MarketMakerStrategy::InsideTimePoints(int64_t datetime) const {
  const int32_t now = ClockNumber(datetime);
  // Periods past midnight are written past 24 hours ("250000").
  for (int32_t clock : {now, now < 60000 ? now + 240000 : -1}) {
    if (clock < 0) continue;
    auto it = time_points.upper_bound(clock);
    if (it != time_points.begin() && std::prev(it)->second) return true;
  }
  return false;
}

std::string MarketMakerStrategy::PauseReason(const md::Instrument& book,
                                             const future::Position* position) const {
  if (book.expired) return "合约 " + symbol_ + " 已到期";
  // By the clock: the book's time stands at its last quote while the market
  // is closed, and quotes left out over a close or a break would fill at the
  // next open.
  if (!InsideTimePoints(ClockNow(*api_, book.datetime))) return "不在做市时间段内";
  const double bid = book.bid_price[0];
  const double ask = book.ask_price[0];
  if (!HasPrice(bid) || !HasPrice(ask)) return "单边市场";
  const double tick = book.price_tick;
  const double spread_ticks = std::round((ask - bid) / tick);
  if (spread_ticks > spread_limit) {
    return "盘口价差 " + Figure(spread_ticks) + " 跳超过阈值 " + std::to_string(spread_limit);
  }
  // In whole ticks: prices sit on the tick grid, and a difference of prices
  // such as 100.0 - 99.4 falls just short of 3 * 0.2.
  if ((HasPrice(book.upper_limit) && std::round((book.upper_limit - ask) / tick) < price_limit) ||
      (HasPrice(book.lower_limit) && std::round((bid - book.lower_limit) / tick) < price_limit)) {
    return "价格接近涨跌停板";
  }
  if (position) {
    const int net = position->pos();
    if (std::abs(net) > net_position_limit) {
      return "净持仓 " + std::to_string(net) + " 超过阈值 " + std::to_string(net_position_limit);
    }
    double close_profit = 0;
    for (const auto& side : position->sides) close_profit += side.close_profit;
    if (close_profit < -close_profit_limit) {
      return "平仓亏损 " + Figure(-close_profit) + " 超过阈值 " + Figure(close_profit_limit);
    }
  }
  // A pause past what the clock can count lasts until the script sets another.
  const double pause = pause_seconds_when_trade;
  const int64_t pause_ns = pause >= kLongestPauseSeconds ? std::numeric_limits<int64_t>::max()
                           : pause > 0 ? static_cast<int64_t>(pause * kNanosPerSecond)
                                       : 0;
  if (last_fill_ != 0 && pause_ns > 0 && book.datetime - last_fill_ < pause_ns) {
    return "成交后暂停 " + Figure(pause_seconds_when_trade) + " 秒";
  }
  if (quote_volume <= 0) return "报价数量未设置";
  return "";
}

std::vector<MarketMakerStrategy::Quote> MarketMakerStrategy::WantedQuotes(
    const md::Instrument& book) const {
  const double tick = book.price_tick;
  const double bid = book.bid_price[0];
  const double ask = book.ask_price[0];
  const int32_t spread = std::max(quote_spread, 1);
  // Symmetric around the middle of the book, on the tick grid, never
  // crossing it: the quotes rest and wait to be hit.
  const double mid = (bid + ask) / 2;
  double bid_quote = std::floor((mid - spread * tick / 2) / tick + 1e-9) * tick;
  bid_quote = std::min(bid_quote, bid);
  double ask_quote = std::max(bid_quote + spread * tick, ask);
  if (bid_min_volume > 0 && book.bid_volume[0] < bid_min_volume) bid_quote -= tick;
  if (ask_min_volume > 0 && book.ask_volume[0] < ask_min_volume) ask_quote += tick;
  std::vector<Quote> wanted = {{1, future::kBuy, bid_quote, quote_volume},
                               {1, future::kSell, ask_quote, quote_volume}};
  if (quote_volume_2 > 0 && quote_spread_2 > 0) {
    wanted.push_back({2, future::kBuy, bid_quote - quote_spread_2 * tick, quote_volume_2});
    wanted.push_back({2, future::kSell, ask_quote + quote_spread_2 * tick, quote_volume_2});
  }
  return wanted;
}

void MarketMakerStrategy::KeepClearOfHedges(std::vector<Quote>& wanted,
                                            const md::Instrument& book) const {
  const double tick = book.price_tick;
  auto keep_clear_of = [&](int32_t direction, double price) {
    for (Quote& quote : wanted) {
      if (quote.direction == direction) continue;
      quote.price = quote.direction == future::kBuy ? std::min(quote.price, price - tick)
                                                    : std::max(quote.price, price + tick);
    }
  };
  for (OwnOrders* hedges : HedgeBooksOn(symbol_)) {
    for (const OwnOrder& hedge : hedges->orders()) keep_clear_of(hedge.direction(), hedge.price());
  }
  // Quotes sent again at the held hedge's price would hold it for ever.
  if (held_hedge_) keep_clear_of(held_hedge_->direction, held_hedge_->price);
  // Nor may they cross the orders of the account's other agents.
  quotes_->ForEachOthersOrder(keep_clear_of);
  std::erase_if(wanted, [&](const Quote& quote) {
    return !HasPrice(quote.price) ||
           (HasPrice(book.lower_limit) && quote.price < book.lower_limit - tick / 2) ||
           (HasPrice(book.upper_limit) && quote.price > book.upper_limit + tick / 2);
  });
}

int MarketMakerStrategy::Requote(const std::vector<Quote>& wanted) {
  int sent = 0;
  for (const Quote& want : wanted) {
    bool kept = false;
    bool busy = false;
    for (auto& order : quotes_->orders()) {
      if (order.level != want.level || order.direction() != want.direction) continue;
      if (!order.cancel && SamePrice(order.price(), want.price) &&
          order.insert->volume == want.volume) {
        kept = true;
        continue;
      }
      busy = true;  // a stale quote: its volume may be frozen until it ends
      if (!order.cancel) {
        quotes_->Cancel(order);
        ++sent;
      }
    }
    if (kept || busy) continue;
    // Each quote's offset counts the closes of the orders sent before it.
    quotes_->Insert(want.direction,
                    OffsetFor(*api_, account_key_, unit_, symbol_, want.direction, want.volume),
                    want.volume, want.price, want.level);
    ++sent;
  }
  return sent;
}

void MarketMakerStrategy::FollowHedgeContract() {
  const std::string symbol = hedge_instrument_id.empty() ? symbol_ : hedge_instrument_id;
  if (hedges_ && hedge_symbol_ == symbol) return;
  // Hedges out on the contract left behind are cancelled; what they did not
  // fill is hedged on the new one.
  if (hedges_) {
    hedges_->CancelAll();
    old_hedges_.push_back(std::move(hedges_));
  }
  hedges_ = std::make_unique<OwnOrders>(api_, account_key_, unit_, symbol);
  // A refused hedge would be refused again at once: it waits for the book
  // to move, as after a closed market.
  hedges_->WaitAfterEveryRefusal();
  hedge_symbol_ = symbol;
  hedge_refusal_.clear();
  // Its own quote prices the hedges: kept updated from before the first fill.
  if (symbol != symbol_) api_->SendCommand(std::make_shared<RetainQuote>(symbol));
}

void MarketMakerStrategy::RefreshHedges() {
  std::vector<OwnOrder> unfilled;
  std::vector<OwnFill> fills;
  if (hedges_) {
    auto refusals = hedges_->Refresh(&fills, &unfilled);
    for (const OwnFill& fill : fills) Hold(hedges_->symbol(), fill);
    const bool accepted = hedges_->TakeAccepted();
    if (!refusals.empty()) {
      hedge_refusal_ = refusals.back();
    } else if (accepted) {
      hedge_refusal_.clear();
    }
  }
  for (auto it = old_hedges_.begin(); it != old_hedges_.end();) {
    fills.clear();
    (*it)->Refresh(&fills, &unfilled);
    for (const OwnFill& fill : fills) Hold((*it)->symbol(), fill);
    it = (*it)->empty() ? old_hedges_.erase(it) : std::next(it);
  }
  // Cancelled at a close, refused or cut short by a contract change: the
  // volume it did not fill waits for a hedge again, from its fill's price.
  for (const OwnOrder& order : unfilled) {
    AddUnhedged({.direction = Opposite(order.direction()),
                 .volume = order.insert->volume - order.traded,
                 .price = order.reference});
  }
}

void MarketMakerStrategy::Hold(const std::string& symbol, const OwnFill& fill) {
  held_[symbol] += Signed(fill.direction, fill.volume);
}

void MarketMakerStrategy::DropExpiredLegs() {
  for (auto it = held_.begin(); it != held_.end();) {
    auto book = LatestBook(*api_, it->first);
    if (it->second != 0 && !(book && book->expired)) {
      ++it;
      continue;
    }
    // The exchange closes what an expired contract holds: the leg no longer
    // hedges, as if the opposite fill had closed it. Priced from the book.
    const int64_t lots = it->second;
    it = held_.erase(it);
    for (int64_t left = std::llabs(lots); left > 0;) {
      const auto part =
          static_cast<int32_t>(std::min<int64_t>(left, std::numeric_limits<int32_t>::max()));
      AddUnhedged({.direction = lots > 0 ? future::kSell : future::kBuy, .volume = part});
      left -= part;
    }
  }
}

bool MarketMakerStrategy::HedgeContractExpired() const {
  auto book = LatestBook(*api_, hedge_symbol_);
  return book && book->expired;
}

int MarketMakerStrategy::RepriceLeftBehind() {
  // On the quoted contract hedges are priced from their fills, not the book.
  if (hedge_symbol_ == symbol_ || hedges_->empty() || !TradesNow(*api_, hedge_symbol_)) return 0;
  auto book = LatestBook(*api_, hedge_symbol_);
  if (!book || !HasPrice(book->price_tick)) return 0;
  const double tick = book->price_tick;
  const double adjust = hedge_order_max_price_adjust * tick;
  int sent = 0;
  for (OwnOrder& order : hedges_->orders()) {
    if (order.cancel || !order.accepted) continue;
    const bool buy = order.direction() == future::kBuy;
    const double live = buy ? book->ask_price[0] + adjust : book->bid_price[0] - adjust;
    if (!HasPrice(live)) continue;
    // Cancelled, what it leaves is sent again at the live price, as after a refusal.
    if (buy ? order.price() < live - tick / 2 : order.price() > live + tick / 2) {
      hedges_->Cancel(order);
      ++sent;
    }
  }
  return sent;
}

void MarketMakerStrategy::AddUnhedged(OwnFill fill) {
  // What waits is all of one direction: an opposite fill nets against it,
  // oldest first.
  while (fill.volume > 0 && !unhedged_.empty() && unhedged_.front().direction != fill.direction) {
    OwnFill& oldest = unhedged_.front();
    const int32_t netted = std::min(oldest.volume, fill.volume);
    oldest.volume -= netted;
    fill.volume -= netted;
    if (oldest.volume == 0) unhedged_.erase(unhedged_.begin());
  }
  if (fill.volume > 0) unhedged_.push_back(fill);
}

std::vector<OwnOrders*> MarketMakerStrategy::HedgeBooksOn(const std::string& symbol) const {
  std::vector<OwnOrders*> books;
  if (hedges_ && hedges_->symbol() == symbol) books.push_back(hedges_.get());
  for (const auto& orders : old_hedges_) {
    if (orders->symbol() == symbol) books.push_back(orders.get());
  }
  return books;
}

bool MarketMakerStrategy::CancelOpposingHedges(int32_t direction, int32_t volume, int* sent) {
  bool opposing = false;
  int32_t covered = 0;  // lots the cancelled hedges will give back
  for (OwnOrders* hedges : HedgeBooksOn(hedge_symbol_)) {
    // Newest first: the oldest have had the longest to fill.
    for (auto it = hedges->orders().rbegin(); it != hedges->orders().rend(); ++it) {
      OwnOrder& order = *it;
      if (order.direction() == direction) continue;
      opposing = true;
      if (!order.cancel && covered >= volume) continue;
      if (!order.cancel) {
        hedges->Cancel(order);
        ++*sent;
      }
      covered += order.insert->volume - order.traded;
    }
  }
  return opposing;
}

bool MarketMakerStrategy::CancelCrossedQuotes(int32_t direction, double price, int* sent) {
  bool crossed = false;
  for (OwnOrder& quote : quotes_->orders()) {
    if (quote.direction() == direction) continue;
    const bool crosses =
        direction == future::kSell ? quote.price() >= price - 1e-9 : quote.price() <= price + 1e-9;
    if (!crosses) continue;
    crossed = true;
    if (!quote.cancel) {
      quotes_->Cancel(quote);
      ++*sent;
    }
  }
  return crossed;
}

int MarketMakerStrategy::Hedge(double quoted_tick) {
  held_hedge_.reset();
  const bool market_closed = hedges_->WaitsForTheMarket();
  if (unhedged_.empty()) {
    if (hedges_->empty()) hedge_refusal_.clear();  // nothing left that could be refused
    return 0;
  }
  const int32_t direction = Opposite(unhedged_.front().direction);
  const int32_t volume = UnhedgedVolume();
  int sent = 0;
  // A hedge out the other way would trade against this one: it is cancelled
  // first, and what it leaves nets against what waits.
  if (CancelOpposingHedges(direction, volume, &sent) || market_closed) return sent;
  // Sent now, it would rest at the last session's price: the lots wait,
  // counted, for the session to open. An expired contract never opens.
  if (HedgeContractExpired() || !TradesNow(*api_, hedge_symbol_)) return sent;
  auto book = LatestBook(*api_, hedge_symbol_);
  const double tick = book && HasPrice(book->price_tick) ? book->price_tick : quoted_tick;
  double fills_value = 0;
  bool fill_priced = true;  // a leg lost at expiry has no fill price
  for (const OwnFill& fill : unhedged_) {
    fills_value += fill.price * fill.volume;
    fill_priced = fill_priced && HasPrice(fill.price);
  }
  // The fills' average price, rounded to the tick grid.
  double reference = fill_priced ? fills_value / volume : 0;
  if (const double on_grid = std::round(reference / tick) * tick; !SamePrice(on_grid, reference)) {
    reference = on_grid;
  }
  // The quoted contract hedges from the fills' price; another one from its
  // own opposite price, and waits for one while its book shows none.
  double price = reference;
  if (hedge_symbol_ != symbol_ || !fill_priced) {
    price = !book ? 0 : direction == future::kBuy ? book->ask_price[0] : book->bid_price[0];
    if (!HasPrice(price)) return sent;
  }
  // Positive adjustments move towards the other side of the book.
  const double adjust = hedge_order_max_price_adjust * tick;
  price = direction == future::kBuy ? price + adjust : price - adjust;
  if (hedge_symbol_ == symbol_ && CancelCrossedQuotes(direction, price, &sent)) {
    held_hedge_ = Quote{kHedgeLevel, direction, price, volume};
    return sent;
  }
  // An order of another agent of the account that it would trade against
  // ends first (that agent cancels it or it fills): the hedge waits.
  if (hedges_->CrossesOthers(direction, price)) return sent;
  sent += hedges_->InsertInParts(
      direction, OffsetFor(*api_, account_key_, unit_, hedge_symbol_, direction, volume), volume,
      price, kHedgeLevel, reference);
  unhedged_.clear();
  return sent;
}

int MarketMakerStrategy::RunOnce() {
  if (!quotes_) return 0;  // never initialised
  std::vector<OwnFill> fills;
  auto refusals = quotes_->Refresh(&fills);
  const bool accepted = quotes_->TakeAccepted();
  const bool refused_for_hours = quotes_->TakeRefusedForHours();
  // A refusal is named until a quote is accepted after it: a quote accepted
  // before and still out says nothing about it.
  if (!refusals.empty()) {
    quote_refusal_ = refusals.back();
    waits_for_market_ = false;
  } else if (refused_for_hours) {
    quote_refusal_.clear();
    waits_for_market_ = true;
  } else if (accepted) {
    quote_refusal_.clear();
    waits_for_market_ = false;
  }
  RefreshHedges();
  if (!running) {
    if (!stopped_as_.empty()) status_msg = WithUnhedged(stopped_as_);
    return 0;
  }
  stopped_as_.clear();

  auto book = quote ? quote->current.load() : nullptr;
  if (!book || book->datetime == 0) return 0;  // no market data yet
  // After any refusal, quotes wait for the book to move.
  const bool market_closed = quotes_->WaitsForTheMarket();
  // Closed, it says so from the first step, and (as after a refusal for the
  // hours) until a quote is accepted: the book may move while still closed.
  const bool closed_now = RefusesOrdersForTheHours(*api_, symbol_);
  if (closed_now) {
    quote_refusal_.clear();
    waits_for_market_ = true;
  }
  int sent = 0;
  if (!fills.empty()) last_fill_ = book->datetime;
  if (run_hedge) {
    FollowHedgeContract();
    for (const OwnFill& fill : fills) {
      AddUnhedged(fill);
      Hold(symbol_, fill);
    }
    DropExpiredLegs();
    sent += RepriceLeftBehind();
    sent += Hedge(book->price_tick);
  }
  auto position = CurrentPosition(*api_, account_key_, unit_, symbol_);
  // While hedges are refused every fill adds exposure that cannot be hedged.
  const bool hedge_expired = run_hedge && HedgeContractExpired();
  const bool hedge_refused = run_hedge && !hedge_refusal_.empty();
  const std::string reason = hedge_expired   ? "对冲合约 " + hedge_symbol_ + " 已到期, 不能对冲"
                             : hedge_refused ? "对冲单被拒: " + hedge_refusal_
                                             : PauseReason(*book, position.get());
  if (!reason.empty()) {
    status_msg = WithUnhedged(Paused(reason), !hedge_refused && !hedge_expired);
    for (auto& order : quotes_->orders()) {
      if (!order.cancel) {
        quotes_->Cancel(order);
        ++sent;
      }
    }
    return sent;
  }
  // Nothing quotes while the quotes are refused: a pause, with the reason.
  status_msg =
      WithUnhedged(!quote_refusal_.empty() ? Paused("报价单被拒: " + quote_refusal_)
                   : waits_for_market_ ? Paused("合约 " + symbol_ + " 当前为非交易时段, 等待开市")
                                       : std::string(kMarketMakerRunning));
  // Quotes resent now would only be refused again.
  if (market_closed || closed_now) return sent;
  // However the account's other orders come and go at one instant of the
  // book, it quotes again only a few times there: it never holds a
  // backtest's clock, nor sends orders without end.
  if (book->datetime != requote_instant_) {
    requote_instant_ = book->datetime;
    requotes_ = 0;
  }
  if (requotes_ >= kMostRequotesPerInstant) return sent;
  auto wanted = WantedQuotes(*book);
  KeepClearOfHedges(wanted, *book);
  const int requoted = Requote(wanted);
  if (requoted > 0) ++requotes_;
  return sent + requoted;
}

}  // namespace corvlib::extension
