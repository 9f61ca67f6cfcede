#pragma once

// Futures commands. Enum codes (direction, offset, price type, volume and
// time conditions) are those of the futures order records.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "corvlib/user_command.h"

namespace corvlib::future {

// Values of ReqLogin::backend_kind: which counter the library talks to.
inline constexpr int32_t kBackendCtp = 0;
inline constexpr int32_t kBackendRelay = 2;  // relay or simulated futures service
inline constexpr int32_t kBackendLocalSim = 3;
inline constexpr int32_t kBackendRohon = 4;

class ReqLogin : public FutureCommandT<ReqLogin, 1> {
 public:
  ReqLogin() { time_limit_ms = kLongCommandTimeLimitMs; }
  explicit ReqLogin(std::string key) : ReqLogin() { user_key = std::move(key); }

  int32_t backend_kind = 0;
  std::string user_name;
  std::string password;  // secret: masked in ToJson
  std::string reserved_text_1;
  bool reserved_flag = false;
  std::string reserved_text_2;
  std::string reserved_text_3;
  std::string counter_broker_id;
  std::vector<std::string> front_list;
  std::string client_product_info;
  std::string app_id;
  std::string auth_code;  // secret: masked in ToJson
  std::string reserved_text_4;
  int32_t reserved_int = 0;
  std::string reserved_text_5;
  std::string client_product_text;
  std::string reserved_text_6;
  std::string front_url;
  std::string broker_id;
  std::string reserved_text_7;
  std::string reserved_text_8;
};

class InsertOrder : public FutureCommandT<InsertOrder, 3> {
 public:
  std::string exchange_id;
  std::string instrument_id;
  bool reserved_flag = false;
  int32_t reserved_int_1 = 1;
  int32_t direction = 2;  // set by the sender: 0 buy, 1 sell
  int32_t offset = 6;     // set by the sender: 0 open, 1 close, 2 close today
  int32_t volume = 0;
  int32_t price_type = 4;  // set by the sender: 0 limit, 1 any price
  int64_t reserved_int64_1 = 0;
  double limit_price = 0.0;
  int32_t volume_condition = 0;
  int32_t reserved_int_2 = 0;
  int32_t time_condition = 3;
  int32_t reserved_int_3 = 0;
  int32_t trading_unit = 0;
  // Answer: the id the library gave the order.
  std::string order_id;
  std::string reserved_text;
  int64_t reserved_int64_2 = 0;
  int64_t reserved_int64_3 = 0;
};

class CancelOrder : public FutureCommandT<CancelOrder, 4> {
 public:
  std::string order_id;
};

class ConfirmSettlementInfo : public FutureCommandT<ConfirmSettlementInfo, 6> {};

class TransferMoney : public FutureCommandT<TransferMoney, 11> {
 public:
  std::string reserved_text_1;
  std::string reserved_text_2;
  std::string reserved_text_3;
  std::string reserved_text_4;
  std::string reserved_text_5;
  std::string reserved_text_6;
  double amount = std::numeric_limits<double>::quiet_NaN();
  // true: amount is added to the account; false: taken out.
  bool add_funds = false;
};

// Rate of the local simulated account for one instrument.
class SetMarginRate : public FutureCommandT<SetMarginRate, 30> {
 public:
  std::string instrument_id;
  double value = std::numeric_limits<double>::quiet_NaN();
  double second_value = std::numeric_limits<double>::quiet_NaN();
};

class SetCommissionRate : public FutureCommandT<SetCommissionRate, 31> {
 public:
  std::string instrument_id;
  double value = std::numeric_limits<double>::quiet_NaN();
  double second_value = std::numeric_limits<double>::quiet_NaN();
};

inline std::shared_ptr<ConfirmSettlementInfo> MakeConfirmSettlementInfo(std::string user_key) {
  auto command = std::make_shared<ConfirmSettlementInfo>();
  command->user_key = std::move(user_key);
  return command;
}

}  // namespace corvlib::future
