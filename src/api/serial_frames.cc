// get_kline_serial and get_tick_serial: pandas DataFrames that view a serial's
// buffer without copying, so every step changes them in place.
#include "api/serial_frames.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>

#include "api/lum_python_api.h"
#include "api/serial_wrappers.h"
#include "pyglue/exit_gate.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

// A DataFrame whose sliced Series (a column, a row, ...) carry the frame's
// "_key" and "_df_type", which the change test reads; the class name stays
// "DataFrame" and the Series are plain pandas Series, for the test too.
// Frames pandas derives from it (tail(), copy(), ...) are plain DataFrames.
//
// A column or a row read by position or name comes from pandas'
// _constructor_sliced_from_mgr: replaced here by the plain frame's own steps
// plus three dict stores, so such reads cost what they cost on a plain frame
// (pandas' version calls _constructor_sliced on the new Series for any
// subclass). The other Series made through _constructor_sliced (sums,
// means, ...) get the two attributes there.
constexpr const char* kFrameClassSource = R"(
import pandas

_series_from_mgr = pandas.Series._from_mgr
_Series = pandas.Series


class DataFrame(pandas.DataFrame):
    _metadata = ["_key", "_df_type"]

    def _constructor_sliced_from_mgr(self, mgr, axes):
        series = _series_from_mgr(mgr, axes)
        attributes = series.__dict__
        attributes["_name"] = None  # pandas sets the real name afterwards
        attributes["_key"] = self._key
        attributes["_df_type"] = self._df_type
        return series

    @property
    def _constructor_sliced(self):
        key = self.__dict__.get("_key")
        kind = self.__dict__.get("_df_type")

        def sliced(*args, **kwargs):
            series = _Series(*args, **kwargs)
            object.__setattr__(series, "_key", key)
            object.__setattr__(series, "_df_type", kind)
            return series

        return sliced
)";

// Made once per process; a failed pandas import is raised and tried again
// by the next call. Under the Python lock alone: pybind11's once-guard takes
// the lock back in a destructor, which a thread ended at exit cannot survive.
// Two threads may both make it (exec runs Python, which lets others in): the
// first stored stays. Never freed: it may outlive the interpreter.
// Run by builtins.exec, not PyRun (py::exec): PyRun forgets that the main
// thread ended on an uncaught Ctrl+C, and the process would exit with 1.
py::object SerialFrameClass() {
  static PyObject* stored = nullptr;
  if (stored == nullptr) {
    py::dict scope;
    scope["__name__"] = "lumora2";
    py::module_::import("builtins").attr("exec")(py::str(kFrameClassSource), scope);
    if (stored == nullptr) stored = py::object(scope["DataFrame"]).release().ptr();
  }
  return py::reinterpret_borrow<py::object>(stored);
}

py::object MakeDataFrame(const char* kind, const std::string& key, std::int32_t rows,
                         std::size_t columns, double* buffer, const py::object& column_list,
                         py::handle self) {
  py::object frame_class = SerialFrameClass();
  const auto width = static_cast<py::ssize_t>(columns);
  // Owned by the LumApi object, which owns the buffer: no copy.
  py::array array(
      py::dtype::of<double>(), {static_cast<py::ssize_t>(rows), width},
      {width * static_cast<py::ssize_t>(sizeof(double)), static_cast<py::ssize_t>(sizeof(double))},
      buffer, self);
  py::dict options;
  options["columns"] = column_list;
  options["copy"] = false;
  // The constructor and pandas' attribute setter are Python code: through
  // CallPython, where a thread that Python ends at exit parks.
  py::object frame = CallPython(frame_class, py::make_tuple(array), options);
  const py::handle set_attribute = PyDict_GetItemString(PyEval_GetBuiltins(), "setattr");
  CallPython(set_attribute, py::make_tuple(frame, "_key", key));
  CallPython(set_attribute, py::make_tuple(frame, "_df_type", kind));
  return frame;
}

// pandas or numpy not installed: the module loads without them.
bool NotInstalled(py::error_already_set& e) {
  if (!e.matches(PyExc_ModuleNotFoundError)) return false;
  const py::object name = py::getattr(e.value(), "name", py::none());
  return py::isinstance<py::str>(name) &&
         (name.cast<std::string>() == "pandas" || name.cast<std::string>() == "numpy");
}

}  // namespace

void PrepareSerialFrames() {
  try {
    // numpy first: pandas reports a missing numpy as an ImportError of its own.
    py::module_::import("numpy");
    SerialFrameClass();
    // pybind11 looks numpy's C interface up at the first array.
    py::dtype::of<double>();
  } catch (py::error_already_set& e) {
    if (!NotInstalled(e)) throw;
  }
}

py::object LumPythonApi::GetKlineSerial(py::object self, const std::string& symbol,
                                        std::int32_t duration_seconds, std::int32_t data_length) {
  LumPythonApi& api = CastToLumPythonApi(self);
  auto wrapper = api.SubscribeKline(symbol, duration_seconds, data_length);
  return MakeDataFrame("kline", symbol + std::to_string(duration_seconds), wrapper->data_length(),
                       KlineLayout::kColumns, wrapper->window().data(), wrapper->columns(), self);
}

py::object LumPythonApi::GetTickSerial(py::object self, const std::string& symbol,
                                       std::int32_t data_length) {
  LumPythonApi& api = CastToLumPythonApi(self);
  auto wrapper = api.SubscribeTick(symbol, data_length);
  return MakeDataFrame("tick", symbol, wrapper->data_length(), TickLayout::kColumns,
                       wrapper->window().data(), wrapper->columns(), self);
}

}  // namespace lumora2
