#pragma once

#include <pybind11/pybind11.h>

namespace lumora2 {

// Registers the class Account with every member.
void RegisterAccount(pybind11::module_& m);
// Registers the class Position with every member, then the map class Positions.
void RegisterPosition(pybind11::module_& m);

}  // namespace lumora2
