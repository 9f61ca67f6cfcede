/*
 * Keeps a paper stock account: its funds, its per-symbol positions, and its orders and trades.
 * Checks, acceptance, matching, cancels, transfers and daily settlement all change it. A buy order
 * freezes its amount plus fees out of available funds when accepted, and a sell order freezes
 * shares in the position's frozen_sell. Unfreeze releases both, before a fill applies the real
 * amounts or when an order is cancelled. Recompute derives values and profits from last prices and
 * the day's running sums. Settle cancels live orders and turns today's figures into the next day's
 * "his" baselines. Money stays in whole cents because it is rounded after each change.
 */
#include "exchange/stock_book.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "exchange/order_checks.h"

namespace corvlib::exchange {

namespace {

// Whole cents, half up, as a broker charges: 9.335 is 9.34 though its double
// lies just below. Fees of a cent amount have at most six decimals, so a
// millionth of a cent only takes up that error.
double FeeCents(double fee) { return std::floor(fee * 100 + 0.5 + 1e-6) / 100; }

}  // namespace

// Cents by std::round, with halves going away from zero. For example, 1234.5678 becomes 123456.78,
// then 123457, then 1234.57. Unlike FeeCents it adds no epsilon, so a half cent whose double lies
// below the half rounds down.
double Money(double amount) { return std::round(amount * 100) / 100; }

// Commission, with its minimum applied, and stamp duty are each rounded to cents before they are
// added; only sells pay stamp duty. Accept, CheckInsert and Fill all call this, so a freeze and
// its check use the same fee.
double StockFees::Of(int32_t direction, double amount) {
  double fee = std::max(kMinCommission, FeeCents(amount * kCommissionRate));
  if (direction == kSell) fee = Money(fee + FeeCents(amount * kStampDutyRate));
  return fee;
}

// Every "his" baseline starts equal to the funds, so the first Recompute reports zero profit for
// the day.
StockBook::StockBook(double initial_funds) {
  account.available = account.available_his = initial_funds;
  account.asset = account.asset_his = initial_funds;
  account.drawable = initial_funds;
}

// Returns an empty string to accept, or else the message shown to the user. Buys must be whole
// lots and need available funds for the amount plus fees. A market buy is priced at the opposite
// side of the quote, as Accept will freeze it. Sells face no lot rule here.
std::string StockBook::CheckInsert(const OrderRequest& req, const InstrumentTerms& terms,
                                   const QuoteView& quote) const {
  if (std::string msg = CheckCommonOrder(req, terms, quote); !msg.empty()) return msg;
  if (req.direction == kBuy) {
    if (req.volume % StockFees::kLot != 0) return "委托股数必须为100的整数倍";
    double price = req.price_type == kAnyPrice ? OppositePrice(kBuy, quote) : req.limit_price;
    double amount = Money(price * req.volume);
    if (account.available < amount + StockFees::Of(kBuy, amount)) return "可用资金不足";
    return "";
  }
  auto it = positions.find(terms.Symbol());
  // find with a default-built position checks a symbol the account never held without inserting it
  // into positions.
  const StockPositionState none;
  const StockPositionState& pos = it == positions.end() ? none : it->second;
  if (pos.Sellable() >= req.volume) return "";
  // Only when today's buys are what is missing does T+1 explain the refusal.
  if (pos.volume - pos.frozen_sell >= req.volume) {
    return "可卖股数不足 (当日买入的股票下一交易日才能卖出)";
  }
  // Sellable may be negative, so it is clamped to zero before it is printed; the frozen shares are
  // named only when some exist.
  std::string text = "可卖股数不足 (持有 " + std::to_string(pos.volume) + " 股, 可卖 " +
                     std::to_string(std::max(pos.Sellable(), 0)) + " 股";
  if (pos.frozen_sell > 0) {
    text += ", " + std::to_string(pos.frozen_sell) + " 股已在卖出委托中";
  }
  return text + ")";
}

// Expects CheckInsert to have passed. order_seq is post-incremented, so the id and the exchange id
// differ by one: with order_seq at 7, order_id is "7" and exchange_order_id is "SSE00000008".
// Market orders become IOC with a limit price of 0. Buys freeze cash and fee; sells freeze shares
// in both the order (frozen_his) and the position.
SimOrder& StockBook::Accept(const OrderRequest& req, const QuoteView& quote, int64_t now) {
  std::string id = std::to_string(order_seq++);
  SimOrder& order = orders[id];
  order.order_id = id;
  char buf[32];
  std::snprintf(buf, sizeof buf, "SSE%08lld", static_cast<long long>(order_seq));
  order.exchange_order_id = buf;
  order.exchange_id = req.exchange_id;
  order.instrument_id = req.instrument_id;
  order.direction = req.direction;
  order.offset = req.direction == kBuy ? kOpen : kClose;
  order.price_type = req.price_type;
  order.time_condition = req.price_type == kAnyPrice ? kIoc : kGfd;
  order.volume_orign = order.volume_left = req.volume;
  order.limit_price = req.price_type == kAnyPrice ? 0 : req.limit_price;
  order.insert_date_time = now;
  order.last_msg = "报单成功";
  if (order.direction == kBuy) {
    double price = req.price_type == kAnyPrice ? OppositePrice(kBuy, quote) : req.limit_price;
    order.frozen_balance = Money(price * req.volume);
    order.frozen_fee = StockFees::Of(kBuy, order.frozen_balance);
    account.buy_frozen_balance += order.frozen_balance;
    account.buy_frozen_fee += order.frozen_fee;
    account.available -= order.frozen_balance + order.frozen_fee;
  } else {
    StockPositionState& pos = positions[order.Symbol()];
    pos.frozen_sell += req.volume;
    order.frozen_his = req.volume;
  }
  return order;
}

// An order that is gone, not alive or without a quote yields an empty result. A match fills the
// whole remaining volume at once. A market order that finds no price is cancelled rather than left
// waiting.
MatchResult StockBook::Match(const std::string& order_id, const MarketAccess& market, int64_t now,
                             const std::string& trading_day) {
  MatchResult result;
  QuoteView quote;
  SimOrder* found = Matchable(order_id, market, &quote);
  if (found == nullptr) return result;
  SimOrder& order = *found;
  double price = 0;
  if (MatchPrice(order, quote, &price)) {
    result.trade = Fill(order, price, now, trading_day);
    trades.push_back(*result.trade);
  } else if (order.time_condition == kIoc) {
    Cancel(order_id, "已撤单: 市价单未成交");
    result.cancelled = true;
  }
  return result;
}

// The quote is written through `quote` only when the order is alive, so callers read it only on a
// non-null return.
SimOrder* StockBook::Matchable(const std::string& order_id, const MarketAccess& market,
                               QuoteView* quote) {
  SimOrder* order = orders.Find(order_id);
  if (order == nullptr || order->status != kAlive) return nullptr;
  return market.Quote(order->Symbol(), quote) ? order : nullptr;
}

// Uses the same gate as Match, then only asks ProbeMatch, with no fill or cancel.
bool StockBook::Probe(const std::string& order_id, const MarketAccess& market) {
  QuoteView quote;
  SimOrder* order = Matchable(order_id, market, &quote);
  return order != nullptr && ProbeMatch(*order, quote);
}

// The frozen amounts are released first and then the actual ones charged, because the freeze may
// have used another price. For example, a buy of 100 at limit 10 freezes 1000 plus fee; filled at
// 9.9, it gets all of that back and pays 990 plus its fee. The first fill of a symbol sets the
// position's identity and creation day.
SimTrade StockBook::Fill(SimOrder& order, double price, int64_t now,
                         const std::string& trading_day) {
  int32_t v = order.volume_left;
  double amount = Money(price * v);
  double fee = StockFees::Of(order.direction, amount);
  StockPositionState& pos = positions[order.Symbol()];
  if (pos.exchange_id.empty()) {
    pos.exchange_id = order.exchange_id;
    pos.instrument_id = order.instrument_id;
    pos.create_date = trading_day;
  }
  Unfreeze(order);
  if (order.direction == kBuy) {
    account.available -= amount + fee;
    account.buy_balance_today += amount;
    account.buy_fee_today += fee;
    pos.volume += v;
    pos.buy_volume_today += v;
    pos.buy_balance_today += amount;
    pos.buy_fee_today += fee;
    pos.cost += amount + fee;
  } else {
    account.available += amount - fee;
    account.sell_balance_today += amount;
    account.sell_fee_today += fee;
    // The cost sold is the position's average share: with cost 1005 over 200 shares, selling 100
    // removes 502.5. The volume guard avoids a division by zero. Once the position is empty, its
    // cost is zeroed to drop any rounding remainder.
    double cost = pos.volume > 0 ? Money(pos.cost * v / pos.volume) : 0;
    double realised = amount - fee - cost;
    pos.cost -= cost;
    pos.volume -= v;
    if (pos.volume == 0) pos.cost = 0;
    pos.sell_volume_today += v;
    pos.sell_balance_today += amount;
    pos.sell_fee_today += fee;
    pos.real_profit_today += realised;
    pos.real_profit_total += realised;
  }
  // Sums of cents, rounded as they grow so that no binary error piles up.
  for (double* money :
       {&account.available, &account.buy_balance_today, &account.buy_fee_today,
        &account.sell_balance_today, &account.sell_fee_today, &pos.buy_balance_today,
        &pos.buy_fee_today, &pos.sell_balance_today, &pos.sell_fee_today, &pos.cost,
        &pos.real_profit_today, &pos.real_profit_total}) {
    *money = Money(*money);
  }
  return FinishWithTrade(order, trade_seq, v, price, now, fee);
}

// Zeroes the order's frozen amounts after returning them, so a second call changes nothing. Buys
// carry only cash and sells only shares, so each side's other terms add zero.
void StockBook::Unfreeze(SimOrder& order) {
  account.buy_frozen_balance -= order.frozen_balance;
  account.buy_frozen_fee -= order.frozen_fee;
  account.available += order.frozen_balance + order.frozen_fee;
  order.frozen_balance = order.frozen_fee = 0;
  if (order.frozen_his > 0) {
    positions[order.Symbol()].frozen_sell -= order.frozen_his;
    order.frozen_his = 0;
  }
}

// Returns CancelLiveOrder's message; the order's freezes go back to the account and position
// through Unfreeze.
std::string StockBook::Cancel(const std::string& order_id, const std::string& last_msg) {
  return CancelLiveOrder(orders, order_id, last_msg, [this](SimOrder& order) { Unfreeze(order); });
}

// Returns an empty string on success. A withdrawal may exceed available by at most 1e-6. The
// amount is not rounded here; the next Recompute rounds available to cents.
std::string StockBook::Transfer(double amount, bool add) {
  if (!std::isfinite(amount) || amount < 0) return "转账金额非法";
  if (!add && amount > account.available + 1e-6) return "可用资金不足";
  (add ? account.deposit : account.withdraw) += amount;
  account.available += add ? amount : -amount;
  return "";
}

// The account totals are rebuilt from zero as sums over positions. last_price changes only on a
// finite quote, and a position that was never priced is valued at 0. The day's profit is the
// change in value plus net sale cash less buy cash: with a value of 1000 yesterday and 1100 now,
// and no trades, it is 100.
void StockBook::Recompute(const MarketAccess& market) {
  StockAccountState& a = account;
  a.market_value = a.cost = a.hold_profit = 0;
  a.float_profit_today = a.real_profit_today = 0;
  for (auto& [symbol, pos] : positions) {
    QuoteView quote;
    if (market.Quote(symbol, &quote) && std::isfinite(quote.last_price)) {
      pos.last_price = quote.last_price;
    }
    double last = std::isfinite(pos.last_price) ? pos.last_price : 0;
    pos.market_value = Money(pos.volume * last);
    pos.hold_profit = Money(pos.market_value - pos.cost);
    pos.profit_today = Money(pos.market_value - pos.market_value_his - pos.buy_balance_today -
                             pos.buy_fee_today + pos.sell_balance_today - pos.sell_fee_today);
    pos.float_profit_today = Money(pos.profit_today - pos.real_profit_today);
    double base = pos.market_value_his + pos.buy_balance_today + pos.buy_fee_today;
    pos.profit_rate_today = base > 0 ? pos.profit_today / base : 0;
    pos.profit_total = Money(pos.hold_profit + pos.real_profit_total);
    pos.profit_rate_total = pos.cost > 0 ? pos.profit_total / pos.cost : 0;
    a.market_value += pos.market_value;
    a.cost += pos.cost;
    a.hold_profit += pos.hold_profit;
    a.float_profit_today += pos.float_profit_today;
    a.real_profit_today += pos.real_profit_today;
  }
  // Sums of cents, as they add up without the binary error.
  for (double* money :
       {&a.available, &a.buy_frozen_balance, &a.buy_frozen_fee, &a.buy_balance_today,
        &a.buy_fee_today, &a.sell_balance_today, &a.sell_fee_today, &a.market_value, &a.cost,
        &a.hold_profit, &a.float_profit_today, &a.real_profit_today}) {
    *money = Money(*money);
  }
  // Frozen buy cash still belongs to the account, so it counts in the asset.
  a.asset = Money(a.available + a.buy_frozen_balance + a.buy_frozen_fee + a.market_value);
  // Transfers are not profit: with asset_his 10000, a deposit of 500 and an asset of 10600, the
  // profit is 100.
  a.profit_today = Money(a.asset - a.asset_his - a.deposit + a.withdraw);
  a.profit_rate_today = a.asset_his > 0 ? a.profit_today / a.asset_his : 0;
  // Proceeds of today's sales may buy again but are drawable only tomorrow.
  a.drawable = std::max(0.0, Money(a.available - (a.sell_balance_today - a.sell_fee_today)));
}

// Order matters here. Cancelling first returns frozen cash and shares. The first Recompute sets
// the values that become market_value_his. The second Recompute, with the day's counters zeroed,
// leaves the new day's profits at zero and makes all cash drawable.
void StockBook::Settle(const MarketAccess& market) {
  for (const std::string& id : orders.AliveIds()) Cancel(id, "收盘撤单");
  Recompute(market);
  for (auto& [symbol, pos] : positions) {
    pos.volume_his = pos.volume;
    pos.market_value_his = pos.market_value;
    pos.buy_volume_today = pos.sell_volume_today = 0;
    pos.buy_balance_today = pos.buy_fee_today = 0;
    pos.sell_balance_today = pos.sell_fee_today = 0;
    pos.real_profit_today = 0;
  }
  StockAccountState& a = account;
  a.available_his = a.available;
  a.asset_his = a.asset;
  a.buy_balance_today = a.buy_fee_today = a.sell_balance_today = a.sell_fee_today = 0;
  a.deposit = a.withdraw = a.dividend_balance_today = 0;
  Recompute(market);
}

// Ids of orders still alive, as Settle cancels them.
std::vector<std::string> StockBook::AliveOrderIds() const { return orders.AliveIds(); }

}  // namespace corvlib::exchange
