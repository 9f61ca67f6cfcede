/*
 * Non-continuous specs resolve to themselves. Continuous ones are looked up in the catalogue at
 * the day's start and cached by a hash of catalogue index and day, nullptr results included.
 */
#include "contract_resolver.h"

#include "corvlib/time.h"
#include "random.h"

namespace corvlib::sim {

const InstrumentSpec* ContractResolver::Resolve(const InstrumentSpec& spec, int64_t day) {
  if (spec.ins_class != kInsCont) return &spec;
  const uint64_t key = Hash(static_cast<uint64_t>(spec.index), static_cast<uint64_t>(day));
  auto it = main_contracts_.find(key);
  if (it != main_contracts_.end()) return it->second;
  // The whole cache is dropped once it reaches kMaxCachedDays entries.
  if (main_contracts_.size() >= kMaxCachedDays) main_contracts_.clear();
  const InstrumentSpec* main_contract = catalogue_.MainContract(spec, civil::InstantOf(day, 0));
  main_contracts_.emplace(key, main_contract);
  return main_contract;
}

}  // namespace corvlib::sim
