#pragma once

#include <pybind11/pybind11.h>

namespace lumora2 {

// Registers every class of the module in its fixed order; see module_body.cc.
void DefineModuleBody(pybind11::module_& m);

}  // namespace lumora2
