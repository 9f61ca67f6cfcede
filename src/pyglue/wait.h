#pragma once

// How the module waits for the trading library, which does nothing on its
// own: every step runs on the calling thread. There are four waits; the two
// shared ones are here:
//
//   RunUntil(api, predicate)          runs steps until predicate() holds; after
//                                     the wait limit (60 s) throws the time-out.
//   SendCommandAndWait(api, command)  sends one command and runs steps until it
//                                     is answered (status 2); the caller reads
//                                     the result code and message.
//
// The other two belong to the API object: wait_update (LumPythonApi::WaitUpdate)
// waits for data with the lock released and then runs one step with it held,
// so data objects change only under the lock; a new serial's first data
// (LumPythonApi::WaitForFirstData) is awaited with the lock held, within the
// same limit as RunUntil.
//
// Both waits here release the Python lock around each library step, so other
// Python threads run meanwhile, and all four notice Ctrl+C between steps: the pending
// KeyboardInterrupt leaves as pybind11::error_already_set. Without an
// initialised interpreter, or on a thread that does not hold the lock (C++
// tests), they touch nothing of Python.
//
// Templates over the API type so that code below the API layer (accounts) can
// use them without linking it, and tests can drive them with a fake library.

#include <Python.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/error.h"
#include "corvlib/user_command.h"

namespace lumora2 {

inline constexpr const char* kWaitTimeoutMessage = "接收数据超时，请检查客户端及网络是否正常.";

namespace wait_detail {
inline std::atomic<int64_t> run_until_limit_ns{60'000'000'000};
}  // namespace wait_detail

// The time limit of RunUntil: 60 seconds unless a test shortened it.
inline std::chrono::nanoseconds RunUntilLimit() {
  return std::chrono::nanoseconds(wait_detail::run_until_limit_ns.load());
}

// Sets the RunUntil limit for its own lifetime (tests only).
class ScopedRunUntilLimit {
 public:
  explicit ScopedRunUntilLimit(std::chrono::nanoseconds limit)
      : saved_(wait_detail::run_until_limit_ns.exchange(limit.count())) {}
  ~ScopedRunUntilLimit() { wait_detail::run_until_limit_ns = saved_; }
  ScopedRunUntilLimit(const ScopedRunUntilLimit&) = delete;
  ScopedRunUntilLimit& operator=(const ScopedRunUntilLimit&) = delete;

 private:
  int64_t saved_;
};

// True when the interpreter runs and this thread holds its lock.
inline bool HoldsPythonLock() { return Py_IsInitialized() && PyGILState_Check(); }

// Releases the Python lock for its lifetime when this thread holds it.
class PythonLockRelease {
 public:
  PythonLockRelease() {
    if (HoldsPythonLock()) state_ = PyEval_SaveThread();
  }
  ~PythonLockRelease() {
    if (state_ != nullptr) PyEval_RestoreThread(state_);
  }
  PythonLockRelease(const PythonLockRelease&) = delete;
  PythonLockRelease& operator=(const PythonLockRelease&) = delete;

 private:
  PyThreadState* state_ = nullptr;
};

// Runs Python's signal handlers when this thread holds the lock; a Ctrl+C
// pressed meanwhile leaves as the pending KeyboardInterrupt.
inline void CheckPythonSignals() {
  if (HoldsPythonLock() && PyErr_CheckSignals() != 0) throw pybind11::error_already_set();
}

template <class Api>
void RunUntil(std::shared_ptr<Api> api, std::function<bool()> predicate) {
  const auto start = std::chrono::steady_clock::now();
  const auto limit = RunUntilLimit();
  for (;;) {
    // Tested first: a condition that already holds costs no step.
    if (predicate()) return;
    if (std::chrono::steady_clock::now() - start > limit) throw Error(kWaitTimeoutMessage);
    {
      PythonLockRelease unlocked;
      api->RunOnce();
    }
    CheckPythonSignals();
  }
}

template <class Api, class Command>
void SendCommandAndWait(std::shared_ptr<Api> api, std::shared_ptr<Command> command) {
  {
    PythonLockRelease unlocked;
    api->SendCommand(command);
  }
  // No time limit: the library answers every command, also when stopped.
  while (command->status != corvlib::kCommandAnswered) {
    {
      PythonLockRelease unlocked;
      api->RunOnce();
    }
    CheckPythonSignals();
  }
}

}  // namespace lumora2
