/*
 * Pins exact outputs of the text and number helpers used in keys and messages. Dots and at signs
 * become underscores. Replacement is one left-to-right pass. Comparison uses a small tolerance and
 * treats NaN and infinity as unequal. Shown text is cut after 40 characters, with control and mark
 * characters escaped. Numbers print as Python's repr.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "api/text_helpers.h"
#include "base/symbol_texts.h"

namespace lumora2 {
namespace {

TEST(TextHelpers, EscapeSymbolKey) {
  EXPECT_EQ(EscapeSymbolKey(""), "");
  EXPECT_EQ(EscapeSymbolKey("SHFE.cu2201"), "SHFE_cu2201");
  // Both '.' and '@' are replaced.
  EXPECT_EQ(EscapeSymbolKey("a@b.c"), "a_b_c");
  EXPECT_EQ(EscapeSymbolKey("LUM.main@SHFE.cu"), "LUM_main_SHFE_cu");
}

TEST(TextHelpers, ReplaceAllDoesNotRescanItsOwnOutput) {
  // Scanning resumes after each inserted text, so each of the three 'a's is replaced once: 6 'a's,
  // not an endless loop.
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(ReplaceAll("abab", "ab", "b"), "bb");
  // An empty pattern returns the input unchanged.
  EXPECT_EQ(ReplaceAll("x", "", "y"), "x");
  EXPECT_EQ(ReplaceAll("", "a", "b"), "");
}

TEST(TextHelpers, DoubleEqual) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The tolerance lies between 5e-7 and 2e-6 for values near 1.
  EXPECT_TRUE(DoubleEqual(1.0, 1.0 + 5e-7));
  EXPECT_FALSE(DoubleEqual(1.0, 1.0 + 2e-6));
  EXPECT_FALSE(DoubleEqual(nan, nan));
  EXPECT_FALSE(DoubleEqual(nan, 0.0));
  EXPECT_FALSE(DoubleEqual(std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::infinity()));
}

TEST(TextHelpers, ShownTextCutsBetweenCharactersAndShowsNul) {
  const std::string forty(40, 'x');
  // Each character is three UTF-8 bytes, so the limit counts characters, not bytes: 41 characters
  // keep 40, which is 120 bytes.
  std::string wide;  // 41 three-byte characters
  for (int i = 0; i < 41; ++i) wide += "买";
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {forty, forty},
      {forty + "y", forty + "..."},
      {std::string(1 << 20, 'x'), forty + "..."},
      {wide.substr(0, 40 * 3), wide.substr(0, 40 * 3)},
      {wide, wide.substr(0, 40 * 3) + "..."},
      {"x" + wide, "x" + wide.substr(0, 39 * 3) + "..."},
      {std::string("a\0b", 3), "a\\x00b"},
      {forty + std::string(1, '\0'), forty + "..."},  // cut before the NUL is shown
      {std::string(39, 'x') + std::string(1, '\0') + "y", std::string(39, 'x') + "\\x00..."},
      // Controls and marks escaped as a notice shows them, each counted as one character; a
      // backslash (a repr's own escapes) as it is.
      {"SHFE.cu\x1b[2J\u202e\u2028\u009b\x7f\r\\x",
       "SHFE.cu\\u001B[2J\\u202E\\u2028\\u009B\\u007F\\r\\x"},
      {std::string(39, 'x') + "\u202e\u202e", std::string(39, 'x') + "\\u202E..."},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(ShownText(text), shown) << shown;
}

// Numbers in messages read as the script wrote them in Python.
TEST(TextHelpers, ShownNumberWritesAsPythonsRepr) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, const char*> cases[] = {
      {-1.0, "-1.0"},  {-1e9, "-1000000000.0"}, {0.1, "0.1"},          {-0.0, "-0.0"},
      {1e16, "1e+16"}, {1.5e-5, "1.5e-05"},     {1e-4, "0.0001"},      {71400.5, "71400.5"},
      {inf, "inf"},    {-inf, "-inf"},          {std::nan(""), "nan"},
  };
  for (const auto& [value, shown] : cases) EXPECT_EQ(ShownNumber(value), shown) << shown;
}

}  // namespace
}  // namespace lumora2
