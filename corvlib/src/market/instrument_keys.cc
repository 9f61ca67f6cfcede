/*
 * Derives an instrument's key once from seed, symbol and delivery year, then returns the cached
 * value by catalogue index.
 */
#include "instrument_keys.h"

#include "random.h"

namespace corvlib::sim {

uint64_t InstrumentKeys::KeyOf(const InstrumentSpec& spec) {
  auto it = key_by_index_.find(spec.index);
  if (it != key_by_index_.end()) return it->second;
  const uint64_t key =
      Hash(seed_, HashText(spec.symbol), static_cast<uint64_t>(spec.delivery_year));
  key_by_index_.emplace(spec.index, key);
  return key;
}

}  // namespace corvlib::sim
