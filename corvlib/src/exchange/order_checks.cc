/*
 * Validates order requests and prices their fills for the books. CheckCommonOrder runs the checks
 * every order shares and returns refusal text, empty when the order is accepted. FillPrice prices
 * an order against the opposite side of the quote. The matched_once flag, set by MatchPrice and by
 * a failed ProbeMatch, switches a limit order from filling at the quote to filling at its own
 * limit. FinishWithTrade finishes an order in one trade and advances the caller's trade sequence.
 */
#include "exchange/order_checks.h"

#include <algorithm>
#include <cmath>

#include "exchange/market_access.h"
#include "exchange/option_accounting.h"

namespace corvlib::exchange {

namespace {

// Within the tolerance the tick check allows a price beside the grid.
bool NearGrid(double price, double tick) {
  const double ticks = price / tick;
  // The allowed gap is 1e-6 of a tick and grows with the tick count, so decimal rounding in large
  // prices passes.
  return std::fabs(ticks - std::round(ticks)) <= 1e-6 * std::max(1.0, std::fabs(ticks));
}

}  // namespace

double GridPrice(double price, double tick) {
  // Prices clearly off the grid come back untouched; only near-grid prices are snapped.
  if (!(tick > 0) || !std::isfinite(price) || !NearGrid(price, tick)) return price;
  return OnPriceTick(price, tick);
}

double OppositePrice(int32_t direction, const QuoteView& quote) {
  double price = direction == kBuy ? quote.ask_price1 : quote.bid_price1;
  // A zero, negative or NaN price means there is no counterparty.
  return IsPositive(price) ? price : kNaN;
}

bool FillPrice(const SimOrder& order, const QuoteView& quote, double* price) {
  const double opposite = OppositePrice(order.direction, quote);
  bool can_fill = !std::isnan(opposite);
  *price = opposite;
  // For example, a buy limit of 100 with an ask of 99 fills at 99 on the first match, but once
  // matched_once is set a later fill is at 100.
  if (can_fill && order.price_type != kAnyPrice) {
    can_fill =
        order.direction == kBuy ? opposite <= order.limit_price : opposite >= order.limit_price;
    if (order.matched_once) *price = order.limit_price;
  }
  return can_fill;
}

bool MatchPrice(SimOrder& order, const QuoteView& quote, double* price) {
  const bool can_fill = FillPrice(order, quote, price);
  order.matched_once = true;
  return can_fill;
}

bool ProbeMatch(SimOrder& order, const QuoteView& quote) {
  double price = 0;
  // An IOC order reports true even without a fill, since Match then cancels it.
  if (FillPrice(order, quote, &price) || order.time_condition == kIoc) return true;
  order.matched_once = true;
  return false;
}

SimTrade FinishWithTrade(SimOrder& order, int64_t& trade_seq, int32_t volume, double price,
                         int64_t now, double commission) {
  order.volume_left = 0;
  order.status = kFinished;
  order.last_msg = "全部成交";

  SimTrade trade;
  // Ids start at 1; seqno repeats the sequence narrowed to 32 bits.
  trade.trade_id = std::to_string(++trade_seq);
  trade.order_id = order.order_id;
  trade.exchange_order_id = order.exchange_order_id;
  trade.exchange_id = order.exchange_id;
  trade.instrument_id = order.instrument_id;
  trade.direction = order.direction;
  trade.offset = order.offset;
  trade.volume = volume;
  trade.price = price;
  trade.trade_date_time = now;
  trade.commission = commission;
  trade.seqno = static_cast<int32_t>(trade_seq);
  trade.unit_id = order.unit_id;
  return trade;
}

std::string UntradableRefusal(const InstrumentTerms& terms) {
  if (terms.continuous) {
    return "合约 " + terms.Symbol() + " 是主连(连续)合约, 不能下单, 请使用具体月份的合约";
  }
  if (terms.index) return "合约 " + terms.Symbol() + " 是指数合约, 不能下单";
  return "";
}

std::string NotTradingRefusal(const InstrumentTerms& terms) {
  return "合约 " + terms.Symbol() + " 当前为非交易时段, 不能下单";
}

std::string CheckCommonOrder(const OrderRequest& req, const InstrumentTerms& terms,
                             const QuoteView& quote) {
  if (terms.expired) return "合约 " + terms.Symbol() + " 已到期, 不能下单";
  if (req.direction != kBuy && req.direction != kSell) return "下单方向错误";
  if (req.volume < 1) return "下单数量必须大于 0";
  // A maximum of 0 or below means no cap; market orders skip the price checks below.
  bool market = req.price_type == kAnyPrice;
  int32_t max_volume = market ? terms.max_market_order_volume : terms.max_limit_order_volume;
  if (max_volume > 0 && req.volume > max_volume) {
    return "下单数量 " + std::to_string(req.volume) + " 超过单笔最大下单量 " +
           std::to_string(max_volume);
  }
  if (market) {
    if (std::isnan(OppositePrice(req.direction, quote))) return "市价单无对手价";
    return "";
  }
  if (req.price_type != kLimit) return "不支持的价格类型";
  double price = req.limit_price;
  if (!std::isfinite(price) || price <= 0) return "委托价格非法";
  if (terms.price_tick > 0 && !NearGrid(price, terms.price_tick)) {
    return "委托价格不是最小变动价位的整数倍";
  }
  // Zero or NaN limits are skipped; the 1e-9 margin tolerates rounding at the limit itself.
  if (IsPositive(terms.upper_limit) && price > terms.upper_limit + 1e-9) {
    return "委托价格高于涨停板价格";
  }
  if (IsPositive(terms.lower_limit) && price < terms.lower_limit - 1e-9) {
    return "委托价格低于跌停板价格";
  }
  return "";
}

}  // namespace corvlib::exchange
