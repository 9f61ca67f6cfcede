#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "corvlib/content_node.h"
#include "corvlib/md_records.h"
#include "corvlib/record_enums.h"

namespace corvlib::future {

struct Order;
struct Trade;
struct Position;
struct Account;

// A futures order (Python `Order`); filed under `user_id|order_id`. The enum
// defaults lie outside their tables on purpose: a fresh order shows the
// "Unknown ..." texts until the fields are set.
struct Order {
  std::string user_id;  // the account key
  std::string investor_id;
  std::string broker_id;
  std::string exchange_id;
  std::string instrument_id;
  std::string order_id;
  bool is_local = false;  // made by the module, never reached the exchange
  int32_t order_type = 1;
  int32_t trade_type = 6;
  int32_t direction = 2;
  int32_t offset = 6;
  int32_t price_type = 4;
  int64_t seqno = 0;
  double limit_price = 0;
  int32_t volume_orign = 0;
  int32_t volume_left = 0;
  int32_t volume_condition = 3;
  int32_t min_volume = 0;
  int32_t time_condition = 7;
  int32_t status = kAlive;
  std::string exchange_order_id;
  int64_t insert_date_time = 0;  // epoch ns
  int64_t update_date_time = 0;  // epoch ns
  std::string last_msg;
  int64_t cancel_date_time = 0;  // epoch ns
  std::string order_ref;
  NodeRef<md::Instrument> instrument;
  std::string trading_day;
  std::string front_id;
  std::string session_id;
  int32_t volume_frozen = 0;
  int32_t volume_traded = 0;
  int32_t unit_id = 0;  // trading unit, 0 for none
  int32_t request_id = 0;
  NodeRef<Account> account;
  std::map<std::string, NodePtr<Trade>> trades;
  NodeRef<Position> position;
  std::map<std::string, NodePtr<Order>> related_orders;
};

// A futures trade (Python `Trade`). `exchange_trade_id` is the trade id that
// both `Trade.trade_id` and `Trade.exchange_trade_id` show.
struct Trade {
  std::string user_id;  // the account key
  std::string investor_id;
  std::string broker_id;
  std::string exchange_trade_id;
  std::string exchange_id;
  std::string instrument_id;
  std::string exchange_order_id;  // second order number; part of the trade view key
  std::string order_id;
  int32_t direction = 0;
  int32_t offset = 0;
  int32_t trade_type = 0;
  int32_t volume = 0;
  double price = 0;
  int64_t trade_date_time = 0;  // epoch ns
  NodeRef<md::Instrument> instrument;
  double commission = 0;
  std::string trading_day;
  std::string remark;
  NodeRef<Order> order;
  int32_t seqno = 0;
  int32_t unit_id = 0;
  std::string trade_ref;
};

// One direction and kind of a futures position. A side made alone has
// direction 2; a position sets direction and side code of its four sides.
struct PositionSide {
  int32_t direction = 2;  // 0 long, 1 short
  int32_t side_code = 0;  // SideCode
  int32_t volume_yd = 0;
  int32_t volume_today = 0;
  int32_t volume_his = 0;
  int32_t volume_spare = 0;
  int32_t volume_frozen_today = 0;
  int32_t volume_frozen_his = 0;
  double open_price = 0;
  double float_profit = 0;
  double position_price = 0;
  double position_profit = 0;
  double close_profit = 0;
  double margin = 0;
  double market_value = 0;
  double amount_spare_1 = 0;
  double amount_spare_2 = 0;
  int64_t open_seq = 0;
  double open_cost = 0;
  int64_t position_seq = 0;
  double position_cost = 0;
  std::array<int64_t, 11> reserved{};

  PositionSide() = default;
  PositionSide(int32_t dir, int32_t code) : direction(dir), side_code(code) {}
};

// A futures position of one account, trading unit and symbol (Python
// `Position`); filed under `user_id|unit_id|exchange_id.instrument_id`.
struct Position {
  enum Side { kLong1 = 0, kLong2 = 1, kShort1 = 2, kShort2 = 3 };

  std::string user_id;  // the account key
  std::string investor_id;
  std::string exchange_id;
  std::string instrument_id;
  double last_price = std::numeric_limits<double>::quiet_NaN();
  std::array<PositionSide, 4> sides{PositionSide(kBuy, kSideFirst), PositionSide(kBuy, kSideSecond),
                                    PositionSide(kSell, kSideFirst),
                                    PositionSide(kSell, kSideSecond)};
  std::string symbol;  // merged with "-" when positions are summed
  NodePtr<md::Instrument> instrument;
  int32_t unit_id = 0;

  // today + his over the long sides, over the short sides, and their difference.
  int32_t volume_long() const { return SideVolume(kLong1) + SideVolume(kLong2); }
  int32_t volume_short() const { return SideVolume(kShort1) + SideVolume(kShort2); }
  int32_t pos() const { return volume_long() - volume_short(); }

 private:
  int32_t SideVolume(Side s) const { return sides[s].volume_today + sides[s].volume_his; }
};

// Funds of a futures account in one trading unit; filed under
// account key "|" unit "|CNY". `user_id` and `investor_id` hold the same text.
struct Account {
  std::string user_id;  // the account key
  std::string investor_id;
  std::string currency = "CNY";
  double pre_balance = 0;
  double deposit = 0;
  double withdraw = 0;
  double close_profit = 0;
  double commission = 0;
  double premium = 0;
  double position_profit = 0;
  double float_profit = 0;
  double client_equity = 0;
  double balance = 0;
  double margin = 0;
  double frozen_margin = 0;
  double frozen_commission = 0;
  double frozen_premium = 0;
  double available = 0;
  double risk_ratio = 0;
  int64_t update_seq = 0;
  double market_value = 0;
  int32_t unit_id = 0;
};

// A notice for the user.
struct Notice {
  std::string user_id;
  std::string notice_id;
  int32_t level = 0;
  std::string content;
  int64_t datetime = 0;  // epoch ns
};

// One futures login per account, filed under the account key.
struct Login {
  std::string account_key;
  bool answered = false;  // the outcome is known
  bool succeeded = false;
  int32_t backend = 0;
  std::string message;
};

// Rates of the local simulated account for one instrument, filed under
// account key "|" instrument id; the first element of each list is in force.
struct InstrumentRate {
  std::string account_key;
  std::string instrument_id;
  std::vector<double> margin;
  std::vector<double> commission;
};

}  // namespace corvlib::future
