#pragma once

// Field lists of the exchange state, visited by the paper-account file writer
// and reader alike so that both always agree.

#include "exchange/sim_types.h"

namespace corvlib::exchange {

template <class S, class F>
void VisitOrder(S& o, F&& f) {
  f("order_id", o.order_id);
  f("exchange_order_id", o.exchange_order_id);
  f("exchange_id", o.exchange_id);
  f("instrument_id", o.instrument_id);
  f("direction", o.direction);
  f("offset", o.offset);
  f("price_type", o.price_type);
  f("time_condition", o.time_condition);
  f("volume_orign", o.volume_orign);
  f("volume_left", o.volume_left);
  f("limit_price", o.limit_price);
  f("status", o.status);
  f("insert_date_time", o.insert_date_time);
  f("last_msg", o.last_msg);
  f("unit_id", o.unit_id);
  f("matched_once", o.matched_once);
  f("frozen_margin", o.frozen_margin);
  f("frozen_commission", o.frozen_commission);
  f("frozen_premium", o.frozen_premium);
  f("frozen_today", o.frozen_today);
  f("frozen_his", o.frozen_his);
  f("frozen_balance", o.frozen_balance);
  f("frozen_fee", o.frozen_fee);
}

template <class S, class F>
void VisitTrade(S& t, F&& f) {
  f("trade_id", t.trade_id);
  f("order_id", t.order_id);
  f("exchange_order_id", t.exchange_order_id);
  f("exchange_id", t.exchange_id);
  f("instrument_id", t.instrument_id);
  f("direction", t.direction);
  f("offset", t.offset);
  f("volume", t.volume);
  f("price", t.price);
  f("trade_date_time", t.trade_date_time);
  f("commission", t.commission);
  f("seqno", t.seqno);
  f("unit_id", t.unit_id);
}

template <class S, class F>
void VisitSide(S& s, F&& f) {
  f("volume_yd", s.volume_yd);
  f("volume_today", s.volume_today);
  f("volume_his", s.volume_his);
  f("volume_frozen_today", s.volume_frozen_today);
  f("volume_frozen_his", s.volume_frozen_his);
  f("open_price", s.open_price);
  f("position_price", s.position_price);
  f("open_cost", s.open_cost);
  f("position_cost", s.position_cost);
  f("float_profit", s.float_profit);
  f("position_profit", s.position_profit);
  f("close_profit", s.close_profit);
  f("margin", s.margin);
  f("market_value", s.market_value);
}

template <class S, class F>
void VisitFuturePosition(S& p, F&& f) {
  f("exchange_id", p.exchange_id);
  f("instrument_id", p.instrument_id);
  f("unit_id", p.unit_id);
  f("last_price", p.last_price);
  f("commission", p.commission);
  f("premium", p.premium);
}

template <class S, class F>
void VisitFutureAccount(S& a, F&& f) {
  f("pre_balance", a.pre_balance);
  f("deposit", a.deposit);
  f("withdraw", a.withdraw);
  f("close_profit", a.close_profit);
  f("commission", a.commission);
  f("premium", a.premium);
  f("position_profit", a.position_profit);
  f("float_profit", a.float_profit);
  f("balance", a.balance);
  f("margin", a.margin);
  f("frozen_margin", a.frozen_margin);
  f("frozen_commission", a.frozen_commission);
  f("frozen_premium", a.frozen_premium);
  f("available", a.available);
  f("risk_ratio", a.risk_ratio);
  f("market_value", a.market_value);
}

template <class S, class F>
void VisitStockPosition(S& p, F&& f) {
  f("exchange_id", p.exchange_id);
  f("instrument_id", p.instrument_id);
  f("create_date", p.create_date);
  f("volume_his", p.volume_his);
  f("volume", p.volume);
  f("frozen_sell", p.frozen_sell);
  f("last_price", p.last_price);
  f("buy_volume_today", p.buy_volume_today);
  f("buy_balance_today", p.buy_balance_today);
  f("buy_fee_today", p.buy_fee_today);
  f("sell_volume_today", p.sell_volume_today);
  f("sell_balance_today", p.sell_balance_today);
  f("sell_fee_today", p.sell_fee_today);
  f("cost", p.cost);
  f("market_value", p.market_value);
  f("market_value_his", p.market_value_his);
  f("float_profit_today", p.float_profit_today);
  f("real_profit_today", p.real_profit_today);
  f("profit_today", p.profit_today);
  f("profit_rate_today", p.profit_rate_today);
  f("hold_profit", p.hold_profit);
  f("real_profit_total", p.real_profit_total);
  f("profit_total", p.profit_total);
  f("profit_rate_total", p.profit_rate_total);
}

template <class S, class F>
void VisitStockAccount(S& a, F&& f) {
  f("available", a.available);
  f("available_his", a.available_his);
  f("buy_frozen_balance", a.buy_frozen_balance);
  f("buy_frozen_fee", a.buy_frozen_fee);
  f("buy_balance_today", a.buy_balance_today);
  f("buy_fee_today", a.buy_fee_today);
  f("sell_balance_today", a.sell_balance_today);
  f("sell_fee_today", a.sell_fee_today);
  f("deposit", a.deposit);
  f("withdraw", a.withdraw);
  f("drawable", a.drawable);
  f("market_value", a.market_value);
  f("asset", a.asset);
  f("asset_his", a.asset_his);
  f("dividend_balance_today", a.dividend_balance_today);
  f("cost", a.cost);
  f("hold_profit", a.hold_profit);
  f("float_profit_today", a.float_profit_today);
  f("real_profit_today", a.real_profit_today);
  f("profit_today", a.profit_today);
  f("profit_rate_today", a.profit_rate_today);
}

}  // namespace corvlib::exchange
