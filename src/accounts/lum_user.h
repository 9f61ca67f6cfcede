#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "accounts/lum_auth.h"
#include "accounts/trading_unit.h"
#include "corvlib/future_commands.h"
#include "corvlib/lum_api.h"

namespace lumora2 {

// Account kinds as the API object reads them after login.
inline constexpr int32_t kFuturesAccount = 0;
inline constexpr int32_t kSecuritiesAccount = 1;

// The base of the six account kinds: the account key, the login request and
// the three login steps the API object runs in order while it connects:
//   PrepareLogin(auth) -> Login(api) -> AfterLogin(api)
// Each step returns the account, so that they chain.
class LumUser {
 public:
  LumUser();
  virtual ~LumUser() = default;
  LumUser(const LumUser&) = default;
  LumUser(LumUser&&) = default;

  virtual LumUser& PrepareLogin(std::shared_ptr<LumAuth> auth);
  // Sends the login request, waits for its answer, then for the login record.
  virtual LumUser& Login(std::shared_ptr<corvlib::LumApi> api);
  virtual LumUser& AfterLogin(std::shared_ptr<corvlib::LumApi> api);

  int32_t account_kind() const { return account_kind_; }
  const std::string& account_key() const { return account_key_; }
  const std::shared_ptr<corvlib::future::ReqLogin>& login_request() const { return login_request_; }
  const std::shared_ptr<TradingUnit>& trading_unit() const { return trading_unit_; }
  const std::string& trade_url() const { return trade_url_; }

 protected:
  // A default trading unit other than 0 goes to the trading unit (which
  // refuses anything outside 1 to 99).
  void SetDefaultTradingUnit(int32_t unit);

  int32_t account_kind_ = kFuturesAccount;
  std::string account_key_;
  std::shared_ptr<corvlib::future::ReqLogin> login_request_;
  std::shared_ptr<TradingUnit> trading_unit_;
  std::string trade_url_;
};

// Prefix of every refused login.
inline constexpr const char* kLoginFailedPrefix = "用户登录失败, ";

}  // namespace lumora2
