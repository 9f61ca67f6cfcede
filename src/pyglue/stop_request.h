#pragma once

// A stop request is a Python exception that is no error: KeyboardInterrupt,
// SystemExit and every other BaseException outside Exception, as a signal
// handler raises them to end the script (Ctrl+C, a SIGTERM handler calling
// sys.exit(0)). A call that meets one lets it leave unchanged: it is no
// failure, so nothing is closed for it and no text is made of it.

#include <pybind11/pybind11.h>

namespace lumora2 {

inline bool IsStopRequest(const pybind11::error_already_set& e) {
  return !e.matches(PyExc_Exception);
}

// Keeps a stop request met where nothing may leave (a notice printed inside
// a library step), for the thread that met it (the main thread, where signal
// handlers run): its next wait raises it as it looks for signals
// (CheckPythonSignals), or Python at its next check on the main thread,
// whichever comes first; a second one met meanwhile adds nothing. Python lock
// held.
void HoldStopRequest(const pybind11::error_already_set& e);

// Sets the held stop request as the Python error and forgets it; false when
// none is held for this thread. Python lock held.
bool RestoreHeldStopRequest();

}  // namespace lumora2
