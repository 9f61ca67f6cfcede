#pragma once

// The products the catalogue is built from.

#include <string>
#include <vector>

#include "catalogue/catalogue.h"

namespace corvlib {

std::vector<ProductSpec> BuiltInProducts();

// How an exchange writes option codes.
enum class OptionStyle {
  kShfe,  // cu2201C70000
  kDce,   // m2201-C-3000
  kCzce,  // SR201C5800
  kEtf,   // SSE.10000001, code text 510050C2201M03000
};

// Options written on one product (futures: each contract; a fund: itself).
struct OptionSeriesSpec {
  const char* exchange_id;
  const char* product_id;  // underlying product or fund code
  const char* name;        // short name used in option names
  double strike_step;
  double price_tick;
  int price_decs;
  OptionStyle style;
  int exercise_type;
};

std::vector<OptionSeriesSpec> BuiltInOptionSeries();

// Strikes per side of the central strike.
inline constexpr int kStrikesPerSide = 5;

}  // namespace corvlib
