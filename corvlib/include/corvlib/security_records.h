#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "corvlib/content_node.h"
#include "corvlib/md_records.h"
#include "corvlib/record_enums.h"

// Stock records lead with the account key (the text record keys and views
// use); `user_id` is the account id the Python properties show.
namespace corvlib::security {

// A stock order (Python `SecuritiesOrder`); filed under `account_key|order_id`.
struct Order {
  std::string account_key;
  std::string client_id;
  std::string user_id;
  std::string exchange_id;
  std::string instrument_id;
  std::string order_id;
  int32_t direction = 2;
  int32_t volume_orign = 0;
  int32_t price_type = 2;
  double limit_price = 0;
  std::string exchange_order_id;
  int64_t insert_date_time = 0;
  int32_t status = kAlive;
  int32_t volume_left = 0;
  std::string status_msg;
  int64_t seqno = 0;
  int32_t request_id = 0;
  std::string symbol;
  NodePtr<md::Instrument> instrument;
};

// A stock trade (Python `SecuritiesTrade`); filed under
// `account_key|exchange_trade_id`.
struct Trade {
  std::string account_key;
  std::string client_id;
  std::string user_id;
  std::string trade_id;
  std::string exchange_id;
  std::string instrument_id;
  std::string order_id;
  std::string exchange_trade_id;
  int32_t direction = 0;
  int32_t volume = 0;
  double price = 0;
  double fee = 0;
  int64_t trade_date_time = 0;  // epoch ns
};

// A stock position (Python `SecurityPosition`); filed under
// `account_key|exchange_id.instrument_id`.
struct Position {
  std::string account_key;
  std::string second_account_key;
  std::string user_id;
  std::string exchange_id;
  std::string instrument_id;
  std::string create_date;
  int32_t volume_his = 0;
  int32_t volume = 0;
  double last_price = std::numeric_limits<double>::quiet_NaN();
  int32_t buy_volume_today = 0;
  double buy_balance_today = 0;
  double buy_fee_today = 0;
  int32_t sell_volume_today = 0;
  double sell_balance_today = 0;
  double sell_fee_today = 0;
  int32_t shared_volume_today = 0;
  double devidend_balance_today = 0;
  int32_t buy_volume_his = 0;
  double buy_balance_his = 0;
  double buy_fee_his = 0;
  int32_t sell_volume_his = 0;
  double sell_balance_his = 0;
  double sell_fee_his = 0;
  double cost_his = 0;
  double cost = 0;
  double market_value_his = 0;
  double market_value = 0;
  double float_profit_today = 0;
  double real_profit_today = 0;
  double profit_today = 0;
  double profit_rate_today = 0;
  double hold_profit = 0;
  double real_profit_total = 0;
  double real_profit_total_his = 0;
  double profit_total = 0;
  double profit_rate_total = 0;
  std::string symbol;
  NodePtr<md::Instrument> instrument;
};

// Funds of a stock account (Python `SecurityAccount`); filed under
// `account_key|CNY`.
struct Account {
  std::string account_key;
  std::string user_id;
  std::string currency = "CNY";
  double available = 0;
  double available_his = 0;
  double buy_frozen_balance = 0;
  double buy_frozen_fee = 0;
  double buy_balance_today = 0;
  double buy_fee_today = 0;
  double sell_balance_today = 0;
  double sell_fee_today = 0;
  double deposit = 0;
  double withdraw = 0;
  double drawable = 0;
  double market_value = 0;
  double asset = 0;
  double asset_his = 0;
  double dividend_balance_today = 0;
  double cost = 0;
  double hold_profit = 0;
  double float_profit_today = 0;
  double real_profit_today = 0;
  double profit_today = 0;
  double profit_rate_today = 0;
};

// One securities login per account, filed under the account key.
struct Login {
  std::string account_key;
  bool answered = false;  // the outcome is known
  bool succeeded = false;
  int32_t backend = 0;
  std::string message;
};

}  // namespace corvlib::security
