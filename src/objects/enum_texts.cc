#include "objects/enum_texts.h"

#include <initializer_list>
#include <utility>

namespace lumora2 {
namespace {

using Entry = std::pair<int32_t, const char*>;

std::string Lookup(int32_t value, std::initializer_list<Entry> table, const char* fallback) {
  for (const Entry& entry : table) {
    if (entry.first == value) return entry.second;
  }
  return fallback;
}

}  // namespace

std::string DirectionToString(int32_t value) {
  return Lookup(value, {{0, "BUY"}, {1, "SELL"}}, "Unknown DIRECTION_TYPE");
}

std::string OffsetToString(int32_t value) {
  return Lookup(value, {{0, "OPEN"}, {1, "CLOSE"}, {2, "CLOSETODAY"}}, "Unknown OFFSET_TYPE");
}

std::string PriceTypeToString(int32_t value) {
  return Lookup(value, {{0, "LIMIT"}, {1, "ANY"}, {2, "BEST"}, {3, "FIVELEVEL"}},
                "Unknown PRICE_TYPE");
}

std::string VolumeConditionToString(int32_t value) {
  return Lookup(value, {{0, "ANY"}, {1, "MIN"}, {2, "ALL"}}, "Unknown ORDERVOLUMECONDITION_TYPE");
}

std::string TimeConditionToString(int32_t value) {
  return Lookup(value,
                {{1, "IOC"}, {2, "GFS"}, {3, "GFD"}, {4, "GTD"}, {5, "GTC"}, {6, "GFA"}},
                "Unknown ORDERTIMECONDITION_TYPE");
}

std::string ProductClassToString(int32_t value) {
  return Lookup(value,
                {{1, "CONT"}, {2, "FUTURE"}, {4, "OPTION"}, {8, "COMBINE"}, {16, "INDEX"},
                 {64, "STOCK"}},
                "Unknown ProductClass_Type");
}

}  // namespace lumora2
