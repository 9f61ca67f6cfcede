#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backtest/profit_report.h"
#include "corvlib/backtest_service.h"
#include "corvlib/future_records.h"
#include "corvlib/lum_api.h"
#include "corvlib/node_view.h"
#include "pyglue/step_lock.h"
#include "webgui/chart_serials.h"
#include "webgui/subscribed.h"
#include "webgui/web_data.h"
#include "webgui/web_hand_over.h"

namespace lumora2 {

class WebServer;

// The web page of one API object: builds the snapshots on the script's
// thread and runs the server that shows them.
class CWebHelper : public std::enable_shared_from_this<CWebHelper> {
 public:
  static constexpr std::chrono::milliseconds kBacktestBuildInterval{20};

  // Reads the script's path from sys.argv[0] (Python errors pass) and makes
  // the views over the library's records of the account.
  CWebHelper(std::shared_ptr<corvlib::LumApi> api, std::string broker_id, std::string user_name,
             std::string account_key);
  // In a backtest the page stays until Ctrl+C stops the server, and the end
  // line says so when the backtest did not print it; otherwise (or when the
  // server does not listen) the server is stopped here.
  ~CWebHelper();
  CWebHelper(const CWebHelper&) = delete;
  CWebHelper& operator=(const CWebHelper&) = delete;

  // Starts the server on the web_gui address and prints the INFO line with
  // its URL, or the ERROR line; true when it listens. Once.
  bool Start(const std::string& address);

  void SetBackTestService(std::shared_ptr<corvlib::md::BackTestService> service);
  void SetSubscribed(std::shared_ptr<Subscribed> subscribed);
  void SetProfitReport(std::shared_ptr<const ProfitReport> report);
  // What gives each snapshot the newest rows of the script's K-line serials;
  // called where a snapshot is built (the script's turn, Python lock held).
  void SetChartSource(std::function<ChartSerials()> source);
  // The API object's turns: the server builds a skipped snapshot only in one.
  void SetStepLock(std::shared_ptr<StepLock> step_lock);

  // One snapshot of the account, its records and the backtest clock.
  WebData BuildWebData() const;
  // Adds the step's balance to the curve, builds a snapshot and makes it the
  // only one waiting; returns how many wait.
  // In a backtest a step within kBacktestBuildInterval of the last build
  // builds nothing (the finished backtest's snapshot is always built); the
  // server's next broadcast then asks for the skipped state, so a script that
  // pauses after such a step still shows its newest state.
  int PushUpdate();
  // At the end of a backtest: pushes until the final snapshot has reached a
  // page that answered (about 10 s at most), then prints the end line. The
  // page then stays until Ctrl+C, waited for at the script's exit (or here on
  // destruction, whichever comes first).
  void FlushAfterBacktest();

  WebHandOver& hand_over() { return *hand_over_; }
  // The flush's pause and limit (tests shorten them).
  void SetFlushTimes(std::chrono::milliseconds pause, std::chrono::milliseconds limit);

 private:
  void CreateViews();
  // The step's balance onto the page's curve, by the run's clock.
  void AddBalancePoint();
  // On the server thread, under the Python lock: the state a skipped step left.
  void CatchUp();
  // Waits with the Python lock released until Ctrl+C stops the server.
  void StayUntilCtrlC();

  std::shared_ptr<corvlib::LumApi> api_;
  std::string account_key_;
  std::string broker_id_;
  std::string user_name_;
  std::string file_name_;
  std::string file_path_;
  std::shared_ptr<corvlib::NodeDb> node_db_;
  std::shared_ptr<corvlib::NodeDbView<corvlib::future::Order>> orders_;
  std::shared_ptr<corvlib::NodeDbView<corvlib::future::Trade>> trades_;
  std::shared_ptr<corvlib::NodeDbView<corvlib::future::Position>> positions_;
  corvlib::NodePtr<corvlib::future::Account> account_node_;
  std::optional<double> seen_pre_balance_;
  std::shared_ptr<Subscribed> subscribed_;
  std::function<ChartSerials()> chart_source_;
  bool backtest_ = false;
  std::shared_ptr<corvlib::md::BackTestService> backtest_service_;
  std::shared_ptr<const ProfitReport> profit_report_;
  std::shared_ptr<WebHandOver> hand_over_ = std::make_shared<WebHandOver>();
  std::chrono::milliseconds flush_pause_{5000};
  std::chrono::milliseconds flush_limit_{10000};
  std::unique_ptr<WebServer> server_;
  std::chrono::steady_clock::time_point last_backtest_build_{};
  std::shared_ptr<StepLock> step_lock_;
  // Set on destruction: the server thread builds nothing more.
  std::atomic<bool> closed_{false};
  bool stays_at_exit_ = false;
  bool listening_ = false;
  bool end_line_printed_ = false;
};

}  // namespace lumora2
