/*
 * Default login steps of the account base: PrepareLogin and AfterLogin do nothing but return the
 * account, and Login sends the request a derived PrepareLogin must have stored, throwing before
 * anything is sent when login_request_ is still empty.
 */
#include "accounts/lum_user.h"

#include "accounts/login_wait.h"
#include "corvlib/future_records.h"

namespace lumora2 {

LumUser::LumUser() : trading_unit_(std::make_shared<TradingUnit>()) {}

LumUser& LumUser::PrepareLogin(std::shared_ptr<LumAuth>) { return *this; }

LumUser& LumUser::Login(std::shared_ptr<corvlib::LumApi> api) {
  // The paper kinds make their request while preparing the login.
  if (!login_request_) throw Error("账户登录前须先完成登录准备.");
  LoginAndWait<corvlib::future::Login>(api, *login_request_, account_key_);
  return *this;
}

LumUser& LumUser::AfterLogin(std::shared_ptr<corvlib::LumApi>) { return *this; }

void LumUser::SetDefaultTradingUnit(int32_t unit) {
  if (unit != 0) trading_unit_->SetUnitId(unit);
}

}  // namespace lumora2
