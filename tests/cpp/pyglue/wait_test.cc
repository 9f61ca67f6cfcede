#include "pyglue/wait.h"

#include <gtest/gtest.h>
#include <pybind11/embed.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include "pyglue/step_lock.h"

namespace lumora2 {
namespace {

using namespace std::chrono_literals;

struct FakeCommand {
  int32_t status = 0;
  int32_t result_code = 0;
};

// A library that answers the pending command after `answer_after` steps and
// runs an optional hook inside each step.
struct FakeApi {
  int steps = 0;
  int answer_after = 1;
  int32_t answer_code = 0;
  std::shared_ptr<FakeCommand> pending;
  int waits = 0;
  std::function<void()> on_step;
  std::function<void()> on_wait;

  void WaitForData(int64_t) {
    ++waits;
    if (on_wait) on_wait();
  }
  int RunOnce() {
    ++steps;
    if (on_step) on_step();
    if (pending && steps >= answer_after) {
      pending->status = 2;
      pending->result_code = answer_code;
      pending.reset();
    }
    return 1;
  }
  void SendCommand(std::shared_ptr<FakeCommand> command) { pending = std::move(command); }
};

TEST(RunUntilTest, ConditionThatHoldsCostsNoStep) {
  auto api = std::make_shared<FakeApi>();
  RunUntil(api, [] { return true; });
  EXPECT_EQ(api->steps, 0);
}

TEST(RunUntilTest, StepsUntilTheConditionHolds) {
  auto api = std::make_shared<FakeApi>();
  RunUntil(api, [&] { return api->steps == 3; });
  EXPECT_EQ(api->steps, 3);
}

TEST(RunUntilTest, GivesUpAfterTheLimit) {
  ScopedRunUntilLimit short_limit(20ms);
  auto api = std::make_shared<FakeApi>();
  const auto start = std::chrono::steady_clock::now();
  try {
    RunUntil(api, [] { return false; });
    FAIL() << "no time-out";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "接收数据超时，请检查客户端及网络是否正常.");
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
  EXPECT_GT(api->steps, 0);
}

TEST(RunUntilTest, LimitIsRestoredAfterTheScope) {
  {
    ScopedRunUntilLimit short_limit(1ms);
  }
  EXPECT_EQ(RunUntilLimit(), 60s);
}

TEST(SendCommandAndWaitTest, ReturnsOnceAnsweredAlsoOnFailure) {
  for (int32_t code : {0, -3}) {
    auto api = std::make_shared<FakeApi>();
    api->answer_after = 4;
    api->answer_code = code;
    auto command = std::make_shared<FakeCommand>();
    SendCommandAndWait(api, command);
    EXPECT_EQ(command->status, 2);
    EXPECT_EQ(command->result_code, code);
    EXPECT_EQ(api->steps, 4);
  }
}

// The checks with Python run in a child process each: they start an
// interpreter and its signal handlers.
void ExpectInChild(const std::function<bool()>& body) {
  EXPECT_EXIT(
      {
        pybind11::scoped_interpreter python;
        std::_Exit(body() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(WaitWithPythonTest, StepsHoldTheLockAndOnlyTheWaitForDataReleasesIt) {
  ExpectInChild([] {
    auto api = std::make_shared<FakeApi>();
    bool held_in_steps = true;
    bool released_in_waits = true;
    bool held_in_predicate = true;
    api->on_step = [&] { held_in_steps &= PyGILState_Check() == 1; };
    api->on_wait = [&] { released_in_waits &= PyGILState_Check() == 0; };
    RunUntil(api, [&] {
      held_in_predicate &= PyGILState_Check() == 1;
      return api->steps == 2;
    });
    auto command = std::make_shared<FakeCommand>();
    api->answer_after = 5;
    SendCommandAndWait(api, command);
    return held_in_steps && released_in_waits && held_in_predicate && api->waits == 5 &&
           PyGILState_Check() == 1;
  });
}

// Ctrl+C while a command is out: the wait steps on until the answer, so what
// was sent is settled, then raises the KeyboardInterrupt; a second press
// stays pending for the next look at signals.
TEST(WaitWithPythonTest, CtrlCWhileACommandIsOutLeavesOnceItIsAnswered) {
  ExpectInChild([] {
    // Python leaves SIGINT alone when the test started with it ignored.
    PyRun_SimpleString("import signal; signal.signal(signal.SIGINT, signal.default_int_handler)");
    auto api = std::make_shared<FakeApi>();
    api->answer_after = 5;
    api->on_step = [&] {
      if (api->steps == 2 || api->steps == 3) PyErr_SetInterrupt();
    };
    auto command = std::make_shared<FakeCommand>();
    bool interrupted = false;
    try {
      SendCommandAndWait(api, command);
    } catch (pybind11::error_already_set& e) {
      interrupted = e.matches(PyExc_KeyboardInterrupt);
    }
    const bool second_pending = PyErr_CheckSignals() != 0;
    PyErr_Clear();
    return interrupted && command->status == 2 && api->steps == 5 && second_pending;
  });
}

// Python ends every other thread that takes its lock back once it finalizes
// (a forced unwind). A thread in a wait and one waiting for its turn must both
// end quietly, without an abort, and leave the turn free.
TEST(WaitWithPythonTest, ThreadsEndedByFinalizingPythonLeaveQuietly) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer's own checks fail on a thread that pthread_exit unwinds";
#endif
  EXPECT_EXIT(
      {
        Py_Initialize();
        StepLock lock;
        auto api = std::make_shared<FakeApi>();
        std::atomic<bool> waiting{false};
        std::atomic<bool> let_go{false};
        api->on_wait = [&] {
          waiting = true;
          while (!let_go) std::this_thread::sleep_for(1ms);
        };
        auto in_turn = [&](const std::function<void()>& body) {
          return std::thread([&lock, body] {
            PyGILState_Ensure();
            StepTurn turn(lock);
            body();
          });
        };
        PyThreadState* main = PyEval_SaveThread();
        std::thread stepping = in_turn([&] { RunUntil(api, [] { return false; }); });
        while (!waiting) std::this_thread::sleep_for(1ms);
        std::thread queued = in_turn([] {});
        std::this_thread::sleep_for(50ms);  // queued now waits for the turn
        PyEval_RestoreThread(main);
        std::thread later([&] {
          std::this_thread::sleep_for(50ms);
          let_go = true;
        });
        Py_FinalizeEx();
        later.join();
        stepping.join();
        queued.join();
        std::_Exit(lock.TryLock() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lumora2
