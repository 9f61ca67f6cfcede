#pragma once

#include <pybind11/pybind11.h>

namespace lumora2 {

// The Python exception BacktestFinished (with its translator, tried first) and
// the class LumBacktest.
void BindLumBacktest(pybind11::module_& m);

}  // namespace lumora2
