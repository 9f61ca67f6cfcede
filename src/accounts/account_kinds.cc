/*
 * Builds, for each account kind, the login request that a later login sends, and runs the steps
 * that follow a login. Constructors fill login_request_ and set the default trading unit; the
 * paper kinds keep only a front URL. PrepareLogin then completes the parts that need the logged-in
 * user or a broker lookup, and AfterLogin confirms settlement or sets the simulated funds.
 * LumPaperStock builds a securities request of its own and overrides Login to send it, so its
 * PrepareLogin must run before its Login. account_key_ names the account both in the requests and
 * in the login wait.
 */
#include "accounts/account_kinds.h"

#include <cmath>
#include <stdexcept>

#include "accounts/broker_lookup.h"
#include "accounts/login_wait.h"
#include "base/symbol_texts.h"
#include "corvlib/paper_fronts.h"
#include "corvlib/security_records.h"
#include "pyglue/wait.h"

namespace lumora2 {
namespace {

// These are sent as broker_id for the two paper services.
constexpr const char* kPaperFuturesBroker = "纸盘模拟";
constexpr const char* kPaperStockBroker = "纸盘股票模拟";
constexpr const char* kPaperStockKeySuffix = "-sim-securities";

// The request of a CTP-like counter: the front goes into the front list.
std::shared_ptr<corvlib::future::ReqLogin> CounterLogin(
    const std::string& td_url, const std::string& broker_id, const std::string& app_id,
    const std::string& auth_code, const std::string& user_name, const std::string& password,
    const char* product_info, int32_t backend_kind) {
  // Both broker_id and counter_broker_id get the same id. The front goes into front_list, not into
  // front_url as in LumAccount.
  auto request = std::make_shared<corvlib::future::ReqLogin>(user_name);
  request->broker_id = broker_id;
  request->counter_broker_id = broker_id;
  request->front_list.push_back(td_url);
  request->client_product_info = product_info;
  request->app_id = app_id;
  request->auth_code = auth_code;
  request->user_name = user_name;
  request->password = password;
  request->backend_kind = backend_kind;
  return request;
}

// Called after login by LumAccount and LumCtp only; LumRohon has no AfterLogin.
void ConfirmSettlement(const std::shared_ptr<corvlib::LumApi>& api, const std::string& key) {
  // The answer is not examined: a counter without settlement to confirm says so.
  SendCommandAndWait(api, corvlib::future::MakeConfirmSettlementInfo(key));
}

}  // namespace

LumAccount::LumAccount(const std::string& broker_id, const std::string& account_id,
                       const std::string& password, int32_t default_trading_unit,
                       const std::string& td_url) {
  account_key_ = account_id;
  login_request_ = std::make_shared<corvlib::future::ReqLogin>(account_key_);
  login_request_->broker_id = broker_id;
  login_request_->client_product_text = kClientProductText;
  login_request_->user_name = account_id;
  login_request_->password = password;
  login_request_->front_url = td_url;
  login_request_->backend_kind = corvlib::future::kBackendRelay;
  SetDefaultTradingUnit(default_trading_unit);
}

// The auth argument is unused. The front is looked up only when none was given, and the fetched
// URL is stored, so a second preparation does not look it up again. FetchBrokerTdUrl throws when
// the lookup fails or the broker does not admit this client.
LumUser& LumAccount::PrepareLogin(std::shared_ptr<LumAuth>) {
  if (login_request_->front_url.empty()) {
    login_request_->front_url = FetchBrokerTdUrl(login_request_->broker_id);
  }
  return *this;
}

LumUser& LumAccount::AfterLogin(std::shared_ptr<corvlib::LumApi> api) {
  ConfirmSettlement(api, account_key_);
  return *this;
}

LumPaper::LumPaper(int32_t default_trading_unit, const std::string& td_url) {
  // An empty URL falls back to the built-in paper futures front.
  trade_url_ = td_url.empty() ? corvlib::PaperFuturesFront() : td_url;
  SetDefaultTradingUnit(default_trading_unit);
}

LumUser& LumPaper::PrepareLogin(std::shared_ptr<LumAuth> auth) {
  // Each preparation builds a fresh request that replaces any earlier one. The user id serves as
  // account key, user name and password alike.
  account_key_ = auth->user_id();
  auto request = std::make_shared<corvlib::future::ReqLogin>(account_key_);
  request->front_url = trade_url_;
  request->broker_id = kPaperFuturesBroker;
  request->user_name = account_key_;
  request->password = account_key_;
  request->backend_kind = corvlib::future::kBackendRelay;
  login_request_ = std::move(request);
  return *this;
}

LumPaperStock::LumPaperStock(int32_t default_trading_unit, const std::string& td_url) {
  trade_url_ = td_url.empty() ? corvlib::PaperStockFront() : td_url;
  SetDefaultTradingUnit(default_trading_unit);
}

LumUser& LumPaperStock::PrepareLogin(std::shared_ptr<LumAuth> auth) {
  account_kind_ = kSecuritiesAccount;
  // For example, user id "u1" gives the key "u1-sim-securities".
  account_key_ = auth->user_id() + kPaperStockKeySuffix;
  auto request = std::make_shared<corvlib::security::ReqLogin>(account_key_);
  request->front_url = trade_url_;
  request->broker_id = kPaperStockBroker;
  request->user_name = account_key_;
  request->password = account_key_;
  request->backend_kind = corvlib::security::kBackendSimSecurities;
  security_login_request_ = std::move(request);
  return *this;
}

LumUser& LumPaperStock::Login(std::shared_ptr<corvlib::LumApi> api) {
  // Throws when PrepareLogin has not run. Otherwise it waits on the security login record stored
  // under account_key_.
  if (!security_login_request_) throw Error("账户登录前须先完成登录准备.");
  LoginAndWait<corvlib::security::Login>(api, *security_login_request_, account_key_);
  return *this;
}

LumSim::LumSim(double init_balance, const std::string& account_id) : init_balance_(init_balance) {
  // A NaN or negative balance would turn into a NaN or oversized withdrawal.
  if (!std::isfinite(init_balance) || init_balance < 0) {
    throw std::invalid_argument("初始资金 init_balance 必须为非负的有限数值, 而不是 " +
                                ShownNumber(init_balance) + ".");
  }
  // Without an id, the key is this object's address as a number, so distinct live objects get
  // distinct keys. A copy made by the defaulted copy constructor keeps the original's key.
  account_key_ = account_id.empty()
                     ? std::to_string(static_cast<int64_t>(reinterpret_cast<intptr_t>(this)))
                     : account_id;
  // No password and no front are set for the local simulator.
  login_request_ = std::make_shared<corvlib::future::ReqLogin>(account_key_);
  login_request_->broker_id = "LumSim";
  login_request_->user_name = account_key_;
  login_request_->backend_kind = corvlib::future::kBackendLocalSim;
}

LumUser& LumSim::AfterLogin(std::shared_ptr<corvlib::LumApi> api) {
  api_ = api;
  // The account opens with the default funds. Other funds are paid into an
  // emptied account, so that it holds them exactly: a transfer of the
  // difference would not (10000000 - 9998765.44 is 1234.5600000005215).
  if (init_balance_ == kDefaultBalance) {
    // The default case still sends one transfer, of zero, and its result is checked like the
    // others.
    Transfer(api, 0, /*add_funds=*/false);
  } else {
    // For example, init_balance 5000: withdraw 10000000 to leave 0, then add exactly 5000.
    Transfer(api, kDefaultBalance, /*add_funds=*/false);
    Transfer(api, init_balance_, /*add_funds=*/true);
  }
  return *this;
}

// Blocks until the command is answered. It throws with the simulator's message when the result
// code is nonzero.
void LumSim::Transfer(std::shared_ptr<corvlib::LumApi> api, double amount, bool add_funds) const {
  auto transfer = std::make_shared<corvlib::future::TransferMoney>();
  transfer->user_key = account_key_;
  transfer->amount = amount;
  transfer->add_funds = add_funds;
  SendCommandAndWait(api, transfer);
  // A lost transfer would leave the account with other funds than asked for.
  if (transfer->result_code != 0) {
    throw Error("本地模拟账户初始资金设置失败, " + transfer->result_message);
  }
}

LumCtp::LumCtp(const std::string& td_url, const std::string& broker_id, const std::string& app_id,
               const std::string& auth_code, const std::string& user_name,
               const std::string& password, int32_t default_trading_unit) {
  // For CTP the account key is the user name.
  account_key_ = user_name;
  login_request_ = CounterLogin(td_url, broker_id, app_id, auth_code, user_name, password,
                                kClientProductText, corvlib::future::kBackendCtp);
  SetDefaultTradingUnit(default_trading_unit);
}

LumUser& LumCtp::AfterLogin(std::shared_ptr<corvlib::LumApi> api) {
  ConfirmSettlement(api, account_key_);
  return *this;
}

LumRohon::LumRohon(const std::string& td_url, const std::string& broker_id,
                   const std::string& app_id, const std::string& auth_code,
                   const std::string& user_name, const std::string& password,
                   int32_t default_trading_unit) {
  account_key_ = user_name;
  // Same login as LumCtp except for the product info and backend kind. No AfterLogin override
  // exists, so no settlement is confirmed.
  login_request_ = CounterLogin(td_url, broker_id, app_id, auth_code, user_name, password,
                                kRohonProductInfo, corvlib::future::kBackendRohon);
  SetDefaultTradingUnit(default_trading_unit);
}

}  // namespace lumora2
