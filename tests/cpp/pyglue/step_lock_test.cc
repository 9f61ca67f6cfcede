#include "pyglue/step_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "corvlib/future_commands.h"
#include "corvlib/future_records.h"
#include "corvlib/lum_api.h"
#include "corvlib/md_commands.h"
#include "corvlib/md_records.h"
#include "corvlib/node_db.h"
#include "corvlib/record_enums.h"
#include "corvlib/time.h"
#include "pyglue/wait.h"
#include "support/china_time.h"

namespace lumora2 {
namespace {

using namespace std::chrono_literals;

TEST(StepLockTest, OneHolderAtATimeAndTheHolderMayTakeItAgain) {
  StepLock lock;
  int inside = 0;
  int most_inside = 0;
  int64_t total = 0;
  auto work = [&] {
    for (int i = 0; i < 2000; ++i) {
      StepTurn turn(lock);
      StepTurn again(lock);  // a callback of the holder calling in
      most_inside = std::max(most_inside, ++inside);
      ++total;
      --inside;
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(work);
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(most_inside, 1);
  EXPECT_EQ(total, 8000);
}

TEST(StepLockTest, AWaitingThreadGetsItsTurnBeforeTheHolderAgain) {
  StepLock lock;
  std::atomic<bool> helper_waiting{false};
  std::atomic<int> helper_turns{0};
  std::thread helper;
  {
    StepTurn turn(lock);
    helper = std::thread([&] {
      helper_waiting = true;
      StepTurn helper_turn(lock);
      ++helper_turns;
    });
    while (!helper_waiting) std::this_thread::yield();
    std::this_thread::sleep_for(20ms);  // the helper is queued by now
  }
  // Served in arrival order: the holder's next turn comes after the helper's.
  StepTurn next(lock);
  EXPECT_EQ(helper_turns, 1);
  helper.join();
}

// A waiting thread whose check throws (Ctrl+C) leaves the line, whether its
// turn came while it checked or not, and the threads after it get theirs; a
// check that calls in again (a signal handler using the API) takes the same
// place in line, and the turn it gets is the waiting call's too.
TEST(StepLockTest, AThreadThatLeavesTheLineHoldsUpNobody) {
  enum class Check { kThrows, kThrowsOnceItsTurnCame, kCallsIn };
  for (const Check kind : {Check::kThrows, Check::kThrowsOnceItsTurnCame, Check::kCallsIn}) {
    SCOPED_TRACE(static_cast<int>(kind));
    StepLock lock;
    std::atomic<bool> interrupt{false};
    std::atomic<bool> interrupted{false};  // the check saw it
    std::atomic<bool> holder_done{false};
    std::atomic<bool> left{false};
    std::atomic<int> later_turns{0};
    std::atomic<int> checks{0};
    lock.Lock();
    std::thread leaving([&] {
      try {
        lock.LockChecking([&] {
          ++checks;
          if (!interrupt) return;
          interrupted = true;
          if (kind == Check::kThrowsOnceItsTurnCame) {
            while (!holder_done) std::this_thread::yield();
          }
          if (kind == Check::kCallsIn) {
            StepTurn nested(lock);  // waits for this thread's place in line
            return;
          }
          throw std::runtime_error("interrupted");
        });
        // Only a check that called in gets here, holding the turn.
        EXPECT_EQ(kind, Check::kCallsIn);
        StepTurn again(lock);  // held: taken again at once
        lock.Unlock();
      } catch (const std::runtime_error&) {
        left = true;
      }
    });
    while (checks == 0) std::this_thread::yield();  // waiting and checking
    std::thread later([&] {
      StepTurn turn(lock);
      ++later_turns;
    });
    std::this_thread::sleep_for(20ms);  // queued behind the leaving thread by now
    interrupt = true;
    while (!interrupted) std::this_thread::yield();
    if (kind == Check::kThrows) {
      while (!left) std::this_thread::yield();
    }
    lock.Unlock();
    holder_done = true;
    leaving.join();
    later.join();
    EXPECT_EQ(left, kind != Check::kCallsIn);
    EXPECT_EQ(later_turns, 1);
    EXPECT_TRUE(lock.TryLock());  // nobody holds it or waits for it
    lock.Unlock();
  }
}

// The library beside a helper thread, as a script with a helper thread uses
// it: the main thread waits for data and steps, the helper subscribes,
// places and cancels orders and reads records. Each takes its turn; run
// under ThreadSanitizer this shows that nothing of the library is shared
// outside a turn.
TEST(StepLockTest, ALibraryUsedFromTwoThreadsInTurns) {
  ::setenv("LUMORA2_SIM_TICK_MS", "5", 1);
  corvlib::MockDateTime(corvlib::testing::At("2021/03/01 09:30:10"));
  corvlib::LumApiOptions options;
  options.enabled = true;
  std::shared_ptr<corvlib::LumApi> api = corvlib::LumApi::Create(options, nullptr);
  StepLock lock;
  const std::string key = "LUMSIM";
  {
    StepTurn turn(lock);
    auto login = std::make_shared<corvlib::future::ReqLogin>(key);
    login->backend_kind = corvlib::future::kBackendLocalSim;
    SendCommandAndWait(api, login);
    ASSERT_EQ(login->result_code, 0) << login->result_message;
  }
  std::atomic<bool> done{false};
  std::thread main_loop([&] {
    while (!done) {
      StepTurn turn(lock);
      api->WaitForData(0);
      api->RunOnce();
    }
  });
  // A second of rounds, and a few at least however loaded the machine.
  const auto until = std::chrono::steady_clock::now() + 1s;
  const auto give_up = until + 60s;
  int rounds = 0;
  const std::vector<std::string> symbols = {"SHFE.cu2105", "DCE.m2105", "CZCE.SR105"};
  for (auto now = std::chrono::steady_clock::now(); (now < until || rounds < 4) && now < give_up;
       now = std::chrono::steady_clock::now()) {
    const std::string& symbol = symbols[rounds++ % symbols.size()];
    StepTurn turn(lock);
    auto subscribe = std::make_shared<corvlib::md::SubscribeQuote>();
    subscribe->symbols = {symbol};
    SendCommandAndWait(api, subscribe);
    auto db = api->GetNodeDb();
    auto view = db->CreateKeyedView<corvlib::md::Instrument>(
        symbol,
        [symbol](const std::shared_ptr<corvlib::md::Instrument>& record) {
          return record->symbol == symbol;
        },
        nullptr);
    RunUntil(api, [&] {
      auto node = db->FindNode<corvlib::md::Instrument>(symbol);
      return node && node->current.load() && node->current.load()->quote_ready != 0;
    });
    auto insert = std::make_shared<corvlib::future::InsertOrder>();
    insert->user_key = key;
    insert->exchange_id = symbol.substr(0, symbol.find('.'));
    insert->instrument_id = symbol.substr(symbol.find('.') + 1);
    insert->direction = corvlib::future::kBuy;
    insert->offset = corvlib::future::kOpen;
    insert->volume = 1;
    insert->price_type = corvlib::future::kLimit;
    insert->limit_price =
        db->FindNode<corvlib::md::Instrument>(symbol)->current.load()->lower_limit;
    insert->time_condition = corvlib::future::kGfd;
    insert->order_id = "t" + std::to_string(rounds);
    SendCommandAndWait(api, insert);
    auto cancel = std::make_shared<corvlib::future::CancelOrder>();
    cancel->user_key = key;
    cancel->order_id = insert->order_id;
    api->SendCommand(cancel);
    auto account = db->FindNode<corvlib::future::Account>(key + "|0|CNY");
    if (account && account->current.load()) EXPECT_GT(account->current.load()->balance, 0);
  }
  done = true;
  main_loop.join();
  api->Stop();
  corvlib::ClearMockDateTime();
  ::unsetenv("LUMORA2_SIM_TICK_MS");
  EXPECT_GT(rounds, 3);
}

}  // namespace
}  // namespace lumora2
