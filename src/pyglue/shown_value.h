#pragma once

// A script's Python value as an error message shows it.

#include <pybind11/pybind11.h>

#include <string>

namespace lumora2 {

// repr(value), cut as ShownText cuts a text; "<type name>" when repr fails
// (an int past Python's digit limit, a repr that raises). Clears that error,
// but a stop request (a Ctrl+C met as repr looks for signals) leaves.
std::string ShownValue(pybind11::handle value);

// "<type name>: <str(error)>" of a Python error, without the traceback that
// pybind11's what() appends.
std::string ShownError(pybind11::error_already_set& error);

}  // namespace lumora2
