/*
 * Checks the functions that turn an int32 code into its text, one function per kind of order or
 * product code. Each function knows a fixed set of codes; every other code gives that function's
 * own "Unknown ..." fallback. One test sweeps each table's codes against a std::map of expected
 * texts. The others check single codes and the codes held by a fresh future order from
 * MakeFutureOrder.
 */
#include "objects/enum_texts.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <string>

#include "corvlib/record_factories.h"

namespace {

using namespace lumora2;

// One row per function: a name for the trace, the function itself, the codes that have a text, and
// the fallback for all other codes.
struct Table {
  const char* name;
  std::function<std::string(int32_t)> to_text;
  std::map<int32_t, std::string> texts;
  const char* fallback;
};

// The gaps in the tables are part of the check: time condition starts at 1, so 0 falls back, and
// product class holds powers of two but skips 32.
const Table kTables[] = {
    {"direction", DirectionToString, {{0, "BUY"}, {1, "SELL"}}, "Unknown DIRECTION_TYPE"},
    {"offset",
     OffsetToString,
     {{0, "OPEN"}, {1, "CLOSE"}, {2, "CLOSETODAY"}},
     "Unknown OFFSET_TYPE"},
    {"price type",
     PriceTypeToString,
     {{0, "LIMIT"}, {1, "ANY"}, {2, "BEST"}, {3, "FIVELEVEL"}},
     "Unknown PRICE_TYPE"},
    {"volume condition",
     VolumeConditionToString,
     {{0, "ANY"}, {1, "MIN"}, {2, "ALL"}},
     "Unknown ORDERVOLUMECONDITION_TYPE"},
    {"time condition",
     TimeConditionToString,
     {{1, "IOC"}, {2, "GFS"}, {3, "GFD"}, {4, "GTD"}, {5, "GTC"}, {6, "GFA"}},
     "Unknown ORDERTIMECONDITION_TYPE"},
    {"product class",
     ProductClassToString,
     {{1, "CONT"}, {2, "FUTURE"}, {4, "OPTION"}, {8, "COMBINE"}, {16, "INDEX"}, {64, "STOCK"}},
     "Unknown ProductClass_Type"},
};

// Every code from -2 to 300 (and the extremes) gives its text or the fallback.
TEST(EnumTexts, EveryTableWithItsFallback) {
  for (const Table& table : kTables) {
    SCOPED_TRACE(table.name);
    // The sweep runs well past the largest listed code, 64, up to 300, so 128 and 256 must also
    // give the fallback; the map decides whether a code has a text.
    for (int32_t value = -2; value <= 300; ++value) {
      auto found = table.texts.find(value);
      EXPECT_EQ(table.to_text(value), found != table.texts.end() ? found->second : table.fallback)
          << value;
    }
    // The int32 limits, far outside every table, must give the fallback too.
    EXPECT_EQ(table.to_text(std::numeric_limits<int32_t>::min()), table.fallback);
    EXPECT_EQ(table.to_text(std::numeric_limits<int32_t>::max()), table.fallback);
  }
}

TEST(EnumTexts, FallbacksThatMatter) {
  EXPECT_EQ(TimeConditionToString(0), "Unknown ORDERTIMECONDITION_TYPE");
  // A fresh futures order record holds codes outside every table.
  EXPECT_EQ(PriceTypeToString(4), "Unknown PRICE_TYPE");
  EXPECT_EQ(VolumeConditionToString(3), "Unknown ORDERVOLUMECONDITION_TYPE");
  EXPECT_EQ(TimeConditionToString(7), "Unknown ORDERTIMECONDITION_TYPE");
  EXPECT_EQ(ProductClassToString(3), "Unknown ProductClass_Type");
  EXPECT_EQ(ProductClassToString(256), "Unknown ProductClass_Type");  // funds have no text
}

// A fresh order holds codes outside every table; each shows its fallback text.
TEST(EnumTexts, FreshFutureOrderShowsFallbacks) {
  // A fresh order's direction, offset, price type, volume condition and time condition each lie
  // outside their tables, so all five show fallbacks.
  auto o = corvlib::MakeFutureOrder();
  EXPECT_EQ(DirectionToString(o->direction), "Unknown DIRECTION_TYPE");
  EXPECT_EQ(OffsetToString(o->offset), "Unknown OFFSET_TYPE");
  EXPECT_EQ(PriceTypeToString(o->price_type), "Unknown PRICE_TYPE");
  EXPECT_EQ(VolumeConditionToString(o->volume_condition), "Unknown ORDERVOLUMECONDITION_TYPE");
  EXPECT_EQ(TimeConditionToString(o->time_condition), "Unknown ORDERTIMECONDITION_TYPE");
}

}  // namespace
