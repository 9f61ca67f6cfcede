#include "exchange/futures_book.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "exchange/option_accounting.h"
#include "exchange/order_checks.h"
#include "exchange/settlement_clock.h"

namespace corvlib::exchange {

namespace {

std::string ExchangeOrderId(int64_t seq) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "SIM%08lld", static_cast<long long>(seq));
  return buf;
}

// Position side an order acts on: opens on their own direction, closes on the
// opposite one (SELL+CLOSE closes the long side).
int32_t SideDirection(const SimOrder& order) {
  if (order.offset == kOpen) return order.direction;
  return order.direction == kBuy ? kSell : kBuy;
}

double Finite(double v) { return std::isfinite(v) ? v : 0; }

// The price a position is marked at: the last price while its day trades, the
// settlement price once the day is over (the quote then shows both, until the
// next trading day's first price), so a settled account stays settled.
double MarkPrice(const QuoteView& quote) {
  return std::isfinite(quote.settlement) ? quote.settlement : quote.last_price;
}

std::string PriceText(double price) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", price);
  return buf;
}

// How an expiry note names the underlying's price of the day: a stock or a
// fund has no settlement price, its day ends at the close.
const char* UnderlyingPriceName(const MarketAccess& market, const std::string& symbol) {
  InstrumentTerms terms;
  return market.Terms(symbol, &terms) && terms.stock ? " 收盘价 " : " 结算价 ";
}

// What an order holds back until it fills or ends. An opening order freezes
// margin and commission; an option buyer, opening or closing, the premium and
// commission; an option seller the margin of short lots at the order's price.
struct Freeze {
  double margin = 0;
  double commission = 0;
  double premium = 0;

  double Total() const { return margin + commission + premium; }
};

// Whether the order pays for what it buys: an option buy, opening or closing.
bool PaysPremium(const OrderRequest& req, const InstrumentTerms& terms) {
  return terms.option && req.direction == kBuy;
}

Freeze FreezeOf(const OrderRequest& req, const InstrumentTerms& terms, const QuoteView& quote) {
  Freeze f;
  const bool open = req.offset == kOpen;
  if (open || PaysPremium(req, terms)) f.commission = Finite(terms.commission) * req.volume;
  if (!terms.option) {
    if (open) f.margin = Finite(terms.margin) * req.volume;
    return f;
  }
  const double price =
      req.price_type == kAnyPrice ? OppositePrice(req.direction, quote) : req.limit_price;
  if (req.direction == kBuy) {
    f.premium = OptionAmount(price, req.volume, terms.volume_multiple);
  } else if (open) {
    f.margin = ShortOptionMargin(terms.option_terms, price, terms.volume_multiple) * req.volume;
  }
  return f;
}

void OpenLot(FutureSide& side, int32_t day, int32_t volume, double price, double m) {
  side.volume_today += volume;
  side.open_cost += price * volume * m;
  side.position_cost += price * volume * m;
  // Lots of one day at one price close alike: one lot.
  if (!side.today_lots.empty() && side.today_lots.back().open_price == price &&
      side.today_lots.back().open_day == day) {
    side.today_lots.back().volume += volume;
  } else {
    side.today_lots.push_back({day, volume, price, price});
  }
}

// Takes `volume` from the oldest of `lots`, adds what it took to `taken` and
// returns the close profit against each lot's reference price. Touches only
// the lots it takes.
double CloseLots(FutureSide& side, std::deque<FutureLot>& lots, int32_t volume, int sign,
                 double price, double m, std::vector<ClosedLot>& taken) {
  double profit = 0;
  while (volume > 0 && !lots.empty()) {
    FutureLot& lot = lots.front();
    const int32_t n = std::min(volume, lot.volume);
    taken.push_back({n, lot.open_price});
    profit += sign * (price - lot.position_price) * n * m;
    side.open_cost -= Finite(lot.open_price) * n * m;
    side.position_cost -= Finite(lot.position_price) * n * m;
    lot.volume -= n;
    volume -= n;
    if (lot.volume == 0) lots.pop_front();
  }
  return profit;
}

