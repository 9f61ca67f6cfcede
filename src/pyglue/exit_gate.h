#pragma once

// Python ends its daemon threads at exit by unwinding them (pthread_exit) as
// they next take the Python lock. The module's frames on the way would then
// drop Python references without that lock while the main thread finalizes,
// and pybind11's guards would take it back in a destructor: a crash or an
// abort in a few runs of a hundred. So no thread is left inside a module call
// when finalizing starts. At exit, before that, the main thread waits a
// moment (at most kExitWaitLimit) for every call in progress to reach a point
// where it holds no Python lock, and a thread stays there for good (parked)
// instead of going on; a call that begins after that parks at once. Ctrl+C
// ends that wait at once and is spent there. The process then ends as
// Python ends it, with the script's own status.
// A call may run Python code of the script's (a frame's constructor, a price
// function) past that wait: Python then ends the thread inside it, and the
// unwinding would drop the call's references without the Python lock while
// the main thread finalizes (a crash). Such code runs through CallPython,
// where a thread Python ends parks instead.
//
//   ModuleCall call;         for the length of each call from Python
//   ReleasedPythonLock()     right after a call released the Python lock
//   TakingPythonLock()       right before it takes it back: parks at exit
//   CallPython(f, args)      calls Python code from inside a call
//   RegisterExitGate(m)      once, when the module loads

#include <pybind11/pybind11.h>

#include <chrono>

namespace lumora2 {

inline constexpr std::chrono::seconds kExitWaitLimit{2};

class ModuleCall {
 public:
  ModuleCall();  // parks a thread other than the exiting one once the exit began
  ~ModuleCall();
  ModuleCall(const ModuleCall&) = delete;
  ModuleCall& operator=(const ModuleCall&) = delete;
};

void ReleasedPythonLock();
void TakingPythonLock();

// True from the exit on: a thread that would take the Python lock then parks.
bool ExitBegun();

// True on the thread that finalizes, once the exit began: the one thread
// left running. A turn held by a parked thread is never given back, so it
// goes on without waiting for one (pyglue/step_lock.h).
bool IsExitingThread();

// callable(*args, **kwargs): args a tuple, kwargs a dict or null; a Python
// error is raised as pybind11::error_already_set. A thread that Python ends
// in there (once finalizing began) parks for good instead of unwinding the
// frames outside, which hold references.
pybind11::object CallPython(pybind11::handle callable, pybind11::handle args,
                            pybind11::handle kwargs = pybind11::handle());

// Registers the wait above with Python's atexit.
void RegisterExitGate(pybind11::module_& m);

}  // namespace lumora2
