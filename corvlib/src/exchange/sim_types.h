#pragma once

// Plain state of the simulated exchange. The funds of an account are the
// records themselves; orders, trades and positions keep a state of their own,
// each saying why, that the copier (record_builders.cc) publishes as records
// through the field tables of state_fields.h.

#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "corvlib/future_records.h"
#include "corvlib/record_enums.h"
#include "corvlib/security_records.h"
#include "exchange/option_accounting.h"

namespace corvlib::exchange {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The order codes are the records' (corvlib/record_enums.h). The exchange books
// futures and stock orders alike, so it names them by the futures codes, which
// the stock codes share.
using future::kAlive;
using future::kBuy;
using future::kClose;
using future::kCloseToday;
using future::kFinished;
using future::kGfd;
using future::kIoc;
using future::kLimit;
using future::kOpen;
using future::kSell;
// Any price: the futures' kAnyPrice, the stocks' kMarket.
using future::kAnyPrice;
static_assert(int32_t{security::kBuy} == kBuy && int32_t{security::kSell} == kSell);
static_assert(int32_t{security::kLimit} == kLimit && int32_t{security::kMarket} == kAnyPrice);
static_assert(int32_t{security::kAlive} == kAlive && int32_t{security::kFinished} == kFinished);

// What the exchange needs to know of an instrument to accept and book orders.
struct InstrumentTerms {
  std::string exchange_id;
  std::string instrument_id;
  bool stock = false;  // stocks and funds: cash account, lots, T+1
  bool expired = false;
  bool continuous = false;      // a main-contract symbol: no market of its own
  bool index = false;           // an index symbol
  int64_t expire_datetime = 0;  // 0: unknown
  double volume_multiple = 1;
  double price_tick = 0;      // 0: not checked
  double upper_limit = kNaN;  // NaN: not checked
  double lower_limit = kNaN;
  int32_t max_limit_order_volume = 0;  // 0: no limit
  int32_t max_market_order_volume = 0;
  double margin = 0;      // per lot, after the rate record
  double commission = 0;  // per lot, after the rate record
  bool option = false;    // margin is 0: a seller's follows the option terms
  OptionTerms option_terms;
  std::string underlying_symbol;  // options

  std::string Symbol() const { return exchange_id + "." + instrument_id; }
};

// What marking a position to the market needs of its contract.
struct LotTerms {
  double volume_multiple = 1;
  double margin = 0;  // per lot, after the rate record
  bool option = false;
  OptionTerms option_terms;
};

// The current best prices of one instrument.
struct QuoteView {
  double last_price = kNaN;
  double bid_price1 = kNaN;
  double ask_price1 = kNaN;
  double settlement = kNaN;  // the day's settlement price, NaN while unknown
};

struct OrderRequest {
  std::string exchange_id;
  std::string instrument_id;
  int32_t direction = kBuy;
  int32_t offset = kOpen;
  int32_t price_type = kLimit;
  int32_t time_condition = kGfd;
  int32_t volume = 0;
  double limit_price = 0;
  int32_t unit_id = 0;
};

// One order as the exchange books it: one state for the futures and the stock
// order records, whose fields differ, plus what the order holds back while
// alive, which no record shows.
struct SimOrder {
  std::string order_id;
  std::string exchange_order_id;
  std::string exchange_id;
  std::string instrument_id;
  int32_t direction = kBuy;
  int32_t offset = kOpen;
  int32_t price_type = kLimit;
  int32_t time_condition = kGfd;
  int32_t volume_orign = 0;
  int32_t volume_left = 0;
  double limit_price = 0;
  int32_t status = kAlive;
  int64_t insert_date_time = 0;
  std::string last_msg;
  int32_t unit_id = 0;
  bool matched_once = false;  // a resting order fills at its limit price
  // What the order holds back while alive, given back as it fills or ends.
  double frozen_margin = 0;
  double frozen_commission = 0;
  double frozen_premium = 0;  // option buys
  int32_t frozen_today = 0;
  int32_t frozen_his = 0;
  double frozen_balance = 0;  // stock buys
  double frozen_fee = 0;

