#pragma once

#include <pybind11/pybind11.h>

namespace lumora2 {

// The class LumApi with its constructor and methods; registered last, after
// every class its defaults and signatures name.
void BindLumApi(pybind11::module_& m);

}  // namespace lumora2
