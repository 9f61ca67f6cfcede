#pragma once

// A call whose arguments fit no signature (a wrong count, an unknown
// keyword, a type no overload takes) gets a short TypeError naming the
// method, what was given and its signatures, instead of pybind11's dump.

#include <pybind11/pybind11.h>

namespace lumora2 {

// For every function of the module's classes (methods, constructors,
// property getters): run once, after the classes are registered. A method or
// property of an object whose constructor never ran raises a TypeError
// naming its class.
void ShortenRefusedCalls(pybind11::module_& m);

}  // namespace lumora2
