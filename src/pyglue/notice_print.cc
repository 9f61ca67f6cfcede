/*
 * Prints a notice through Python's print. When print raises, the notice goes to the log instead,
 * and the code either holds a stop request or warns once per owner.
 */
#include "pyglue/notice_print.h"

#include <pybind11/pybind11.h>

#include "pyglue/global_log.h"
#include "pyglue/shown_value.h"
#include "pyglue/stop_request.h"

namespace py = pybind11;

namespace lumora2 {

void PrintNotice(const std::string& time_text, const std::string& message, bool* warned) {
  // Both print and the warning below need the Python lock.
  py::gil_scoped_acquire locked;
  try {
    py::print(time_text, "-", message);
    return;
  } catch (py::error_already_set& e) {
    const std::string error = ShownError(e);
    LogError("通知无法打印 (" + error + "): " + time_text + " - " + message);
    if (IsStopRequest(e)) {
      HoldStopRequest(e);  // raised by the next wait, outside any step
    } else if (!*warned) {
      *warned = true;
      const std::string text = "通知无法打印 (" + error + "), 此后无法打印的通知只写入调试日志.";
      // If warning filters turn this into an exception, it is cleared so the notice still never
      // fails its call.
      if (PyErr_WarnEx(PyExc_RuntimeWarning, text.c_str(), 1) != 0) PyErr_Clear();
    }
  }
}

}  // namespace lumora2
