#include "webgui/web_helper.h"

#include <gtest/gtest.h>
#include <pybind11/embed.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "corvlib/backtest_service.h"
#include "support/fake_library.h"
#include "support/python_suite.h"
#include "webgui/web_data_json.h"

namespace lumora2 {
namespace {
namespace py = pybind11;

class WebHelperTest : public lumora2::testing::PythonSuite {
 protected:
  void SetUp() override {
    py::module_::import("sys").attr("argv") = py::make_tuple("/srv/strategies/demo.py");
    library_ = std::make_shared<testing::FakeLibrary>();
    helper_ = std::make_unique<CWebHelper>(library_, "broker", "user", "acc");
    subscribed_ = MakeSubscribed();
    helper_->SetSubscribed(subscribed_);
  }

  template <class T>
  std::shared_ptr<T> Record(const std::string& user) {
    auto r = std::make_shared<T>();
    r->user_id = user;
    return r;
  }
  std::shared_ptr<corvlib::future::Order> Order(const std::string& user, const std::string& id) {
    auto r = Record<corvlib::future::Order>(user);
    r->order_id = id;
    return r;
  }

  // Python's output while `body` runs.
  template <class Body>
  std::string Printed(Body body) {
    py::object io = py::module_::import("io").attr("StringIO")();
    py::object sys = py::module_::import("sys");
    py::object saved = sys.attr("stdout");
    sys.attr("stdout") = io;
    body();
    sys.attr("stdout") = saved;
    return io.attr("getvalue")().cast<std::string>();
  }

