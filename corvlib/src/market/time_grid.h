#pragma once

// Instants on a grid of fixed steps (the tick interval, a bar period).

#include <cstdint>

#include "corvlib/time.h"

namespace corvlib::sim {

// The grid point at or before `t`.
inline int64_t FloorToStep(int64_t t, int64_t step) { return FloorDiv(t, step) * step; }
// The grid point at or after `t`.
inline int64_t CeilToStep(int64_t t, int64_t step) { return -FloorDiv(-t, step) * step; }

}  // namespace corvlib::sim
