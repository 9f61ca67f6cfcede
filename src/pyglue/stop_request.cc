#include "pyglue/stop_request.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

// Guarded by the Python lock. Never freed: Python may finalize before the
// program's statics go.
struct Held {
  py::object type, value, trace;
  unsigned long thread = 0;  // where it was met: it is raised there only
};
Held& held() {
  static Held* const held = new Held;
  return *held;
}

// Python runs it at its next check on the main thread: a failure it returns
// is raised there, as a signal handler's would be.
int RaiseHeld(void*) { return RestoreHeldStopRequest() ? -1 : 0; }

}  // namespace

void HoldStopRequest(const py::error_already_set& e) {
  if (held().value) return;
  held() = {e.type(), e.value(), e.trace(), PyThread_get_thread_ident()};
  // When Python's queue is full, the next wait still raises it.
  Py_AddPendingCall(&RaiseHeld, nullptr);
}

bool RestoreHeldStopRequest() {
  if (!held().value || held().thread != PyThread_get_thread_ident()) return false;
  Held taken = std::move(held());
  held() = {};
  PyErr_Restore(taken.type.release().ptr(), taken.value.release().ptr(),
                taken.trace.release().ptr());
  return true;
}

}  // namespace lumora2