// A trade as the book keeps it: the lots a close took go to the history
// with the trade handed out, not into the book.
SimTrade WithoutLots(SimTrade trade) {
  trade.closed_lots = std::vector<ClosedLot>();
  return trade;
}

}  // namespace

void LotsFromAverages(FutureSide& side) {
  side.his_lots.clear();
  side.today_lots.clear();
  if (side.volume_his > 0) {
    side.his_lots.push_back({0, side.volume_his, side.open_price, side.position_price});
  }
  if (side.volume_today > 0) {
    side.today_lots.push_back({0, side.volume_today, side.open_price, side.position_price});
  }
}

int32_t ClosableVolume(const FutureSide& side, const std::string& exchange_id, int32_t offset) {
  if (SplitsCloseToday(exchange_id)) {
    if (offset == kCloseToday) return side.volume_today - side.volume_frozen_today;
    return side.volume_his - side.volume_frozen_his;
  }
  return side.volume_today + side.volume_his - side.volume_frozen_today - side.volume_frozen_his;
}

FuturesBook::FuturesBook(double initial_balance) {
  account.pre_balance = initial_balance;
  account.balance = initial_balance;
  account.available = initial_balance;
}

std::string FuturesBook::PositionKey(int32_t unit_id, const std::string& symbol) {
  return std::to_string(unit_id) + "|" + symbol;
}

FuturePositionState& FuturesBook::PositionOf(int32_t unit_id, const std::string& exchange_id,
                                             const std::string& instrument_id) {
  auto& pos = positions[PositionKey(unit_id, exchange_id + "." + instrument_id)];
  if (pos.exchange_id.empty()) {
    pos.exchange_id = exchange_id;
    pos.instrument_id = instrument_id;
    pos.unit_id = unit_id;
  }
  return pos;
}

std::string FuturesBook::CheckInsert(const OrderRequest& req, const InstrumentTerms& terms,
                                     const QuoteView& quote) const {
  if (std::string msg = CheckCommonOrder(req, terms, quote); !msg.empty()) return msg;
  if (req.offset == kOpen) {
    if (account.available < FreezeOf(req, terms, quote).Total()) return "可用资金不足";
    return "";
  }
  if (req.offset != kClose && req.offset != kCloseToday) return "开平标志错误";
  auto it = positions.find(PositionKey(req.unit_id, terms.Symbol()));
  int32_t closable = 0;
  if (it != positions.end()) {
    const FutureSide& side = req.direction == kBuy ? it->second.short_side : it->second.long_side;
    closable = ClosableVolume(side, terms.exchange_id, req.offset);
  }
  if (closable < req.volume) return "可平仓手数不足";
  if (PaysPremium(req, terms) && account.available < FreezeOf(req, terms, quote).Total()) {
    return "可用资金不足";
  }
  return "";
}

SimOrder& FuturesBook::Accept(const OrderRequest& req, const InstrumentTerms& terms, int64_t now,
                              const QuoteView& quote) {
  std::string id = std::to_string(order_seq++);
  SimOrder& order = orders[id];
  order.order_id = id;
  order.exchange_order_id = ExchangeOrderId(order_seq);
  order.exchange_id = req.exchange_id;
  order.instrument_id = req.instrument_id;
  order.direction = req.direction;
  order.offset = req.offset;
  order.price_type = req.price_type;
  order.time_condition = req.time_condition;
  order.volume_orign = order.volume_left = req.volume;
  order.limit_price = req.price_type == kAnyPrice ? 0 : req.limit_price;
  order.insert_date_time = now;
  order.last_msg = "报单成功";
  order.unit_id = req.unit_id;
  const Freeze freeze = FreezeOf(req, terms, quote);
  order.frozen_margin = freeze.margin;
  order.frozen_commission = freeze.commission;
  order.frozen_premium = freeze.premium;
  account.frozen_margin += freeze.margin;
  account.frozen_commission += freeze.commission;
  account.frozen_premium += freeze.premium;
  account.available -= freeze.Total();
  if (order.offset != kOpen) {
    FutureSide& side =
        PositionOf(req.unit_id, req.exchange_id, req.instrument_id).Side(SideDirection(order));
    if (SplitsCloseToday(req.exchange_id)) {
      (order.offset == kCloseToday ? order.frozen_today : order.frozen_his) = req.volume;
    } else {
      order.frozen_his = std::min(req.volume, side.volume_his - side.volume_frozen_his);
      order.frozen_today = req.volume - order.frozen_his;
    }
    side.volume_frozen_his += order.frozen_his;
    side.volume_frozen_today += order.frozen_today;
  }
  return order;
}

