#include "webgui/web_helper.h"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/escaped_controls.h"
#include "base/utf8_text.h"
#include "corvlib/node_db.h"
#include "corvlib/record_keys.h"
#include "corvlib/time.h"
#include "pyglue/global_log.h"
#include "pyglue/wait.h"
#include "webgui/sigint_stop.h"
#include "webgui/static_file_server.h"
#include "webgui/web_gui_address.h"
#include "webgui/web_root.h"
#include "webgui/web_server.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

constexpr const char* kEndLine =
    "----------- Backtest finished, press [Ctrl + C] to exit. -----------";
constexpr const char* kErrorLine = " ERROR - Web GUI 启动失败, 请检查参数是否正确或端口是否被占用.";
// After the line that says why the page folder was refused.
constexpr const char* kWebRootErrorLine =
    " ERROR - Web GUI 启动失败: 网页目录未通过检查, 原因见上一行.";

// The latest value of every node of the view, by the view's key.
template <class T>
std::map<std::string, std::shared_ptr<const T>> LatestValues(const corvlib::NodeDbView<T>& view) {
  std::map<std::string, std::shared_ptr<const T>> values;
  for (const auto& [key, node] : view.nodes()) {
    if (auto value = node->latest.load()) values.emplace(key, std::move(value));
  }
  return values;
}

// A path as Python holds it, bytes that are no UTF-8 (a name copied from a
// system that writes GBK) as surrogates: those bytes shown as U+FFFD, as in
// a setting.
std::string PathText(const py::handle& path) {
  if (!py::isinstance<py::str>(path)) return py::str(path);
  PyObject* raw = PyUnicode_AsEncodedString(path.ptr(), "utf-8", "surrogateescape");
  if (raw == nullptr) {  // a surrogate no byte was read as: "?"
    PyErr_Clear();
    raw = PyUnicode_AsEncodedString(path.ptr(), "utf-8", "replace");
    if (raw == nullptr) throw py::error_already_set();
  }
  return utf8_text::Repaired(std::string(py::reinterpret_steal<py::bytes>(raw)));
}

// The end line through Python's print where it can, in the order of the
// script's output; else (no Python lock, a sys.stdout gone at exit) straight
// to the process's output.
void PrintEndLine() {
  if (HoldsPythonLock()) {
    try {
      py::print(kEndLine, py::arg("flush") = true);
      return;
    } catch (py::error_already_set&) {
    }
  }
  PrintServerLine(kEndLine);
}

bool IsPythonFinalizing() {
#if PY_VERSION_HEX >= 0x030D0000
  return Py_IsFinalizing() != 0;
#else
  return _Py_IsFinalizing() != 0;
#endif
}

}  // namespace

CWebHelper::CWebHelper(std::shared_ptr<corvlib::LumApi> api, std::string broker_id,
                       std::string user_name, std::string account_key)
    : api_(std::move(api)),
      account_key_(std::move(account_key)),
      broker_id_(std::move(broker_id)),
      user_name_(std::move(user_name)) {
  py::module_ sys = py::module_::import("sys");
  py::module_ os = py::module_::import("os");
  py::object script = sys.attr("argv")[py::int_(0)];
  file_path_ = PathText(os.attr("path").attr("abspath")(script));
  file_name_ = PathText(os.attr("path").attr("basename")(script));
  CreateViews();
}

CWebHelper::~CWebHelper() {
  if (server_ == nullptr) return;
  closed_ = true;
  hand_over_->SetCatchUp(nullptr);
  // A backtest keeps its page until Ctrl+C, also one that ended early (the
  // script's error, close(), the script's end): the user must know why the
  // script does not end. A server that does not listen shows nothing.
  const bool stays = backtest_ && listening_ && !server_->ended();
  if (stays && !end_line_printed_) {
    end_line_printed_ = true;
    PrintEndLine();
  }
  // Without the Python lock: the server thread may be waiting for it to
  // finish a catch-up. (Python's finalizing thread, the one that drops the
  // LumApi at exit, may always take it back.)
  WithoutPythonLock([&] {
    // Also when Python, ending, has taken the Ctrl+C handler away.
    if (stays) {
      RearmSigintStop();
    } else {
      server_->Stop();
    }
    server_->Join();
    server_.reset();
  });
}

void CWebHelper::CreateViews() {
  node_db_ = api_->GetNodeDb();
  const std::string key = account_key_;
  orders_ = node_db_->CreateView<corvlib::future::Order>(
      [key](const auto& r) { return r->user_id == key; },
      [](const auto& r) { return r->order_id; });
  trades_ = node_db_->CreateView<corvlib::future::Trade>(
      [key](const auto& r) { return r->user_id == key; },
      [](const auto& r) { return r->exchange_trade_id + "|" + r->exchange_order_id; });
  positions_ = node_db_->CreateView<corvlib::future::Position>(
      [key](const auto& r) { return r->user_id == key; },
      [](const auto& r) { return corvlib::JoinSymbol(*r); });
}

