#include "exchange/record_builders.h"

namespace corvlib::exchange {

namespace {

void CopySide(const FutureSide& s, future::PositionSide& r) {
  r.volume_yd = s.volume_yd;
  r.volume_today = s.volume_today;
  r.volume_his = s.volume_his;
  r.volume_frozen_today = s.volume_frozen_today;
  r.volume_frozen_his = s.volume_frozen_his;
  r.open_price = s.open_price;
  r.float_profit = s.float_profit;
  r.position_price = s.position_price;
  r.position_profit = s.position_profit;
  r.close_profit = s.close_profit;
  r.margin = s.margin;
  r.market_value = s.market_value;
  r.open_cost = s.open_cost;
  r.position_cost = s.position_cost;
}

}  // namespace

std::shared_ptr<future::Account> FutureAccountRecord(const std::string& key, int32_t unit_id,
                                                     const FutureAccountState& a) {
  auto r = std::make_shared<future::Account>();
  r->user_id = r->investor_id = key;
  r->currency = "CNY";
  r->unit_id = unit_id;
  r->pre_balance = a.pre_balance;
  r->deposit = a.deposit;
  r->withdraw = a.withdraw;
  r->close_profit = a.close_profit;
  r->commission = a.commission;
  r->premium = a.premium;
  r->position_profit = a.position_profit;
  r->float_profit = a.float_profit;
  r->balance = a.balance;
  r->client_equity = a.balance;
  r->margin = a.margin;
  r->frozen_margin = a.frozen_margin;
  r->frozen_commission = a.frozen_commission;
  r->frozen_premium = a.frozen_premium;
  r->available = a.available;
  r->risk_ratio = a.risk_ratio;
  r->market_value = a.market_value;
  return r;
}

std::shared_ptr<future::Position> FuturePositionRecord(const std::string& key,
                                                       const FuturePositionState& p,
                                                       NodePtr<md::Instrument> instrument) {
  auto r = std::make_shared<future::Position>();
  r->user_id = r->investor_id = key;
  r->exchange_id = p.exchange_id;
  r->instrument_id = p.instrument_id;
  r->last_price = p.last_price;
  CopySide(p.long_side, r->sides[future::Position::kLong1]);
  CopySide(p.short_side, r->sides[future::Position::kShort1]);
  r->symbol = p.Symbol();
  r->instrument = std::move(instrument);
  r->unit_id = p.unit_id;
  return r;
}

std::shared_ptr<future::Order> FutureOrderRecord(const std::string& key, const SimOrder& o) {
  auto r = std::make_shared<future::Order>();
  r->user_id = r->investor_id = key;
  r->exchange_id = o.exchange_id;
  r->instrument_id = o.instrument_id;
  r->order_id = o.order_id;
  r->direction = o.direction;
  r->offset = o.offset;
  r->price_type = o.price_type;
  r->limit_price = o.limit_price;
  r->volume_orign = o.volume_orign;
  r->volume_left = o.volume_left;
  r->volume_condition = future::kVolumeAny;
  r->time_condition = o.time_condition;
  r->status = o.status;
  r->exchange_order_id = o.exchange_order_id;
  r->insert_date_time = o.insert_date_time;
  r->last_msg = o.last_msg;
  r->volume_traded = o.volume_orign - o.volume_left;
  r->unit_id = o.unit_id;
  return r;
}

std::shared_ptr<future::Trade> FutureTradeRecord(const std::string& key, const SimTrade& t) {
  auto r = std::make_shared<future::Trade>();
  r->user_id = r->investor_id = key;
  r->exchange_trade_id = t.trade_id;
  r->exchange_id = t.exchange_id;
  r->instrument_id = t.instrument_id;
  r->exchange_order_id = t.exchange_order_id;
  r->order_id = t.order_id;
  r->direction = t.direction;
  r->offset = t.offset;
  r->volume = t.volume;
  r->price = t.price;
  r->trade_date_time = t.trade_date_time;
  r->commission = t.commission;
  r->seqno = t.seqno;
  r->unit_id = t.unit_id;
  return r;
}

std::shared_ptr<security::Account> StockAccountRecord(const std::string& key,
                                                      const StockAccountState& a) {
  auto r = std::make_shared<security::Account>();
  r->account_key = r->user_id = key;
  r->currency = "CNY";
  r->available = a.available;
  r->available_his = a.available_his;
  r->buy_frozen_balance = a.buy_frozen_balance;
  r->buy_frozen_fee = a.buy_frozen_fee;
  r->buy_balance_today = a.buy_balance_today;
  r->buy_fee_today = a.buy_fee_today;
  r->sell_balance_today = a.sell_balance_today;
  r->sell_fee_today = a.sell_fee_today;
  r->deposit = a.deposit;
  r->withdraw = a.withdraw;
  r->drawable = a.drawable;
  r->market_value = a.market_value;
  r->asset = a.asset;
  r->asset_his = a.asset_his;
  r->dividend_balance_today = a.dividend_balance_today;
  r->cost = a.cost;
  r->hold_profit = a.hold_profit;
  r->float_profit_today = a.float_profit_today;
  r->real_profit_today = a.real_profit_today;
  r->profit_today = a.profit_today;
  r->profit_rate_today = a.profit_rate_today;
  return r;
}

std::shared_ptr<security::Position> StockPositionRecord(const std::string& key,
                                                        const StockPositionState& p,
                                                        NodePtr<md::Instrument> instrument) {
  auto r = std::make_shared<security::Position>();
  r->account_key = r->second_account_key = r->user_id = key;
  r->exchange_id = p.exchange_id;
  r->instrument_id = p.instrument_id;
  r->create_date = p.create_date;
  r->volume_his = p.volume_his;
  r->volume = p.volume;
  r->last_price = p.last_price;
  r->buy_volume_today = p.buy_volume_today;
  r->buy_balance_today = p.buy_balance_today;
  r->buy_fee_today = p.buy_fee_today;
  r->sell_volume_today = p.sell_volume_today;
  r->sell_balance_today = p.sell_balance_today;
  r->sell_fee_today = p.sell_fee_today;
  r->cost = p.cost;
  r->market_value_his = p.market_value_his;
  r->market_value = p.market_value;
  r->float_profit_today = p.float_profit_today;
  r->real_profit_today = p.real_profit_today;
  r->profit_today = p.profit_today;
  r->profit_rate_today = p.profit_rate_today;
  r->hold_profit = p.hold_profit;
  r->real_profit_total = p.real_profit_total;
  r->profit_total = p.profit_total;
  r->profit_rate_total = p.profit_rate_total;
  r->symbol = p.Symbol();
  r->instrument = std::move(instrument);
  return r;
}

std::shared_ptr<security::Order> StockOrderRecord(const std::string& key, const SimOrder& o) {
  auto r = std::make_shared<security::Order>();
  r->account_key = r->user_id = key;
  r->exchange_id = o.exchange_id;
  r->instrument_id = o.instrument_id;
  r->order_id = o.order_id;
  r->direction = o.direction;
  r->volume_orign = o.volume_orign;
  r->price_type = o.price_type;
  r->limit_price = o.limit_price;
  r->exchange_order_id = o.exchange_order_id;
  r->insert_date_time = o.insert_date_time;
  r->status = o.status;
  r->volume_left = o.volume_left;
  r->status_msg = o.last_msg;
  r->symbol = o.Symbol();
  return r;
}

std::shared_ptr<security::Trade> StockTradeRecord(const std::string& key, const SimTrade& t) {
  auto r = std::make_shared<security::Trade>();
  r->account_key = r->user_id = key;
  r->trade_id = t.trade_id;
  r->exchange_id = t.exchange_id;
  r->instrument_id = t.instrument_id;
  r->order_id = t.order_id;
  r->exchange_trade_id = t.trade_id;
  r->direction = t.direction;
  r->volume = t.volume;
  r->price = t.price;
  r->fee = t.commission;
  r->trade_date_time = t.trade_date_time;
  return r;
}

}  // namespace corvlib::exchange
