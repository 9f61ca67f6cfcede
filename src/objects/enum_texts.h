#pragma once

// Texts of the enumeration codes that records hold, as Python, the notices
// and the reports show them. A code outside a table gives its fallback text.

#include <cstdint>
#include <string>

namespace lumora2 {

std::string DirectionToString(int32_t value);
std::string OffsetToString(int32_t value);
std::string PriceTypeToString(int32_t value);
std::string VolumeConditionToString(int32_t value);
std::string TimeConditionToString(int32_t value);
// Single product class bits only; combined bits give the fallback.
std::string ProductClassToString(int32_t value);

}  // namespace lumora2
