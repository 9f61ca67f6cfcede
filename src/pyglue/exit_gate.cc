#include "pyglue/exit_gate.h"

#include <cxxabi.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace py = pybind11;

namespace lumora2 {
namespace {

// Threads inside a call, and those of them that let go of the Python lock:
// the busy ones are the difference. `g_in_calls` changes only under the
// Python lock, so a call pays no locked instruction for it; `g_away` also
// changes without the lock. A thread about to take the lock back first says
// so, then looks whether the exit began; the exiting thread says so, then
// looks at the counts. Sequentially consistent, so one of the two always
// sees the other.
std::atomic<int> g_in_calls{0};
std::atomic<int> g_away{0};
std::atomic<bool> g_closing{false};
// The thread that finalizes is never parked.
__attribute__((tls_model("initial-exec"))) thread_local bool t_closer = false;
__attribute__((tls_model("initial-exec"))) thread_local int t_call_depth = 0;

bool ParksHere() { return g_closing.load() && !t_closer; }

[[noreturn]] void ParkForever() {
  for (;;) pause();
}

int Busy() { return g_in_calls.load() - g_away.load(); }

// How often the wait below looks for Ctrl+C.
constexpr std::chrono::milliseconds kSignalCheckEvery{50};

// Runs the signal handlers; true when one raised. Ctrl+C (or another stop a
// handler raises) is spent here: the script ends already, with its own
// status, and the press would otherwise be raised in the next exit handler,
// whoever's it is. A handler's error stays set, this callback's to raise.
bool SpendSignals() {
  if (PyErr_CheckSignals() == 0) return false;
  if (!PyErr_ExceptionMatches(PyExc_Exception)) PyErr_Clear();
  return true;
}

void WaitForCalls() {
  t_closer = true;
  g_closing.store(true);
  const int own = t_call_depth > 0 ? 1 : 0;
  const auto limit = std::chrono::steady_clock::now() + kExitWaitLimit;
  auto next_check = std::chrono::steady_clock::now() + kSignalCheckEvery;
  PyThreadState* state = PyEval_SaveThread();
  bool signalled = false;
  // A press ends the wait at once.
  while (!signalled && Busy() > own && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (std::chrono::steady_clock::now() < next_check) continue;
    next_check += kSignalCheckEvery;
    PyEval_RestoreThread(state);
    signalled = SpendSignals();
    state = PyEval_SaveThread();
  }
  PyEval_RestoreThread(state);
  // And one since the last look is spent too.
  if (!signalled) SpendSignals();
  if (PyErr_Occurred() != nullptr) throw py::error_already_set();
}

}  // namespace

ModuleCall::ModuleCall() {
  if (t_call_depth++ > 0) return;  // counted already: it parks where it lets go of the lock
  if (ParksHere()) {
    PyEval_SaveThread();
    ParkForever();
  }
  g_in_calls.store(g_in_calls.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

ModuleCall::~ModuleCall() {
  if (--t_call_depth > 0) return;
  g_in_calls.store(g_in_calls.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
}

void ReleasedPythonLock() {
  if (t_call_depth > 0) g_away.fetch_add(1);
}

void TakingPythonLock() {
  if (t_call_depth > 0) g_away.fetch_sub(1);
  if (ParksHere()) {
    if (t_call_depth > 0) g_away.fetch_add(1);
    ParkForever();
  }
}

bool ExitBegun() { return g_closing.load(); }

bool IsExitingThread() { return t_closer && g_closing.load(); }

py::object CallPython(py::handle callable, py::handle args, py::handle kwargs) {
  PyObject* result = nullptr;
  try {
    result = PyObject_Call(callable.ptr(), args.ptr(), kwargs.ptr());
  } catch (abi::__forced_unwind&) {
    // Python ends this thread at exit (it holds no Python lock now). The
    // unwind must go on if this block is left, so it never is.
    ParkForever();
  }
  if (result == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(result);
}

void RegisterExitGate(py::module_& m) {
  py::module_::import("atexit").attr("register")(
      py::cpp_function(&WaitForCalls, py::name("_wait_for_calls_at_exit")));
}

}  // namespace lumora2
