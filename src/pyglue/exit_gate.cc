#include "pyglue/exit_gate.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace py = pybind11;

namespace lumora2 {
namespace {

struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int busy = 0;  // threads inside a call that hold the Python lock or want it back
  std::atomic<bool> closing{false};
  std::thread::id closer;  // the thread that finalizes, never parked
};

// Never destroyed: other threads may still use it while the process's static
// destructors run.
Gate& TheGate() {
  static Gate* gate = new Gate;
  return *gate;
}

thread_local int t_call_depth = 0;

[[noreturn]] void ParkForever() {
  for (;;) pause();
}

bool ParksHere(const Gate& gate) {
  return gate.closing && gate.closer != std::this_thread::get_id();
}

void WaitForCalls() {
  Gate& gate = TheGate();
  {
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.closing = true;
    gate.closer = std::this_thread::get_id();
  }
  const int own = t_call_depth > 0 ? 1 : 0;
  PyThreadState* state = PyEval_SaveThread();
  {
    std::unique_lock<std::mutex> lock(gate.mutex);
    gate.changed.wait_for(lock, kExitWaitLimit, [&] { return gate.busy <= own; });
  }
  PyEval_RestoreThread(state);
}

}  // namespace

ModuleCall::ModuleCall() {
  Gate& gate = TheGate();
  std::unique_lock<std::mutex> lock(gate.mutex);
  if (ParksHere(gate)) {
    lock.unlock();
    PyEval_SaveThread();
    ParkForever();
  }
  if (t_call_depth++ == 0) ++gate.busy;
}

ModuleCall::~ModuleCall() {
  Gate& gate = TheGate();
  std::lock_guard<std::mutex> lock(gate.mutex);
  if (--t_call_depth == 0) {
    --gate.busy;
    gate.changed.notify_all();
  }
}

void ReleasedPythonLock() {
  if (t_call_depth == 0) return;
  Gate& gate = TheGate();
  std::lock_guard<std::mutex> lock(gate.mutex);
  --gate.busy;
  gate.changed.notify_all();
}

void TakingPythonLock() {
  Gate& gate = TheGate();
  std::unique_lock<std::mutex> lock(gate.mutex);
  if (ParksHere(gate)) {
    lock.unlock();
    ParkForever();
  }
  if (t_call_depth > 0) ++gate.busy;
}

bool ExitBegun() { return TheGate().closing; }

void RegisterExitGate(py::module_& m) {
  py::module_::import("atexit").attr("register")(
      py::cpp_function(&WaitForCalls, py::name("_wait_for_calls_at_exit")));
}

}  // namespace lumora2