MatchResult FuturesBook::Match(const std::string& order_id, const MarketAccess& market,
                               int64_t now) {
  MatchResult result;
  InstrumentTerms terms;
  QuoteView quote;
  SimOrder* found = Matchable(order_id, market, &terms, &quote);
  if (found == nullptr) return result;
  SimOrder& order = *found;
  double price = 0;
  if (MatchPrice(order, quote, &price)) {
    result.trade = Fill(order, price, terms, now);
    trades.push_back(WithoutLots(*result.trade));
  } else if (order.time_condition == kIoc) {
    Cancel(order_id, "已撤单: 市价单未成交");
    result.cancelled = true;
  }
  return result;
}

SimOrder* FuturesBook::Matchable(const std::string& order_id, const MarketAccess& market,
                                 InstrumentTerms* terms, QuoteView* quote) {
  SimOrder* order = orders.Find(order_id);
  if (order == nullptr || order->status != kAlive) return nullptr;
  if (!market.Terms(order->Symbol(), terms) || !market.Quote(order->Symbol(), quote)) {
    return nullptr;
  }
  return order;
}

bool FuturesBook::Probe(const std::string& order_id, const MarketAccess& market) {
  InstrumentTerms terms;
  QuoteView quote;
  SimOrder* order = Matchable(order_id, market, &terms, &quote);
  return order != nullptr && ProbeMatch(*order, quote);
}

SimTrade FuturesBook::Fill(SimOrder& order, double price, const InstrumentTerms& terms,
                           int64_t now) {
  int32_t v = order.volume_left;
  double m = terms.volume_multiple;
  double commission = Finite(terms.commission) * v;
  FuturePositionState& pos = PositionOf(order.unit_id, order.exchange_id, order.instrument_id);
  FutureSide& side = pos.Side(SideDirection(order));
  account.frozen_margin -= order.frozen_margin;
  account.frozen_commission -= order.frozen_commission;
  account.frozen_premium -= order.frozen_premium;
  order.frozen_margin = order.frozen_commission = order.frozen_premium = 0;
  std::vector<ClosedLot> taken;
  if (order.offset == kOpen) {
    OpenLot(side, TradingDayOf(now), v, price, m);
  } else {
    int32_t from_his = std::min(v, order.frozen_his);
    int32_t from_today = v - from_his;
    side.volume_frozen_his -= from_his;
    side.volume_frozen_today -= from_today;
    side.volume_his -= from_his;
    side.volume_today -= from_today;
    order.frozen_his -= from_his;
    order.frozen_today -= from_today;
    const int sign = SideDirection(order) == kBuy ? 1 : -1;
    double profit = CloseLots(side, side.his_lots, from_his, sign, price, m, taken);
    profit += CloseLots(side, side.today_lots, from_today, sign, price, m, taken);
    if (!terms.option) {
      // An option's gain is in the premiums paid and received.
      side.close_profit += profit;
      account.close_profit += profit;
    }
  }
  int32_t volume = side.Volume();
  if (volume > 0) {
    side.open_price = side.open_cost / (volume * m);
    side.position_price = side.position_cost / (volume * m);
  } else {
    side.open_cost = side.position_cost = 0;
    side.open_price = side.position_price = kNaN;
  }
  account.commission += commission;
  pos.commission += commission;
  if (terms.option) {
    // The buyer pays the premium, the seller receives it.
    const double amount = OptionAmount(price, v, m);
    const double received = order.direction == kBuy ? -amount : amount;
    account.premium += received;
    pos.premium += received;
  }
  has_traded = true;

  SimTrade trade = FinishWithTrade(order, trade_seq, v, price, now, commission);
  trade.closed_lots = std::move(taken);
  return trade;
}

