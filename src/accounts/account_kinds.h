#pragma once

// The six account kinds a script can trade with.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "accounts/lum_user.h"
#include "corvlib/security_commands.h"
#include "pyglue/step_lock.h"

namespace lumora2 {

// Client texts the live counters are told.
inline constexpr const char* kClientProductText = "PWWMPJY_QCG_5.5";
inline constexpr const char* kRohonProductInfo = "ysikvfa_pgexxn_53";

// A live futures account reached through the relay; an empty front URL is
// looked up by broker before login.
class LumAccount : public LumUser {
 public:
  LumAccount(const std::string& broker_id, const std::string& account_id,
             const std::string& password, int32_t default_trading_unit = 0,
             const std::string& td_url = "");
  LumUser& PrepareLogin(std::shared_ptr<LumAuth> auth) override;
  LumUser& AfterLogin(std::shared_ptr<corvlib::LumApi> api) override;
};

// The simulated futures paper service; the account is the logged-in user's.
class LumPaper : public LumUser {
 public:
  explicit LumPaper(int32_t default_trading_unit = 0, const std::string& td_url = "");
  LumUser& PrepareLogin(std::shared_ptr<LumAuth> auth) override;
};

// The simulated securities paper service; the account is the logged-in
// user's with "-sim-securities" appended.
class LumPaperStock : public LumUser {
 public:
  explicit LumPaperStock(int32_t default_trading_unit = 0, const std::string& td_url = "");
  LumUser& PrepareLogin(std::shared_ptr<LumAuth> auth) override;
  LumUser& Login(std::shared_ptr<corvlib::LumApi> api) override;

  const std::shared_ptr<corvlib::security::ReqLogin>& security_login_request() const {
    return security_login_request_;
  }

 private:
  std::shared_ptr<corvlib::security::ReqLogin> security_login_request_;
};

// The local simulated account. Its rates can be set and read once an API
// object has logged it in.
class LumSim : public LumUser {
 public:
  static constexpr double kDefaultBalance = 10000000.0;

  explicit LumSim(double init_balance = kDefaultBalance, const std::string& account_id = "");
  LumSim(const LumSim&) = default;
  LumSim(LumSim&&) = default;

  LumUser& AfterLogin(std::shared_ptr<corvlib::LumApi> api) override;

  double SetMargin(const std::string& symbol, double margin);
  double SetCommission(const std::string& symbol, double commission);
  double GetMargin(const std::string& symbol);
  double GetCommission(const std::string& symbol);

  double init_balance() const { return init_balance_; }
  const std::shared_ptr<corvlib::LumApi>& api() const { return api_; }

  // The turn of the API object that logged the account in last (its own
  // until then): the rates are set and read in that object's steps.
  const std::shared_ptr<StepLock>& shared_step_lock() const { return step_lock_; }
  void set_step_lock(std::shared_ptr<StepLock> lock) { step_lock_ = std::move(lock); }

 private:
  // The kept API handle; throws when no API object has logged the account in.
  const std::shared_ptr<corvlib::LumApi>& ConnectedApi() const;
  // Moves funds into or out of the account; throws when refused.
  void Transfer(std::shared_ptr<corvlib::LumApi> api, double amount, bool add_funds) const;

  std::shared_ptr<corvlib::LumApi> api_;
  std::shared_ptr<StepLock> step_lock_ = std::make_shared<StepLock>();
  double init_balance_;
};

// A live account on a CTP trading front.
class LumCtp : public LumUser {
 public:
  LumCtp(const std::string& td_url = "", const std::string& broker_id = "",
         const std::string& app_id = "", const std::string& auth_code = "",
         const std::string& user_name = "", const std::string& password = "",
         int32_t default_trading_unit = 0);
  LumUser& AfterLogin(std::shared_ptr<corvlib::LumApi> api) override;
};

// A Rohon asset-management counter: a CTP-like login, no settlement step.
class LumRohon : public LumUser {
 public:
  LumRohon(const std::string& td_url = "", const std::string& broker_id = "",
           const std::string& app_id = "", const std::string& auth_code = "",
           const std::string& user_name = "", const std::string& password = "",
           int32_t default_trading_unit = 0);
};

}  // namespace lumora2
