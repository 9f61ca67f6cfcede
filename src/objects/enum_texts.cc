/*
 * Turns each record enumeration code into its text by a linear search of that enumeration's table
 * in enum_texts.h. A code the table lacks gives a fallback that names the enumeration, such as
 * "Unknown DIRECTION_TYPE" for a direction.
 */
#include "objects/enum_texts.h"

namespace lumora2 {

std::string DirectionToString(int32_t value) {
  return TextOfCode(enum_texts::kDirection, value, "Unknown DIRECTION_TYPE");
}

std::string OffsetToString(int32_t value) {
  return TextOfCode(enum_texts::kOffset, value, "Unknown OFFSET_TYPE");
}

std::string PriceTypeToString(int32_t value) {
  return TextOfCode(enum_texts::kPriceType, value, "Unknown PRICE_TYPE");
}

std::string VolumeConditionToString(int32_t value) {
  return TextOfCode(enum_texts::kVolumeCondition, value, "Unknown ORDERVOLUMECONDITION_TYPE");
}

std::string TimeConditionToString(int32_t value) {
  return TextOfCode(enum_texts::kTimeCondition, value, "Unknown ORDERTIMECONDITION_TYPE");
}

std::string ProductClassToString(int32_t value) {
  return TextOfCode(enum_texts::kProductClass, value, "Unknown ProductClass_Type");
}

}  // namespace lumora2
