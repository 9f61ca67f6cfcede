// The update step, the end of a backtest, closing, and the notices.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "accounts/account_kinds.h"
#include "accounts/lum_auth.h"
#include "accounts/lum_user.h"
#include "api/live_apis.h"
#include "api/lum_python_api.h"
#include "backtest/backtest_finished.h"
#include "backtest/profit_report_builder.h"
#include "base/china_time.h"
#include "base/error.h"
#include "base/escaped_controls.h"
#include "base/symbol_texts.h"
#include "corvlib/backtest_service.h"
#include "corvlib/corvant_id.h"
#include "corvlib/future_records.h"
#include "corvlib/node_view.h"
#include "corvlib/time.h"
#include "objects/enum_texts.h"
#include "objects/order_status_text.h"
#include "pyglue/log_file.h"
#include "pyglue/notice_print.h"
#include "pyglue/wait.h"
#include "webgui/web_helper.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

// Epoch seconds to nanoseconds; past the int64 range means no deadline soon.
int64_t DeadlineNanos(double deadline) {
  constexpr double kFar = 9e18;
  if (deadline * 1e9 >= kFar) return static_cast<int64_t>(kFar);
  return std::max<int64_t>(1, static_cast<int64_t>(deadline * 1e9));
}

}  // namespace

bool LumPythonApi::WaitUpdate(double deadline) {
  // A step inside a step (a price function or a callback that calls
  // wait_update) would change the agents' orders under their own step.
  if (stepping_) {
    throw Error(
        "不能在 wait_update 运行期间再次调用 wait_update (如在目标持仓 task 的价格函数中), "
        "请在其返回后再调用.");
  }
  struct Stepping {
    bool& flag;
    explicit Stepping(bool& f) : flag(f) { flag = true; }
    ~Stepping() { flag = false; }
  } stepping(stepping_);
  // A NaN would pass every comparison as no deadline at all.
  if (!std::isfinite(deadline)) {
    throw ArgumentError("参数 deadline 必须为有限的秒数 (自 1970-01-01 起的时间戳), 而不是 " +
                        ShownNumber(deadline) + ".");
  }
  const std::shared_ptr<corvlib::LumApi> api = RequireApi();
  // The step ends at the deadline, wherever the script's clock stands.
  auto step_deadline = std::chrono::steady_clock::time_point::max();
  if (!backtest_) {
    const bool timed = std::fabs(deadline - 0) > 0.000001;
    const int64_t deadline_ns = timed ? DeadlineNanos(deadline) : 0;
    const auto passed = [&] { return timed && LiveNow() >= deadline_ns; };
    if (passed()) return false;
    // Other Python threads run while the library waits for data.
    WithoutPythonLock([&] { api->WaitForData(deadline_ns); });
    CheckPythonSignals();
    if (passed()) return false;
    if (timed) {
      step_deadline = std::chrono::steady_clock::now() +
                      std::chrono::nanoseconds(deadline_ns - corvlib::NowAsEpochNano());
    }
  }
  // The clock stands just before the window until the first step, which is
  // at the window's first event: orders placed before it meet that event.
  // What was sent without waiting (a task's or a maker's subscription) is
  // answered first, as a get_quote is, so the first move knows the contracts
  // the script follows.
  if (backtest_ && options_.backtest->GetCurrentDateTime() < options_.backtest->start_dt) {
    api->RunOnce();
    options_.backtest->UpdateDateTime();
  }
  // The step runs with the Python lock held, as in every wait.
  int processed = api->RunOnce();
  if (backtest_) {
    // An idle step moves the clock on, and the data of the new instant is
    // applied before the script sees it: an order placed at a shown price
    // then meets that price.
    corvlib::md::BackTestService& service = *options_.backtest;
    while (processed == 0 && service.GetStatus() == corvlib::md::BackTestService::kRunning) {
      service.UpdateDateTime();
      processed = api->RunOnce();
    }
  }
  UpdateSerials();
  StepExtensions(step_deadline);
  if (backtest_ && options_.backtest->GetStatus() == corvlib::md::BackTestService::kFinished) {
    EndBacktest();
  }
  if (web_helper_ != nullptr) web_helper_->PushUpdate();
  // Last: the step is whole when a task's failure reaches the script.
  RaiseTaskFault();
  return true;
}

void LumPythonApi::EndBacktest() {
  // Printed with the Python lock held; built even when nothing is printed.
  const double init_balance = account_.cast<const LumSim&>().init_balance();
  profit_report_ =
      ProfitReportBuilder(RequireApi(), disable_print_, account_key_, init_balance).Build();
  if (web_helper_ != nullptr) {
    web_helper_->SetProfitReport(profit_report_);
    web_helper_->PushUpdate();
    web_helper_->FlushAfterBacktest();
  }
  HaltExtensions("未运行: 回测结束");
  Close();
  throw BacktestFinished();
}

void LumPythonApi::Close() {
  HaltExtensions("未运行: API 已关闭");
  task_faults_.clear();  // a closed API raises its own text; released with the lock held
  if (auth_ != nullptr) {
    if (auth_->client() != nullptr) auth_->client()->Stop();
    auth_.reset();
  }
  if (api_ != nullptr) {
    api_->Stop();
    api_.reset();
  }
  // A mocked clock never outlives its API object.
  corvlib::ClearMockDateTime(clock_mock_);
  clock_mock_ = 0;
  DetachLogFile(this);
}

LumPythonApi::~LumPythonApi() {
  live_apis::Remove(this);
  Close();
}

void LumPythonApi::Notify(const std::string& message) {
  if (disable_print_) return;
  const std::int64_t t = backtest_ ? options_.backtest->GetCurrentDateTime() : LiveNow();
  // A notice may carry a script's own text (an account or order id): its
  // controls and direction marks are shown escaped, as a peer's status is.
  PrintNotice(china_time::DateTimeText(t), EscapedControls(message), &notice_print_warned_);
  // Let other Python threads run for a moment. Notices come after the step
  // has put and rotated everything, so they see it whole.
  WithoutPythonLock([] {});
}

void LumPythonApi::OnNotice(
    const std::shared_ptr<corvlib::ContentNode<corvlib::future::Notice>>& node) {
  if (disable_print_) return;
  const auto latest = node->latest.load();
  Notify("通知: " + (latest != nullptr ? latest->content : std::string()));
}

void LumPythonApi::OnOrderChanged(
    const std::shared_ptr<corvlib::ContentNode<corvlib::future::Order>>& node) {
  if (disable_print_) return;  // nothing to build the text for
  const auto order = node->current.load();
  if (order == nullptr) return;
  char price[64];
  std::snprintf(price, sizeof price, "%f", order->limit_price);
  std::string text = "通知: 订单号:" + order->order_id + ", 开平:" + OffsetToString(order->offset) +
                     ", 方向:" + DirectionToString(order->direction) +
                     ", 委托数量:" + std::to_string(order->volume_orign) +
                     ", 未成交数量:" + std::to_string(order->volume_left) + ", 价格:" + price +
                     ", 状态:" + OrderStatusText(node, false);
  if (!order->last_msg.empty()) {
    const auto latest = node->latest.load();
    text += ", 信息:" + (latest != nullptr ? latest->last_msg : std::string());
  }
  Notify(text);
}

}  // namespace lumora2
