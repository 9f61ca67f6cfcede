#pragma once

#include <pybind11/pybind11.h>

namespace lumora2::testmod {

// Plain record classes of the futures records and node maps built from pairs.
void DefineFutureRecords(pybind11::module_& m);

}  // namespace lumora2::testmod
