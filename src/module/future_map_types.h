#pragma once

// Include this header in every file that hands an Orders, Trades or Positions
// map to Python: the maps are bound classes (shared with the view that owns
// them), never converted into dicts by the STL casters.
#include <pybind11/pybind11.h>

#include "objects/future/node_maps.h"

PYBIND11_MAKE_OPAQUE(lumora2::OrderMap)
PYBIND11_MAKE_OPAQUE(lumora2::TradeMap)
PYBIND11_MAKE_OPAQUE(lumora2::PositionMap)
