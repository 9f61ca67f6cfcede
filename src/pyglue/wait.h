#pragma once

// How the module waits for the trading library, which does nothing on its
// own: every step runs on the calling thread. There are four waits; the two
// shared ones are here:
//
//   RunUntil(api, predicate)          runs steps until predicate() holds; after
//                                     the wait limit (60 s) throws the time-out
//                                     (RunUntilDeadline: at a given instant).
//   SendCommandAndWait(api, command)  sends one command and runs steps until it
//                                     is answered (status 2); the caller reads
//                                     the result code and message.
//
// The other two belong to the API object: wait_update (LumPythonApi::WaitUpdate)
// and a new serial's first data (LumPythonApi::WaitForFirstData), awaited within
// the same limit as RunUntil.
//
// Which state changes under which lock: a library step puts records, files
// them in the views (the maps a script holds), rotates the snapshots the data
// objects read and moves the serial windows. Python objects reach all of that,
// and a helper thread walking a map it holds makes no API call, so only the
// Python lock keeps it out: every step runs with the Python lock held, in all
// four waits. What the library does that nobody in Python can see, waiting for
// the next data (WaitForData), runs with it released, so other Python threads
// run meanwhile. The object's turn (pyglue/step_lock.h) keeps a second thread
// from starting a step of its own while one waits.
//
// All four waits notice Ctrl+C between steps: the pending KeyboardInterrupt,
// or whatever stop request a signal handler raises (pyglue/stop_request.h),
// leaves as pybind11::error_already_set (SendCommandAndWait's once its command
// is answered). Without an initialised interpreter,
// or on a thread that does not hold the lock (C++ tests), they touch nothing
// of Python.
//
// Templates over the API type so that code below the API layer (accounts) can
// use them without linking it, and tests can drive them with a fake library.

#include <Python.h>
#include <pybind11/pybind11.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "base/error.h"
#include "corvlib/user_command.h"
#include "pyglue/exit_gate.h"
#include "pyglue/stop_request.h"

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

// Runs work() with the Python lock released when this thread holds it, and
// takes the lock back after, also when work() throws. Once Python finalizes,
// taking the lock back ends every thread but the finalizing one (a forced
// unwind, abi::__forced_unwind). So the lock is taken back here, never in a
// destructor: the unwind must meet no noexcept frame on its way out (that
// would abort the process), and the frames it passes give back what they hold
// (a turn) while the thread ends as Python means it to.
// At exit a thread parks before taking the lock back (pyglue/exit_gate.h).
template <class Work>
void WithoutPythonLock(Work&& work) {
  PyThreadState* state = HoldsPythonLock() ? PyEval_SaveThread() : nullptr;
  if (state != nullptr) ReleasedPythonLock();
  const auto take_back = [state] {
    if (state == nullptr) return;
    TakingPythonLock();
    PyEval_RestoreThread(state);
  };
  try {
    work();
  } catch (...) {
    take_back();
    throw;
  }
  take_back();
}

// Runs Python's signal handlers when this thread holds the lock; a Ctrl+C
// pressed meanwhile leaves as the pending KeyboardInterrupt, and so does a
// stop request held since (HoldStopRequest).
inline void CheckPythonSignals() {
  if (HoldsPythonLock() && (RestoreHeldStopRequest() || PyErr_CheckSignals() != 0)) {
    throw pybind11::error_already_set();
  }
}

// The library waits for data with the Python lock released; the step itself
// runs with it held (see the top of this file).
template <class Api>
void StepWithPythonLock(Api& api) {
  WithoutPythonLock([&] { api.WaitForData(0); });
  api.RunOnce();
  CheckPythonSignals();
}

// Runs steps until predicate() holds; throws the time-out once `deadline`
// has passed (a wait that began before the call shares its limit).
template <class Api>
void RunUntilDeadline(std::shared_ptr<Api> api, std::function<bool()> predicate,
                      std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // Tested first: a condition that already holds costs no step.
    if (predicate()) return;
    if (std::chrono::steady_clock::now() > deadline) throw Error(kWaitTimeoutMessage);
    StepWithPythonLock(*api);
  }
}

template <class Api>
void RunUntil(std::shared_ptr<Api> api, std::function<bool()> predicate) {
  RunUntilDeadline(std::move(api), std::move(predicate),
                   std::chrono::steady_clock::now() + RunUntilLimit());
}

// No time limit: the library answers every command, also when stopped. A
// Ctrl+C meanwhile waits for the answer: what was sent is settled (an order
// placed is on record, its answer read) before the KeyboardInterrupt leaves,
// so the script never loses an order between the two.
template <class Api, class Command>
void SendCommandAndWait(std::shared_ptr<Api> api, std::shared_ptr<Command> command) {
  api->SendCommand(command);
  std::exception_ptr interrupted;
  while (command->status != corvlib::kCommandAnswered) {
    WithoutPythonLock([&] { api->WaitForData(0); });
    api->RunOnce();
    if (interrupted) continue;  // a second Ctrl+C stays pending for later
    try {
      CheckPythonSignals();
    } catch (const pybind11::error_already_set&) {
      interrupted = std::current_exception();
    }
  }
  if (interrupted) std::rethrow_exception(interrupted);
}

}  // namespace lumora2