  std::string Symbol() const { return exchange_id + "." + instrument_id; }
};

// Part of a lot a futures close took: its volume and the lot's open price.
struct ClosedLot {
  int32_t volume = 0;
  double open_price = kNaN;
};

// One fill, futures and stocks alike: one state for two records.
struct SimTrade {
  std::string trade_id;  // exchange_trade_id
  std::string order_id;
  std::string exchange_order_id;
  std::string exchange_id;
  std::string instrument_id;
  int32_t direction = kBuy;
  int32_t offset = kOpen;
  int32_t volume = 0;
  double price = 0;
  int64_t trade_date_time = 0;
  double commission = 0;  // futures commission, stock fee
  int32_t seqno = 0;
  int32_t unit_id = 0;
  // The lots a futures close took, in the order it took them, for the
  // account history; neither stored nor published.
  std::vector<ClosedLot> closed_lots;
};

// Volume of a side opened at one price on one trading day. A close takes
// whole or part lots, oldest first; its profit is against each lot's
// reference price.
struct FutureLot {
  int32_t open_day = 0;  // trading day opened, YYYYMMDD; 0 when not known
  int32_t volume = 0;
  double open_price = kNaN;
  // The open price on the day the lot opened, the settlement price after.
  double position_price = kNaN;
  // Its key among its side's lots of its kind (yesterday's, today's) in a
  // paper store, rising in the order they close; -1 until stored.
  int64_t seq = -1;
};

// One side (long or short) of a futures position. The record keeps four side
// records with their codes and spares; the exchange books one per direction.
// The lots make up the volumes (today's lots volume_today, the others
// volume_his); the costs are the sums over them.
struct FutureSide {
  int32_t volume_yd = 0;
  int32_t volume_today = 0;
  int32_t volume_his = 0;
  int32_t volume_frozen_today = 0;
  int32_t volume_frozen_his = 0;
  double open_price = kNaN;
  double position_price = kNaN;
  double open_cost = 0;
  double position_cost = 0;
  double float_profit = 0;
  double position_profit = 0;
  double close_profit = 0;
  double margin = 0;
  double market_value = 0;           // options: the side's value at the last price
  std::deque<FutureLot> his_lots;    // opened before today, oldest first
  std::deque<FutureLot> today_lots;  // opened today, oldest first

  int32_t Volume() const { return volume_today + volume_his; }
};

// A futures position: two sides, and today's commission and premium of its
// trading unit, which the record has no field for.
struct FuturePositionState {
  std::string exchange_id;
  std::string instrument_id;
  int32_t unit_id = 0;
  double last_price = kNaN;
  FutureSide long_side;
  FutureSide short_side;
  double commission = 0;  // of today's trades, for the unit's account
  double premium = 0;     // of today's option trades (received less paid), likewise

  std::string Symbol() const { return exchange_id + "." + instrument_id; }
  FutureSide& Side(int32_t direction) { return direction == kBuy ? long_side : short_side; }
  // Holds no lot on either side: no quote or rate moves its figures.
  bool Flat() const { return long_side.Volume() == 0 && short_side.Volume() == 0; }
};

// The funds of an account: the record itself. Its keys, currency and unit are
// the copier's; the exchange computes the rest.
using FutureAccountState = future::Account;

// A stock position: the sell volume held back by alive orders, which the
// record has no field for, and none of the record's keys and node links.
struct StockPositionState {
  std::string exchange_id;
  std::string instrument_id;
  std::string create_date;
  int32_t volume_his = 0;  // held at the start of the day: what T+1 lets sell
  int32_t volume = 0;
  int32_t frozen_sell = 0;
  double last_price = kNaN;
  int32_t buy_volume_today = 0;
  double buy_balance_today = 0;
  double buy_fee_today = 0;
  int32_t sell_volume_today = 0;
  double sell_balance_today = 0;
  double sell_fee_today = 0;
  double cost = 0;
  double market_value = 0;
  double market_value_his = 0;
  double float_profit_today = 0;
  double real_profit_today = 0;
  double profit_today = 0;
  double profit_rate_today = 0;
  double hold_profit = 0;
  double real_profit_total = 0;
  double profit_total = 0;
  double profit_rate_total = 0;

  std::string Symbol() const { return exchange_id + "." + instrument_id; }
  int32_t Sellable() const { return volume_his - sell_volume_today - frozen_sell; }
};

// The funds of a stock account: the record itself (keys and currency are the
// copier's).
using StockAccountState = security::Account;

}  // namespace corvlib::exchange
