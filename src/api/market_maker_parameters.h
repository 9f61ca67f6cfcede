#pragma once

// The keyword arguments of LumMarketMaker.set_market_maker: each key read and
// checked before any is written, so a refused call changes nothing.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "corvlib/market_maker_strategy.h"

namespace lumora2 {

// Quoting periods as (start, end) times of day, HHMMSS numbers.
using TimeRange = std::vector<std::pair<std::int32_t, std::int32_t>>;

class MarketMakerParameters {
 public:
  static constexpr const char* kTimeRangeError = "做市时间段格式错误.";

  // Reads kwargs. Unknown keys, wrong types and missing required keys raise
  // TypeError, values out of range ValueError; each names the key and what
  // it must be. The required keys may be left out once they have been set
  // (`configured`).
  MarketMakerParameters(const pybind11::kwargs& kwargs, bool configured);

  // Writes the given keys, in the order of the key table.
  void ApplyTo(corvlib::extension::MarketMakerStrategy& strategy) const;

 private:
  using Value = std::variant<std::int32_t, bool, double, std::string, TimeRange>;
  std::vector<std::pair<const char*, Value>> values_;
};

}  // namespace lumora2