void CWebHelper::SetBackTestService(std::shared_ptr<corvlib::md::BackTestService> service) {
  if (service == nullptr) return;
  backtest_ = true;
  backtest_service_ = std::move(service);
}

void CWebHelper::SetSubscribed(std::shared_ptr<Subscribed> subscribed) {
  subscribed_ = std::move(subscribed);
}

void CWebHelper::SetChartSource(std::function<ChartSerials()> source) {
  chart_source_ = std::move(source);
}

void CWebHelper::SetStepLock(std::shared_ptr<StepLock> step_lock) {
  step_lock_ = std::move(step_lock);
}

void CWebHelper::SetProfitReport(std::shared_ptr<const ProfitReport> report) {
  profit_report_ = std::move(report);
}

void CWebHelper::SetFlushTimes(std::chrono::milliseconds pause, std::chrono::milliseconds limit) {
  flush_pause_ = pause;
  flush_limit_ = limit;
}

WebData CWebHelper::BuildWebData() const {
  WebData data(account_key_);
  Action& action = *data.action;
  action.mode = backtest_ ? "backtest" : "run";
  action.td_url_status = true;
  // The texts the page shows as they are, escaped as notices are: no
  // direction override of an account id or a script's name turns them round.
  // The key stays as it is: it names the account's records.
  action.account_id = EscapedControls(user_name_);
  action.account_key = account_key_;
  action.broker_id = EscapedControls(broker_id_);
  action.file_path = EscapedControls(file_path_);
  action.file_name = EscapedControls(file_name_);
  data.state = 1;
  if (backtest_) {
    data.backtest->start_dt = backtest_service_->start_dt;
    data.backtest->end_dt = backtest_service_->end_dt;
    // Before the first step the clock stands just before the window.
    data.backtest->current_dt =
        std::max(backtest_service_->GetCurrentDateTime(), backtest_service_->start_dt);
  }
  data.subscribed.push_back(
      std::make_shared<const Subscribed>(subscribed_ != nullptr ? *subscribed_ : Subscribed()));
  if (chart_source_) data.charts = chart_source_();

  WebTrade& trade = *data.trade.at(account_key_);
  const std::shared_ptr<WebAccount>& account = trade.accounts.at("CNY");
  if (auto node = node_db_->FindNode<corvlib::future::Account>(
          corvlib::FutureAccountKey(account_key_, 0))) {
    account->account = node->latest.load();
  }
  trade.orders = LatestValues(*orders_);
  trade.trades = LatestValues(*trades_);
  trade.positions = LatestValues(*positions_);

  const std::int64_t now =
      backtest_ ? backtest_service_->GetCurrentDateTime() : corvlib::NowAsEpochNano();
  auto snapshot = std::make_shared<WebTrade>();
  snapshot->accounts["CNY"] = account;
  snapshot->positions = trade.positions;
  data.snapshots.emplace(std::to_string(now), std::move(snapshot));

  if (backtest_ && backtest_service_->GetStatus() == corvlib::md::BackTestService::kFinished) {
    if (profit_report_ != nullptr) account->report = profit_report_;
    data.state = 2;
  }
  return data;
}

void CWebHelper::AddBalancePoint() {
  if (account_node_ == nullptr) {
    account_node_ =
        node_db_->FindNode<corvlib::future::Account>(corvlib::FutureAccountKey(account_key_, 0));
    if (account_node_ == nullptr) return;
  }
  const std::shared_ptr<const corvlib::future::Account> account = account_node_->latest.load();
  if (account == nullptr) return;
  // A settlement moves the day's balance into pre_balance: this step shows a
  // day line of the report.
  const double pre_balance = account->pre_balance;
  const bool day_end = seen_pre_balance_.has_value() && pre_balance != *seen_pre_balance_ &&
                       !(std::isnan(pre_balance) && std::isnan(*seen_pre_balance_));
  seen_pre_balance_ = pre_balance;
  const std::int64_t time =
      backtest_ ? backtest_service_->GetCurrentDateTime() : corvlib::NowAsEpochNano();
  hand_over_->AddEquity(time, account->balance, day_end);
}

