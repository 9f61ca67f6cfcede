/*
 * Builds the shared records put into the main and trading-unit databases from one account's state.
 * Each builder makes a new record, writes the account key into its identity fields and copies the
 * rest. Futures records and stock positions copy through Publish with the field tables of
 * state_fields.h. Stock orders and trades are copied field by field, renaming some fields on the
 * way. The position builders also attach the instrument node their caller passes in.
 */
#include "exchange/record_builders.h"

#include "exchange/state_fields.h"

namespace corvlib::exchange {

std::shared_ptr<future::Account> FutureAccountRecord(const std::string& key, int32_t unit_id,
                                                     const FutureAccountState& a) {
  // The record is constructed from the state itself, so every state field carries over before the
  // identity fields are set.
  auto r = std::make_shared<future::Account>(a);
  r->user_id = r->investor_id = key;
  r->currency = "CNY";
  // The publisher passes 0 for the whole account and a unit's number for a trading-unit account.
  r->unit_id = unit_id;
  // Equity is taken as the balance on every futures account record.
  r->client_equity = a.balance;
  return r;
}

std::shared_ptr<future::Position> FuturePositionRecord(const std::string& key,
                                                       const FuturePositionState& p,
                                                       NodePtr<md::Instrument> instrument) {
  auto r = std::make_shared<future::Position>();
  r->user_id = r->investor_id = key;
  Publish(kFuturePositionFields, p, *r);
  Publish(kSideFields, p.long_side, r->sides[future::Position::kLong1]);
  Publish(kSideFields, p.short_side, r->sides[future::Position::kShort1]);
  r->symbol = p.Symbol();
  r->instrument = std::move(instrument);
  return r;
}

std::shared_ptr<future::Order> FutureOrderRecord(const std::string& key, const SimOrder& o) {
  auto r = std::make_shared<future::Order>();
  r->user_id = r->investor_id = key;
  Publish(kOrderFields, o, *r);
  // Traded volume is derived rather than stored: an order of 5 with 2 left reads 3 traded.
  r->volume_condition = future::kVolumeAny;
  r->volume_traded = o.volume_orign - o.volume_left;
  return r;
}

std::shared_ptr<future::Trade> FutureTradeRecord(const std::string& key, const SimTrade& t) {
  auto r = std::make_shared<future::Trade>();
  r->user_id = r->investor_id = key;
  Publish(kTradeFields, t, *r);
  return r;
}

std::shared_ptr<security::Account> StockAccountRecord(const std::string& key,
                                                      const StockAccountState& a) {
  auto r = std::make_shared<security::Account>(a);
  r->account_key = r->user_id = key;
  r->currency = "CNY";
  return r;
}

std::shared_ptr<security::Position> StockPositionRecord(const std::string& key,
                                                        const StockPositionState& p,
                                                        NodePtr<md::Instrument> instrument) {
  auto r = std::make_shared<security::Position>();
  r->account_key = r->second_account_key = r->user_id = key;
  Publish(kStockPositionFields, p, *r);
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
  // No separate exchange trade id is kept, so the trade id fills both fields.
  r->exchange_trade_id = t.trade_id;
  r->direction = t.direction;
  r->volume = t.volume;
  r->price = t.price;
  // The trade's commission is published under the name fee.
  r->fee = t.commission;
  r->trade_date_time = t.trade_date_time;
  return r;
}

}  // namespace corvlib::exchange
