#pragma once

#include <pybind11/pybind11.h>

namespace lumora2 {

// Registers the classes Quote and TradingStatus with every member, in order.
void RegisterQuote(pybind11::module_& m);
void RegisterTradingStatus(pybind11::module_& m);

}  // namespace lumora2
