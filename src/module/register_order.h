#pragma once

#include <pybind11/pybind11.h>

namespace lumora2 {

// Registers the class Order with every member, then the map class Orders.
void RegisterOrder(pybind11::module_& m);
// Registers the class Trade with every member, then the map class Trades.
void RegisterTrade(pybind11::module_& m);

}  // namespace lumora2
