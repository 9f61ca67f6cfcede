#pragma once

// Securities (stock) commands.

#include <cstdint>
#include <string>

#include "corvlib/user_command.h"

namespace corvlib::security {

// Value of ReqLogin::backend_kind for the simulated securities service.
inline constexpr int32_t kBackendSimSecurities = 1;

class ReqLogin : public SecurityCommandT<ReqLogin, 10001> {
 public:
  ReqLogin() { time_limit_ms = kLongCommandTimeLimitMs; }
  explicit ReqLogin(std::string key) : ReqLogin() { user_key = std::move(key); }

  int32_t backend_kind = 0;
  std::string user_name;
  std::string password;  // secret: masked in ToJson
  std::string front_url;
  std::string broker_id;
  std::string reserved_text_1;
  std::string reserved_text_2;
};

class InsertOrder : public SecurityCommandT<InsertOrder, 10002> {
 public:
  // Answer: the id the library gave the order.
  std::string order_id;
  std::string exchange_id;
  std::string instrument_id;
  int32_t direction = 2;   // set by the sender: 0 buy, 1 sell
  int32_t price_type = 2;  // set by the sender: 0 limit, 1 any price
  int32_t volume = 0;
  double limit_price = 0.0;
};

class CancelOrder : public SecurityCommandT<CancelOrder, 10003> {
 public:
  std::string order_id;
};

}  // namespace corvlib::security
