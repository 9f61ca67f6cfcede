#include "pyglue/wait.h"

#include <gtest/gtest.h>
#include <pybind11/embed.h>

#include <cstdlib>
#include <memory>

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
  std::function<void()> on_step;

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

TEST(WaitWithPythonTest, LockIsReleasedOnlyAroundSteps) {
  ExpectInChild([] {
    auto api = std::make_shared<FakeApi>();
    bool released_in_steps = true;
    bool held_in_predicate = true;
    api->on_step = [&] { released_in_steps &= PyGILState_Check() == 0; };
    RunUntil(api, [&] {
      held_in_predicate &= PyGILState_Check() == 1;
      return api->steps == 2;
    });
    auto command = std::make_shared<FakeCommand>();
    api->answer_after = 5;
    SendCommandAndWait(api, command);
    return released_in_steps && held_in_predicate && PyGILState_Check() == 1;
  });
}

TEST(WaitWithPythonTest, CtrlCBecomesKeyboardInterrupt) {
  ExpectInChild([] {
    auto interrupted = [](const std::function<void(std::shared_ptr<FakeApi>)>& wait) {
      auto api = std::make_shared<FakeApi>();
      api->answer_after = 1000000;
      api->on_step = [&] {
        if (api->steps == 3) PyErr_SetInterrupt();
      };
      try {
        wait(api);
      } catch (pybind11::error_already_set& e) {
        return e.matches(PyExc_KeyboardInterrupt) && api->steps == 3;
      }
      return false;
    };
    return interrupted([](auto api) { RunUntil(api, [] { return false; }); }) &&
           interrupted([](auto api) { SendCommandAndWait(api, std::make_shared<FakeCommand>()); });
  });
}

}  // namespace
}  // namespace lumora2
