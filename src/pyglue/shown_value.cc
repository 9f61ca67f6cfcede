/*
 * Turns a script's Python values and errors into message text, using the type name when repr or
 * str fails.
 */
#include "pyglue/shown_value.h"

#include "base/symbol_texts.h"
#include "pyglue/stop_request.h"

namespace py = pybind11;

namespace lumora2 {

std::string ShownValue(py::handle value) {
  try {
    return ShownText(py::repr(value).cast<std::string>());
  } catch (const py::error_already_set& e) {
    // Rethrown so that a Ctrl+C met inside repr is not swallowed.
    if (IsStopRequest(e)) throw;
    return "<" + std::string(Py_TYPE(value.ptr())->tp_name) + ">";
  } catch (const py::cast_error&) {  // a repr that is no valid text
    return "<" + std::string(Py_TYPE(value.ptr())->tp_name) + ">";
  }
}

std::string ShownError(py::error_already_set& error) {
  const std::string type = py::str(error.type().attr("__name__"));
  std::string text;
  try {
    text = py::str(error.value()).cast<std::string>();
  } catch (const py::error_already_set&) {
  } catch (const py::cast_error&) {
  }
  // An empty or failing str(error) leaves only the type name, so ValueError() gives "ValueError".
  return text.empty() ? type : type + ": " + text;
}

}  // namespace lumora2
