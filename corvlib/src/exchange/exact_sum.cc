#include "exchange/exact_sum.h"

#include <cmath>
#include <limits>
#include <utility>

namespace corvlib::exchange {

void ExactSum::Count(double x, int sign) {
  if (std::isnan(x)) {
    nan_ += sign;
  } else if (std::isinf(x)) {
    (x > 0 ? plus_infinity_ : minus_infinity_) += sign;
  } else {
    Grow(sign > 0 ? x : -x);
  }
}

// Each step splits x + y into its rounded sum and the error of that rounding,
// both doubles: nothing is lost (Shewchuk's exact addition, as Python's
// math.fsum keeps it).
void ExactSum::Grow(double x) {
  size_t kept = 0;
  for (double y : partials_) {
    if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
    const double hi = x + y;
    const double lo = y - (hi - x);
    if (lo != 0) partials_[kept++] = lo;
    x = hi;
  }
  partials_.resize(kept);
  partials_.push_back(x);
}

double ExactSum::Rounded() const {
  if (nan_ > 0 || (plus_infinity_ > 0 && minus_infinity_ > 0)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (plus_infinity_ > 0) return std::numeric_limits<double>::infinity();
  if (minus_infinity_ > 0) return -std::numeric_limits<double>::infinity();
  // From the largest partial down, until a sum rounds; then half-way cases
  // go the way the partials below decide.
  size_t n = partials_.size();
  if (n == 0) return 0;
  double hi = partials_[--n];
  double lo = 0;
  while (n > 0) {
    const double x = hi;
    const double y = partials_[--n];
    hi = x + y;
    lo = y - (hi - x);
    if (lo != 0) break;
  }
  if (n > 0 && ((lo < 0 && partials_[n - 1] < 0) || (lo > 0 && partials_[n - 1] > 0))) {
    const double y = lo * 2;
    const double x = hi + y;
    if (y == x - hi) hi = x;
  }
  return hi;
}

}  // namespace corvlib::exchange