void FuturesBook::Unfreeze(SimOrder& order) {
  account.frozen_margin -= order.frozen_margin;
  account.frozen_commission -= order.frozen_commission;
  account.frozen_premium -= order.frozen_premium;
  order.frozen_margin = order.frozen_commission = order.frozen_premium = 0;
  if (order.frozen_today > 0 || order.frozen_his > 0) {
    FutureSide& side = PositionOf(order.unit_id, order.exchange_id, order.instrument_id)
                           .Side(SideDirection(order));
    side.volume_frozen_today -= order.frozen_today;
    side.volume_frozen_his -= order.frozen_his;
    order.frozen_today = order.frozen_his = 0;
  }
}

std::string FuturesBook::Cancel(const std::string& order_id, const std::string& last_msg) {
  return CancelLiveOrder(orders, order_id, last_msg, [this](SimOrder& order) { Unfreeze(order); });
}

std::string FuturesBook::Transfer(double amount, bool add) {
  if (!std::isfinite(amount) || amount < 0) return "转账金额非法";
  if (!add && amount > account.available + 1e-6) return "可用资金不足";
  if (!has_traded) {
    // Before the first trade the transfer is the opening state, so the first
    // day's yield and the backtest return start from the funds really given.
    account.pre_balance += add ? amount : -amount;
  } else if (add) {
    account.deposit += amount;
  } else {
    account.withdraw += amount;
  }
  account.balance += add ? amount : -amount;
  account.available += add ? amount : -amount;
  return "";
}

void FuturesBook::MarkSide(FutureSide& side, int sign, double last, const LotTerms& lot) {
  int32_t volume = side.Volume();
  double m = lot.volume_multiple;
  if (lot.option) {
    // Worth its price; a seller's margin follows it and the underlying.
    side.float_profit = side.position_profit = 0;
    if (volume == 0) {
      side.market_value = side.margin = 0;
    } else if (std::isfinite(last)) {
      side.market_value = OptionAmount(last, volume, m);
      side.margin = sign < 0 ? ShortOptionMargin(lot.option_terms, last, m) * volume : 0;
    }
    return;
  }
  if (volume > 0 && std::isfinite(last)) {
    // From the costs, which sum the lots exactly: an average price would
    // leave binary dust in the profits.
    side.float_profit = sign * (last * volume * m - side.open_cost);
    side.position_profit = sign * (last * volume * m - side.position_cost);
  } else if (volume == 0) {
    side.float_profit = side.position_profit = 0;
  }
  side.margin = Finite(lot.margin) * volume;
}

void FuturesBook::Recompute(const MarketAccess& market) {
  for (auto& [key, pos] : positions) {
    // A flat position keeps the price it was last marked at: following the
    // quote would only republish it every step.
    if (pos.Flat()) continue;
    QuoteView quote;
    if (market.Quote(pos.Symbol(), &quote) && std::isfinite(MarkPrice(quote))) {
      pos.last_price = MarkPrice(quote);
    }
  }
  Aggregate(market);
}

