#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "corvlib/content_node.h"

namespace corvlib::md {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr std::array<double, 10> Filled(double v) {
  std::array<double, 10> a{};
  a.fill(v);
  return a;
}

// A trading period: [start, end] texts such as "21:00:00", "26:30:00".
using TradingPeriods = std::vector<std::vector<std::string>>;

// One instrument with its quote (Python `Quote`); filed under its symbol.
// Prices start as NaN so that a quote read before data arrives shows NaN.
struct Instrument {
  std::string exchange_id;
  int32_t ins_class = 0;  // InsClass bits
  TradingPeriods trading_time_day;
  TradingPeriods trading_time_night;
  std::string symbol;
  std::string instrument_id;
  std::string instrument_name;
  std::string trading_code;  // exchange code of the contract; options carry "A" when adjusted
  double price_tick = kNaN;
  int32_t price_decs = 0;
  bool expired = false;
  // Options: the symbol of the contract written on. Continuous: the contract it stands for.
  std::string underlying_symbol;
  std::shared_ptr<ContentNode<Instrument>> underlying;
  double volume_multiple = 0.0;
  int32_t max_market_order_volume = 0;
  int32_t max_limit_order_volume = 0;
  int64_t expire_datetime = 0;         // epoch ns
  int64_t last_exercise_datetime = 0;  // epoch ns
  std::string last_exercise_date;      // "YYYYMMDD" of the option's last exercise day
  int32_t option_class = 0;            // OptionClass
  double strike_price = kNaN;
  int32_t exercise_type = 0;  // ExerciseType
  int32_t delivery_year = 0;
  int32_t delivery_month = 0;
  std::string product_id;
  double margin = kNaN;      // per lot
  double commission = kNaN;  // per lot
  int64_t quote_ready = 0;   // non-zero once quote data of the instrument arrived
  int64_t datetime = 0;      // epoch ns of the newest data
  // Level 1 first; levels 6 to 10 are room nothing reads.
  std::array<double, 10> ask_price = Filled(kNaN);
  std::array<int32_t, 10> ask_volume{};
  std::array<double, 10> bid_price = Filled(kNaN);
  std::array<int32_t, 10> bid_volume{};
  double last_price = kNaN;
  double highest = kNaN;
  double lowest = kNaN;
  double amount = kNaN;
  int32_t volume = 0;
  int32_t open_interest = 0;
  int32_t pre_open_interest = 0;
  double pre_close = kNaN;
  double open = kNaN;
  double close = kNaN;
  double upper_limit = kNaN;
  double lower_limit = kNaN;
  double average = kNaN;
  double pre_settlement = kNaN;
  double settlement = kNaN;
};

// The market-data session: `status` 1 once market data is ready.
struct Session {
  int32_t status = 0;
  std::string name = "md_session";
};

inline constexpr const char* kSessionKey = "md_session";

}  // namespace corvlib::md
