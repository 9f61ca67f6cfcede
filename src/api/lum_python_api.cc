// Construction and start-up of the API object.
#include "api/lum_python_api.h"

#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <utility>

#include "accounts/account_kinds.h"
#include "accounts/lum_auth.h"
#include "accounts/lum_user.h"
#include "api/disclaimer.h"
#include "api/kline_chart_feed.h"
#include "api/live_apis.h"
#include "api/trading_status_worker.h"
#include "backtest/back_test.h"
#include "corvlib/md_commands.h"
#include "corvlib/node_db.h"
#include "corvlib/node_view.h"
#include "corvlib/time.h"
#include "corvlib/trading_unit_service.h"
#include "pyglue/global_log.h"
#include "pyglue/log_file.h"
#include "pyglue/shown_value.h"
#include "pyglue/wait.h"
#include "webgui/web_helper.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

constexpr const char* kDisclaimer =
    "在使用律摩量化之前，默认您已经知晓并同意以下免责条款，如果不同意请立即停止使用：";
constexpr const char* kAuthRefused = "用户权限认证失败, 请输入正确的科凡账户信息.";
constexpr const char* kBacktestNeedsLumSim = "回测时, 账户类型必须为LumSim.";
constexpr const char* kClosedApi =
    "LumApi 实例已关闭, 无法继续调用需要交易服务的方法, 请重新创建 LumApi 实例.";

// A nonzero srandom is used as given, so a negative one wraps (-1 seeds 4294967295); 0 seeds with
// the current second, so two objects created in the same second draw the same request ids.
std::uint32_t RandomSeed(std::int32_t srandom) {
  if (srandom != 0) return static_cast<std::uint32_t>(srandom);
  return static_cast<std::uint32_t>(std::time(nullptr));
}

}  // namespace

// The steps run in an order the later ones rely on. The mock instant is stored before CreateApi,
// whose clock copies it. auth_ is set before CreateApi reads its token. options_.backtest is
// filled before options_ goes to LumApi::Create. number_ is given only when every step succeeded,
// since CloseAndRethrow never returns.
LumPythonApi::LumPythonApi(py::object account, py::object auth, py::object backtest,
                           py::object web_gui, py::object debug, bool disable_print,
                           std::string md_url, std::int32_t srandom, std::int64_t mock_date_time)
    : account_(std::move(account)),
      subscribed_(MakeSubscribed()),
      disable_print_(disable_print),
      md_url_(std::move(md_url)),
      random_(RandomSeed(srandom)) {
  options_.enabled = true;
  try {
    py::print(std::string(kDisclaimer) + DisclaimerUrl());
    // 0 keeps the real clock; any other value fixes both this object's clock and the process clock
    // at that instant.
    if (mock_date_time != 0) {
      // The process clock too, for what reads it outside this object (the
      // trading status), until Close.
      mocked_now_ = mock_date_time;
      clock_mock_ = corvlib::MockDateTime(mock_date_time);
    }
    SetupLogFile(debug, this);
    InitAuth(auth);
    // A backtest run with any account but LumSim fails here; CloseAndRethrow turns the
    // invalid_argument into a plain Error with the same text.
    if (py::isinstance<BackTest>(backtest)) {
      if (!py::isinstance<LumSim>(account_)) throw std::invalid_argument(kBacktestNeedsLumSim);
      backtest_ = true;
      options_.backtest = backtest.cast<const BackTest&>().NewRun();
    }
    CreateApi();
    // Returns at once in backtest; elsewhere it blocks until the library answers, and a nonzero
    // result code fails construction.
    SubscribeInstrumentInfo();
    {
      // A LumSim's rates are set in the steps of the API object that logged
      // it in last: from the login on, its methods take this object's turn.
      StepTurn turn(*step_lock_);
      if (py::isinstance<LumSim>(account_)) account_.cast<LumSim&>().set_step_lock(step_lock_);
      ConnectAndLogin();
    }
    StartWebGui(web_gui);
    CreateTradingStatusWorker();
    WatchOrderChanges();
    // Computed after login, so the account kind is read from a logged-in user.
    stock_account_ = account_.cast<LumUser&>().account_kind() == kSecuritiesAccount;
  } catch (...) {
    CloseAndRethrow(std::current_exception());
  }
  number_ = live_apis::Add(this);
}