void FuturesBook::Aggregate(const MarketAccess& market) {
  FutureAccountState& a = account;
  a.position_profit = a.float_profit = a.margin = a.market_value = 0;
  for (auto& [key, pos] : positions) {
    if (pos.Flat()) {
      // Worth nothing and holding no margin, whatever its contract's terms.
      for (FutureSide* side : {&pos.long_side, &pos.short_side}) {
        side->float_profit = side->position_profit = side->margin = side->market_value = 0;
      }
      continue;
    }
    LotTerms lot;
    if (!market.Lot(pos.Symbol(), &lot)) continue;
    MarkSide(pos.long_side, 1, pos.last_price, lot);
    MarkSide(pos.short_side, -1, pos.last_price, lot);
    for (const FutureSide* side : {&pos.long_side, &pos.short_side}) {
      a.position_profit += side->position_profit;
      a.float_profit += side->float_profit;
      a.margin += side->margin;
    }
    a.market_value += pos.long_side.market_value - pos.short_side.market_value;
  }
  const FrozenFunds& frozen = orders.Frozen();
  a.frozen_margin = frozen.margin.Value();
  a.frozen_commission = frozen.commission.Value();
  a.frozen_premium = frozen.premium.Value();
  // Options count at their value; yesterday's equity did not.
  a.balance = a.pre_balance + a.deposit - a.withdraw + a.close_profit + a.position_profit -
              a.commission + a.premium + a.market_value;
  a.available = a.balance - a.margin - a.frozen_margin - a.frozen_premium - a.frozen_commission -
                a.market_value;
  a.risk_ratio = a.balance > 0 ? (a.margin + a.frozen_margin) / a.balance : 0;
}

FutureAccountState FuturesBook::Settle(const MarketAccess& market, FuturePositions* day_positions) {
  for (const std::string& id : orders.AliveIds()) Cancel(id, "收盘撤单");
  // Mark to the settlement price and close the day's books at that balance,
  // then carry the positions over at the settlement price.
  for (auto& [key, pos] : positions) {
    QuoteView quote;
    if (pos.Flat() || !market.Quote(pos.Symbol(), &quote)) continue;
    const double price = MarkPrice(quote);
    if (std::isfinite(price)) pos.last_price = price;
  }
  Aggregate(market);
  FutureAccountState day = account;
  if (day_positions != nullptr) *day_positions = positions;
  FutureAccountState& a = account;
  // The next day starts from the equity without options: their value is
  // counted afresh each day at their price.
  a.pre_balance = a.balance - a.market_value;
  a.deposit = a.withdraw = a.close_profit = a.commission = a.premium = 0;
  for (auto& [key, pos] : positions) {
    InstrumentTerms terms;
    bool known = market.Terms(pos.Symbol(), &terms);
    pos.commission = pos.premium = 0;
    const bool priced = known && std::isfinite(pos.last_price);
    for (FutureSide* side : {&pos.long_side, &pos.short_side}) {
      side->volume_his += side->volume_today;
      side->volume_today = 0;
      side->volume_yd = side->volume_his;
      side->close_profit = 0;
      for (FutureLot& lot : side->today_lots) side->his_lots.push_back(lot);
      side->today_lots.clear();
      if (side->volume_his > 0 && priced) {
        // Every lot is carried over at the settlement price.
        for (FutureLot& lot : side->his_lots) lot.position_price = pos.last_price;
        side->position_price = pos.last_price;
        side->position_cost = pos.last_price * side->volume_his * terms.volume_multiple;
      }
    }
  }
  Recompute(market);
  return day;
}

