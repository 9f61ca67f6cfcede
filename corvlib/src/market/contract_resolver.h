#pragma once

// The instrument whose market a symbol shows on a trading day: a main
// continuous symbol shows its main contract of that day, every other symbol
// itself.

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "catalogue/catalogue.h"

namespace corvlib::sim {

class ContractResolver {
 public:
  explicit ContractResolver(const Catalogue& catalogue) : catalogue_(catalogue) {}

  // nullptr for a main symbol whose product has no live contract that day.
  const InstrumentSpec* Resolve(const InstrumentSpec& spec, int64_t day);

 private:
  static constexpr size_t kMaxCachedDays = 512;  // the cache starts over beyond it

  const Catalogue& catalogue_;
  // Hash(main symbol's catalogue index, day) -> contract.
  std::unordered_map<uint64_t, const InstrumentSpec*> main_contracts_;
};

}  // namespace corvlib::sim