// Takes the text before Close runs. Exceptions of other kinds than these two leave the rethrow as
// they are.
void LumPythonApi::CloseAndRethrow(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (py::error_already_set& e) {
    // A stop request (Ctrl+C, sys.exit) leaves as itself, not as a plain error.
    if (IsStopRequest(e)) {
      Close();
      throw;
    }
    // The error as Python shows it, without the traceback pybind11 appends.
    const std::string text = ShownError(e);
    Close();
    throw Error(text);
  } catch (const std::exception& e) {
    const std::string text = e.what();
    Close();
    throw Error(text);
  }
}

// Hands out a shared copy, so a caller keeps the library alive through its call even when Close
// empties api_ meanwhile.
std::shared_ptr<corvlib::LumApi> LumPythonApi::RequireApi() const {
  if (api_ == nullptr) throw Error(kClosedApi);
  return api_;
}

corvlib::TradingUnitService& LumPythonApi::RequireTradingUnitService() const {
  corvlib::TradingUnitService* service = RequireApi()->GetTradingUnitService();
  if (service == nullptr) throw Error("交易库未提供交易单元服务.");
  return *service;
}

std::int64_t LumPythonApi::LiveNow() const {
  return mocked_now_ != 0 ? mocked_now_ : corvlib::RealNowAsEpochNano();
}

LumPythonApi& CastToLumPythonApi(py::handle object) { return object.cast<LumPythonApi&>(); }

// One 32-bit Mersenne Twister draw per call, so ids are up to ten decimal digits; the seed fixes
// the whole sequence.
std::string LumPythonApi::NextRequestId() { return std::to_string(random_()); }

// The address differs between live objects, so two API objects can register callbacks on the same
// view without replacing each other's.
std::string LumPythonApi::CallbackName() const {
  return std::to_string(reinterpret_cast<std::intptr_t>(this));
}

// A LumAuth is copied. A string is split at its first comma, "u1,pa,ss" giving user "u1" and
// password "pa,ss". Without a comma the whole text is both user and password. Any other type is
// refused.
void LumPythonApi::InitAuth(py::handle auth) {
  if (py::isinstance<LumAuth>(auth)) {
    auth_ = std::make_shared<LumAuth>(auth.cast<const LumAuth&>());
    return;
  }
  if (!py::isinstance<py::str>(auth)) throw std::invalid_argument(kAuthRefused);
  const std::string text = auth.cast<std::string>();
  const std::size_t comma = text.find(',');
  const std::string user = comma == std::string::npos ? text : text.substr(0, comma);
  const std::string password = comma == std::string::npos ? text : text.substr(comma + 1);
  auth_ = std::make_shared<LumAuth>(user, password);
}

void LumPythonApi::CreateApi() {
  LumUser& user = account_.cast<LumUser&>();
  options_.trading_unit_path = user.trading_unit()->path();
  options_.default_trading_unit = user.trading_unit()->unit();
  options_.md_url = md_url_;
  options_.enabled = true;
  options_.access_token = auth_->access_token();
  options_.auto_connect = true;
  // Captures mocked_now_ by value now: a mock set after CreateApi would not reach the library's
  // clock.
  options_.clock = [mocked = mocked_now_] {
    return mocked != 0 ? mocked : corvlib::RealNowAsEpochNano();
  };
  api_ = corvlib::LumApi::Create(options_, &GlobalLogger());
}

