// The extension module: its contents in their fixed order, and the import
// entry, which checks the interpreter, creates the module object and fills it,
// turning any failure into ImportError.
#include "module/module.h"

#include <Python.h>
#include <pybind11/pybind11.h>

#include <exception>

#include "api/serial_frames.h"
#include "module/call_errors.h"
#include "module/version_check.h"
#include "pyglue/exit_gate.h"
#include "pyglue/stop_request.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

constexpr const char* kModuleDoc =
    "\n"
    "        .. currentmodule:: lumora2\n"
    "        .. autosummary::\n"
    "           :toctree: _generate\n"
    "           LumApi\n"
    "           LumAuth\n"
    "           LumAccount\n"
    "           LumPaper\n"
    "           LumPaperStock\n"
    "           LumSim\n"
    "           LumCtp\n"
    "           TargetPosTask\n"
    "           LumMarketMaker\n"
    "    ";

// The module's contents in their fixed order. A class is named in signatures
// and defaults only once it is registered.
void DefineModule(py::module_& m) {
  m.attr("__doc__") = kModuleDoc;
  // Its constructor takes the API untyped, so it can come first.
  RegisterMarketMaker(m);
  RegisterBacktest(m);
  RegisterQuote(m);
  RegisterTradingStatus(m);
  RegisterFuturesData(m);
  RegisterSecuritiesData(m);
  // Before LumApi: its default account is a LumSim made here.
  RegisterAccountClasses(m);
  RegisterTargetPosTask(m);
  // Last: its signatures name the classes above.
  RegisterLumApi(m);
  m.attr("__version__") = LUMORA2_VERSION;
  ShortenRefusedCalls(m);
  RegisterExitGate(m);
}

// What the module imports, done before anything is registered: a class once
// registered stays so for the process, so a failure or a Ctrl+C here must
// leave nothing behind for the next `import lumora2`. The registrations then
// import nothing. pandas and numpy come before the exit gate, so what they
// register at exit runs after it.
void ImportDependencies() {
  PrepareSerialFrames();
  py::module_::import("atexit");  // the exit gate's
}

}  // namespace
}  // namespace lumora2

namespace {

PyModuleDef g_module_def{};

// pybind11 knows a class for as long as its type object lives, and refuses
// to register it again ("already registered"). A failed import (a Ctrl+C met
// as pybind11 shows a default argument, which looks for signals) drops the
// module it was filling (`made`, which pybind11 handed out with one reference
// more, the one a successful initialiser returns); its classes, each held in
// a cycle by its own methods, go at a collection, which makes pybind11 forget
// them: the next `import lumora2` registers them anew. The error set stays.
// A collection frees what C++ objects hold (a default argument's object) only
// once their owner is gone: rounds run until one finds nothing.
void ForgetFailedRegistrations(PyObject* made) {
  Py_XDECREF(made);
  const int was_enabled = PyGC_Enable();
  constexpr int kMostRounds = 16;
  for (int round = 0; round < kMostRounds && PyGC_Collect() > 0; ++round) {
  }
  if (!was_enabled) PyGC_Disable();
  lumora2::ForgetPositionalNames();
}

// Raise ImportError("initialization failed") chained to the Python error held by `e`.
void RaiseChainedImportError(py::error_already_set& e) {
  e.restore();
  PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
  PyErr_Fetch(&type, &value, &trace);
  PyErr_NormalizeException(&type, &value, &trace);
  if (trace != nullptr && value != nullptr) PyException_SetTraceback(value, trace);
  PyErr_SetString(PyExc_ImportError, "initialization failed");
  PyObject *itype = nullptr, *ivalue = nullptr, *itrace = nullptr;
  PyErr_Fetch(&itype, &ivalue, &itrace);
  PyErr_NormalizeException(&itype, &ivalue, &itrace);
  if (value != nullptr) {
    Py_INCREF(value);
    PyException_SetCause(ivalue, value);    // steals the new reference
    PyException_SetContext(ivalue, value);  // steals the original reference
  }
  Py_XDECREF(type);
  Py_XDECREF(trace);
  PyErr_Restore(itype, ivalue, itrace);
}

}  // namespace

extern "C" PYBIND11_EXPORT PyObject* PyInit_lumora2() {
  if (auto refusal = lumora2::CheckInterpreterVersion(LUMORA2_PYTHON_VERSION, Py_GetVersion())) {
    PyErr_SetString(PyExc_ImportError, refusal->c_str());
    return nullptr;
  }
  // No C++ exception may leave: it would abort the process.
  PyObject* made = nullptr;
  try {
    lumora2::ImportDependencies();
    // Runs Python's audit hooks as it makes pybind11's own types.
    py::detail::get_internals();
    auto m = py::module_::create_extension_module("lumora2", nullptr, &g_module_def);
    made = m.ptr();
    lumora2::DefineModule(m);
    return m.release().ptr();
  } catch (py::error_already_set& e) {
    // Ctrl+C (or sys.exit) during the import stays itself: an uncaught one ends the script
    // by the signal.
    if (lumora2::IsStopRequest(e)) {
      e.restore();
    } else {
      RaiseChainedImportError(e);
    }
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_ImportError, e.what());
  } catch (...) {
    PyErr_SetString(PyExc_ImportError, "initialization failed");
  }
  ForgetFailedRegistrations(made);
  return nullptr;
}
