#pragma once

#include <pybind11/pybind11.h>

namespace lumora2 {

// LumAuth, LumUser and the six account kinds, in this order (each kind names
// LumUser as its base, so LumUser comes first).
void RegisterAccountClasses(pybind11::module_& m);

}  // namespace lumora2