void LumPythonApi::SubscribeInstrumentInfo() {
  if (backtest_) return;
  auto command = std::make_shared<corvlib::md::SubscribeObjectInfo>();
  command->request_id = NextRequestId();
  command->time_limit_ms = corvlib::kLongCommandTimeLimitMs;
  // The instrument information loaded at start: futures and stocks.
  command->product_classes = {corvlib::md::kInsFuture, corvlib::md::kInsStock};
  command->expiry_selector = corvlib::md::kExpiryLiveAndExpired;
  SendCommandAndWait(api_, command);
  if (command->result_code != 0) throw Error("订阅合约信息失败.");
  LogInfo("合约信息订阅完成.");
}

// Login runs through the user object's chain and yields the account key. The databases are fetched
// only after it. The trading-unit database is fetched only when the account has a nonzero unit.
// Steps then run until the quote session is ready.
void LumPythonApi::ConnectAndLogin() {
  Notify("通知: 与交易服务器的网络连接已建立.");
  {
    // Server notices are printed while connecting only: the view and its
    // callback end with this block.
    auto notices = api_->GetNodeDb()->CreateView<corvlib::future::Notice>(nullptr, nullptr);
    notices->AddCallback(CallbackName(), [this](const auto& node) { OnNotice(node); });
    LumUser& user = account_.cast<LumUser&>();
    account_key_ = user.PrepareLogin(auth_).Login(api_).AfterLogin(api_).account_key();
  }
  data_manager_ = api_->GetDataManager();
  node_db_ = api_->GetNodeDb();
  if (account_.cast<LumUser&>().trading_unit()->unit() != 0) {
    trading_unit_db_ = RequireTradingUnitService().GetNodeDb();
  }
  RunUntil(api_, [this] { return IsMdSessionReady(); });
  Notify("通知: 与合约服务器的网络连接已建立.");
}

// False while the session node is missing or has no current value, so RunUntil keeps stepping.
bool LumPythonApi::IsMdSessionReady() {
  auto node = api_->GetNodeDb()->FindNode<corvlib::md::Session>(corvlib::md::kSessionKey);
  if (node == nullptr) return false;
  auto current = node->current.load();
  return current != nullptr && current->status == corvlib::md::kSessionReady;
}

void LumPythonApi::StartWebGui(py::handle web_gui) {
  // Python False, whose text is "False", turns the page off; any other value's text, such as
  // "True" or an address, is handed to Start.
  const std::string text = py::str(web_gui);
  if (text == "False") return;
  // Without a login request the page gets empty broker and user names.
  const auto& login = account_.cast<LumUser&>().login_request();
  web_helper_ =
      std::make_shared<CWebHelper>(api_, login ? login->broker_id : std::string(),
                                   login ? login->user_name : std::string(), account_key_);
  web_helper_->SetBackTestService(options_.backtest);
  web_helper_->SetSubscribed(subscribed_);
  chart_feed_ = std::make_shared<KlineChartFeed>();
  web_helper_->SetChartSource([feed = chart_feed_] { return feed->Rows(); });
  web_helper_->SetStepLock(step_lock_);
  web_helper_->Start(text);
}

void LumPythonApi::CreateTradingStatusWorker() {
  // Idle until the first get_trading_status: no thread, no connection yet.
  trading_status_worker_ =
      std::make_shared<TradingStatusWorker>(api_, GlobalLogger(), auth_->access_token());
}

// The callback stays for the object's lifetime under CallbackName, unlike the notice view, which
// ends after login.
void LumPythonApi::WatchOrderChanges() {
  order_change_view_ = node_db_->GetOrCreateView<corvlib::future::Order>(0, nullptr, nullptr);
  order_change_view_->AddCallback(CallbackName(),
                                  [this](const auto& node) { OnOrderChanged(node); });
}

// The counter is pre-incremented from 0, so the first id ends in "|1" and the third in "|3".
std::string LumPythonApi::NextLocalOrderId() {
  // Unique within this API object: its address and a counter that never goes down.
  return "lumora2|" + std::to_string(reinterpret_cast<std::intptr_t>(this)) + "|" +
         std::to_string(++order_counter_);
}

}  // namespace lumora2
