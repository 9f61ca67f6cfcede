#pragma once

// The random key of each instrument: every draw about an instrument (its
// minute volumes, open interest, contract factor, order book) hashes this key
// with its own coordinates. It follows from the seed, the symbol and the
// delivery year, so a CZCE code reused ten years apart draws anew.

#include <cstdint>
#include <unordered_map>

#include "catalogue/catalogue.h"

namespace corvlib::sim {

class InstrumentKeys {
 public:
  explicit InstrumentKeys(uint64_t seed) : seed_(seed) {}

  uint64_t KeyOf(const InstrumentSpec& spec);

 private:
  uint64_t seed_;
  std::unordered_map<int32_t, uint64_t> key_by_index_;  // catalogue index -> key
};

}  // namespace corvlib::sim