std::vector<ExpiryClose> FuturesBook::CloseExpired(const MarketAccess& market, int64_t settlement) {
  std::vector<ExpiryClose> closed;
  for (auto& [key, pos] : positions) {
    if (pos.long_side.Volume() == 0 && pos.short_side.Volume() == 0) continue;
    InstrumentTerms terms;
    QuoteView quote;
    if (!market.Terms(pos.Symbol(), &terms) || terms.expire_datetime <= 0 ||
        terms.expire_datetime > settlement) {
      continue;
    }
    const bool known = market.Quote(pos.Symbol(), &quote);
    double price = MarkPrice(quote);
    const double under = terms.option_terms.underlying_price;
    const bool exercised = terms.option && std::isfinite(under);
    if (exercised) {
      // Exercised against the underlying's settlement price, or lapsed.
      price = OnPriceTick(IntrinsicValue(terms.option_terms, under), terms.price_tick);
    } else if (!known) {
      continue;
    }
    if (!std::isfinite(price)) continue;
    for (const std::string& id : orders.AliveIds()) {
      const SimOrder* alive = orders.Find(id);
      if (alive->unit_id == pos.unit_id && alive->Symbol() == pos.Symbol()) {
        Cancel(id, "已撤单: 合约到期");
      }
    }
    for (int32_t held : {kBuy, kSell}) {
      FutureSide& side = pos.Side(held);
      if (side.Volume() == 0) continue;
      OrderRequest req;
      req.exchange_id = pos.exchange_id;
      req.instrument_id = pos.instrument_id;
      req.direction = held == kBuy ? kSell : kBuy;
      req.offset = kClose;
      req.volume = side.Volume();
      req.limit_price = price;
      req.unit_id = pos.unit_id;
      InstrumentTerms closing = terms;
      if (exercised) closing.commission = 0;  // no fee for exercise or lapse
      SimOrder& order = Accept(req, closing, settlement);
      // Today's lots too: the exchange closes the whole position.
      side.volume_frozen_today += side.volume_today - order.frozen_today;
      side.volume_frozen_his += side.volume_his - order.frozen_his;
      order.frozen_today = side.volume_today;
      order.frozen_his = side.volume_his;
      order.matched_once = true;
      SimTrade trade = Fill(order, price, closing, settlement);
      std::string note;
      if (exercised) {
        note = "期权 " + pos.Symbol() + " 已到期, " + (price > 0 ? "实值" : "虚值") + ", 持仓 " +
               std::to_string(trade.volume) + " 手按内在价值 " + PriceText(price) + " 平仓 (标的 " +
               terms.underlying_symbol + UnderlyingPriceName(market, terms.underlying_symbol) +
               PriceText(under) + ")";
        // Printed with the order: the figures are not in the order's own fields.
        order.last_msg = note;
      } else {
        order.last_msg = "合约到期, 按结算价平仓";
        note = "合约 " + pos.Symbol() + " 已到期, 持仓 " + std::to_string(trade.volume) +
               " 手按结算价 " + PriceText(price) + " 平仓";
      }
      trades.push_back(WithoutLots(trade));
      closed.push_back({pos.Symbol(), trade, note});
    }
  }
  return closed;
}

std::vector<std::string> FuturesBook::AliveOrderIds() const { return orders.AliveIds(); }

FutureAccountState FuturesBook::UnitAccount(int32_t unit_id) const {
  FutureAccountState u;
  for (const auto& [key, pos] : positions) {
    if (pos.unit_id != unit_id) continue;
    for (const FutureSide* side : {&pos.long_side, &pos.short_side}) {
      u.close_profit += side->close_profit;
      u.position_profit += side->position_profit;
      u.float_profit += side->float_profit;
      u.margin += side->margin;
    }
    u.market_value += pos.long_side.market_value - pos.short_side.market_value;
    u.commission += pos.commission;
    u.premium += pos.premium;
  }
  const FrozenFunds& frozen = orders.Frozen(unit_id);
  u.frozen_margin = frozen.margin.Value();
  u.frozen_commission = frozen.commission.Value();
  u.frozen_premium = frozen.premium.Value();
  // A unit has no funds of its own: it may spend what the whole account has
  // available, and its balance is that plus what the unit holds itself. Its
  // pre_balance is what leaves the day's profits, commission, premiums and
  // option value to the unit.
  u.available = account.available;
  u.balance = u.available + u.margin + u.frozen_margin + u.frozen_premium + u.frozen_commission +
              u.market_value;
  u.pre_balance =
      u.balance - u.close_profit - u.position_profit + u.commission - u.premium - u.market_value;
  u.risk_ratio = u.balance > 0 ? (u.margin + u.frozen_margin) / u.balance : 0;
  return u;
}

}  // namespace corvlib::exchange