  std::shared_ptr<testing::FakeLibrary> library_;
  std::unique_ptr<CWebHelper> helper_;
  std::shared_ptr<Subscribed> subscribed_;
};

// What the page shows of the script's own texts comes escaped: a direction
// override would turn the account id or the script's name round, a control
// reach the page as it is. The key the records are filed under stays whole.
TEST_F(WebHelperTest, ShownTextsComeWithTheirControlsEscaped) {
  py::module_::import("sys").attr("argv") = py::make_tuple("/srv/a\u202eb/ma_\u202ey.py");
  helper_ = std::make_unique<CWebHelper>(library_, "b\x1b[2J", "acc\u202eevil\x1b[2Jy",
                                         "acc\u202eevil\x1b[2Jy");
  const WebData data = helper_->BuildWebData();
  EXPECT_EQ(data.action->account_id, "acc\\u202Eevil\\u001B[2Jy");
  EXPECT_EQ(data.action->broker_id, "b\\u001B[2J");
  EXPECT_EQ(data.action->file_path, "/srv/a\\u202Eb/ma_\\u202Ey.py");
  EXPECT_EQ(data.action->file_name, "ma_\\u202Ey.py");
  EXPECT_EQ(data.action->account_key, "acc\u202eevil\x1b[2Jy");
}

TEST_F(WebHelperTest, RunModeSnapshotHoldsTheAccountsOwnRecords) {
  auto account = Record<corvlib::future::Account>("acc");
  account->balance = 123;
  library_->File(account);
  library_->File(Order("acc", "o1"));
  library_->File(Order("other", "o2"));
  auto trade = Record<corvlib::future::Trade>("acc");
  trade->exchange_trade_id = "t|1";
  trade->exchange_order_id = "x";
  library_->File(trade);
  auto position = Record<corvlib::future::Position>("acc");
  position->exchange_id = "SHFE";
  position->instrument_id = "cu2105";
  library_->File(position);
  subscribed_->symbols.insert("SHFE.cu2105");

  const WebData data = helper_->BuildWebData();
  EXPECT_EQ(data.state, 1);
  EXPECT_EQ(data.action->mode, "run");
  EXPECT_TRUE(data.action->td_url_status);
  EXPECT_EQ(data.action->account_id, "user");
  EXPECT_EQ(data.action->broker_id, "broker");
  EXPECT_EQ(data.action->account_key, "acc");
  EXPECT_EQ(data.action->file_path, "/srv/strategies/demo.py");
  EXPECT_EQ(data.action->file_name, "demo.py");
  EXPECT_EQ(data.backtest->start_dt, 0);
  EXPECT_EQ(data.backtest->current_dt, 0);

  const WebTrade& t = *data.trade.at("acc");
  EXPECT_EQ(t.accounts.at("CNY")->account->balance, 123);
  ASSERT_EQ(t.orders.size(), 1u);
  EXPECT_EQ(t.orders.begin()->first, "o1");
  ASSERT_EQ(t.trades.size(), 1u);
  EXPECT_EQ(t.trades.begin()->first, "t|1|x");
  ASSERT_EQ(t.positions.size(), 1u);
  EXPECT_EQ(t.positions.begin()->first, "SHFE.cu2105");

  // One entry, sharing the account; no orders or trades.
  ASSERT_EQ(data.snapshots.size(), 1u);
  const WebTrade& s = *data.snapshots.begin()->second;
  EXPECT_EQ(s.accounts.at("CNY"), t.accounts.at("CNY"));
  EXPECT_EQ(s.positions.size(), 1u);
  EXPECT_TRUE(s.orders.empty());
  EXPECT_TRUE(s.trades.empty());

  // A copy of the subscriptions: later ones do not reach this snapshot.
  subscribed_->symbols.insert("SHFE.al2105");
  EXPECT_EQ(data.subscribed.at(0)->symbols.size(), 1u);
}

TEST_F(WebHelperTest, BacktestSnapshotCarriesTheClockAndAtTheEndTheReport) {
  auto service = std::make_shared<corvlib::md::BackTestService>(1000, 5000);
  helper_->SetBackTestService(service);
  library_->File(Record<corvlib::future::Account>("acc"));
  WebData data = helper_->BuildWebData();
  EXPECT_EQ(data.action->mode, "backtest");
  EXPECT_EQ(data.backtest->start_dt, 1000);
  EXPECT_EQ(data.backtest->end_dt, 5000);
  // Before the first step: the window's start, not the clock just before it.
  EXPECT_EQ(data.backtest->current_dt, 1000);
  EXPECT_EQ(data.snapshots.begin()->first, std::to_string(service->GetCurrentDateTime()));
  EXPECT_EQ(WebDataToJson(data).find("_lumora_stat"), std::string::npos);

  auto report = MakeProfitReport();
  report->ready = true;
  helper_->SetProfitReport(report);
  data = helper_->BuildWebData();
  EXPECT_EQ(data.state, 1);  // the service has not finished yet
  service->SetStatus(corvlib::md::BackTestService::kFinished);
  data = helper_->BuildWebData();
  EXPECT_EQ(data.state, 2);
  EXPECT_NE(WebDataToJson(data).find("_lumora_stat"), std::string::npos);
}

TEST_F(WebHelperTest, OnlyTheNewestPushWaits) {
  WebHandOver& hand_over = helper_->hand_over();
  EXPECT_EQ(helper_->PushUpdate(), 1);
  library_->File(Order("acc", "o1"));
  EXPECT_EQ(helper_->PushUpdate(), 1);
  auto taken = hand_over.Take();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->trade.at("acc")->orders.size(), 1u);
  EXPECT_EQ(hand_over.Take(), nullptr);
  // Kept for pages that connect later.
  EXPECT_EQ(hand_over.Newest(), taken);
}

TEST_F(WebHelperTest, BacktestStepsBuildAtMostOneSnapshotPerIntervalButAlwaysTheFinalOne) {
  auto service = std::make_shared<corvlib::md::BackTestService>(1000, 5000);
  helper_->SetBackTestService(service);
  WebHandOver& hand_over = helper_->hand_over();
  EXPECT_EQ(helper_->PushUpdate(), 1);
  auto first = hand_over.Take();
  ASSERT_NE(first, nullptr);
  // A step right after builds nothing: the newest stays the first one.
  EXPECT_EQ(helper_->PushUpdate(), 0);
  EXPECT_EQ(hand_over.Newest(), first);
  std::this_thread::sleep_for(CWebHelper::kBacktestBuildInterval + std::chrono::milliseconds(5));
  EXPECT_EQ(helper_->PushUpdate(), 1);
  EXPECT_NE(hand_over.Take(), first);
  // The end of the backtest is never skipped.
  service->SetStatus(corvlib::md::BackTestService::kFinished);
  EXPECT_EQ(helper_->PushUpdate(), 1);
  EXPECT_EQ(hand_over.Take()->state, 2);
}

TEST_F(WebHelperTest, FlushEndsOnceTheFinalSnapshotReachedAnAnsweringPage) {
  // A limit far above what a loaded machine takes to return at once.
  helper_->SetFlushTimes(std::chrono::milliseconds(10), std::chrono::milliseconds(5000));
  WebHandOver& hand_over = helper_->hand_over();
  hand_over.final_data_sent = true;
  hand_over.client_messaged = true;
  const auto start = std::chrono::steady_clock::now();
  const std::string out = Printed([&] { helper_->FlushAfterBacktest(); });
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
  EXPECT_EQ(out, "----------- Backtest finished, press [Ctrl + C] to exit. -----------\n");

  // No page: gives up after the limit, pushing meanwhile, the line once.
  helper_->SetFlushTimes(std::chrono::milliseconds(10), std::chrono::milliseconds(300));
  hand_over.Reset();
  const auto again = std::chrono::steady_clock::now();
  const std::string second = Printed([&] { helper_->FlushAfterBacktest(); });
  EXPECT_GE(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(300));
  EXPECT_EQ(second, out);
  EXPECT_NE(hand_over.Take(), nullptr);
}

TEST_F(WebHelperTest, AnInvalidAddressPrintsWhyThenTheErrorLine) {
  const std::string error = " ERROR - Web GUI 启动失败, 请检查参数是否正确或端口是否被占用.\n";
  const std::pair<const char*, std::string> cases[] = {
      {"70000", "网页服务器的端口 70000 无效 (应为 1 到 65535 之间的整数).\n"},
      {"http://127.0.0.1:99999", "网页服务器的端口 99999 无效 (应为 1 到 65535 之间的整数).\n"},
      {"abc", "网页服务器的端口 abc 无效 (应为 1 到 65535 之间的整数).\n"},
      {"\x1b[2J", "网页服务器的端口 \\u001B[2J 无效 (应为 1 到 65535 之间的整数).\n"},
      {"http://host", "web_gui 中没有网页服务器的端口 (应为 1 到 65535 之间的整数).\n"},
  };
  for (const auto& [text, why] : cases) {
    SCOPED_TRACE(text);
    CWebHelper helper(library_, "broker", "user", "acc");
    const std::string out = Printed([&] { EXPECT_FALSE(helper.Start(text)); });
    EXPECT_EQ(out, why + error);
  }
}

}  // namespace
}  // namespace lumora2