int CWebHelper::PushUpdate() {
  // Every step's balance is on the curve, whatever the snapshots below.
  AddBalancePoint();
  // A backtest steps far faster than the page's 50 ms broadcasts, and a
  // snapshot copies every order and trade: build one at most every 20 ms of
  // wall time, and always the final one.
  const auto now = std::chrono::steady_clock::now();
  if (backtest_ && backtest_service_->GetStatus() != corvlib::md::BackTestService::kFinished &&
      now - last_backtest_build_ < kBacktestBuildInterval) {
    hand_over_->stale = true;
    return hand_over_->Waiting();
  }
  last_backtest_build_ = now;
  hand_over_->stale = false;
  return hand_over_->Push(std::make_shared<const WebData>(BuildWebData()));
}

void CWebHelper::CatchUp() {
  // The records, views and snapshots change only in library steps, which run
  // in the API object's turn with the Python lock held (pyglue/wait.h); a
  // paused script leaves both free. A turn taken by anyone means the script
  // is not paused (the next broadcast tries again), and a thread that asks for
  // the Python lock while Python finalizes is ended by it, so never then.
  if (closed_ || step_lock_ == nullptr || IsPythonFinalizing() || ExitBegun()) return;
  if (!step_lock_->TryLock()) return;
  struct Unlock {
    StepLock& lock;
    ~Unlock() { lock.Unlock(); }
  } unlock{*step_lock_};
  py::gil_scoped_acquire locked;
  if (closed_ || !hand_over_->stale) return;
  last_backtest_build_ = std::chrono::steady_clock::now();
  hand_over_->stale = false;
  hand_over_->Push(std::make_shared<const WebData>(BuildWebData()));
}

void CWebHelper::FlushAfterBacktest() {
  const auto start = std::chrono::steady_clock::now();
  while (!(hand_over_->final_data_sent && hand_over_->client_messaged)) {
    // Other Python threads run while the page catches up.
    WithoutPythonLock([&] { std::this_thread::sleep_for(flush_pause_); });
    PushUpdate();
    if (std::chrono::steady_clock::now() - start > flush_limit_) break;
  }
  py::print(kEndLine);
  end_line_printed_ = true;
  // The script's exit waits for Ctrl+C while Python still leaves SIGINT to
  // the server's handler: as it finalizes, Python sets SIGINT back to its
  // default, which kills the process, before it destroys the API object.
  if (server_ == nullptr || !listening_ || stays_at_exit_) return;
  stays_at_exit_ = true;
  std::weak_ptr<CWebHelper> weak = weak_from_this();
  py::module_::import("atexit").attr("register")(py::cpp_function([weak] {
    if (const std::shared_ptr<CWebHelper> self = weak.lock()) self->StayUntilCtrlC();
  }));
}

void CWebHelper::StayUntilCtrlC() {
  if (server_ == nullptr) return;
  WithoutPythonLock([&] {
    RearmSigintStop();
    server_->Join();
  });
}

bool CWebHelper::Start(const std::string& text) {
  const WebGuiAddress address = ParseWebGuiAddress(text);
  bool listening = false;
  if (!address.valid()) {
    py::print(address.problem);
  } else {
    // Flags and queue start afresh; a page that connects before the first
    // step gets this snapshot.
    hand_over_->Reset();
    hand_over_->SetNewest(std::make_shared<const WebData>(BuildWebData()));
    // The curve starts from the money the run begins with, before a first
    // step's trades at the window's first instant.
    AddBalancePoint();
    std::filesystem::path root;
    std::vector<std::string> tightened;
    const auto print_tightened = [&] {
      for (const std::string& change : tightened) {
        LogInfo("收紧权限: " + change);
        py::print(" INFO - 收紧权限: " + change);
      }
    };
    try {
      root = WebRoot(&tightened);
    } catch (const Error& refused) {
      // What was made private before the refusal stays so.
      print_tightened();
      py::print(refused.what());
      py::print(kWebRootErrorLine);
      return false;
    }
    print_tightened();
    if (!root.empty()) {
      WebServerConfig config{address, root, PageUrlsFromSettings()};
      hand_over_->SetCatchUp([this] { CatchUp(); });
      server_ = std::make_unique<WebServer>(std::move(config), hand_over_);
      listening = server_->Start();
      listening_ = listening;
      if (const std::string why = server_->listen_problem(); !listening && !why.empty()) {
        py::print(why);
      }
      if (!listening && server_->root_failed()) {
        py::print(kWebRootErrorLine);
        return false;
      }
      if (listening) {
        for (const std::string& line : server_->links_not_served()) py::print(line);
      }
    }
  }
  if (listening) {
    py::print(" INFO - 您可以访问 ", address.shown_url(), " 查看策略绘制出的 K 线图形.");
  } else {
    py::print(kErrorLine);
  }
  return listening;
}

}  // namespace lumora2
