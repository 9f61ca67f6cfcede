#pragma once

#include <limits>

namespace lumora2 {

// The value of a missing float field: the positive quiet NaN (sign bit clear),
// printed "nan". Never 0.0/0.0, which gives the negative NaN on x86-64.
inline constexpr double kMissingNumber = std::numeric_limits<double>::quiet_NaN();

}  // namespace lumora2
