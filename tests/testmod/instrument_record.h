/*
 * Declares the function that adds the Instrument record class to the test module.
 */
#pragma once

#include <pybind11/pybind11.h>

namespace lumora2::testmod {

void DefineInstrumentRecord(pybind11::module_& m);

}  // namespace lumora2::testmod
