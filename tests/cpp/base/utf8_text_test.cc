/*
 * Tests the UTF-8 helpers: Repaired replaces each byte of a malformed sequence with the `bad`
 * sequence and leaves well-formed text unchanged, even with an embedded zero byte; Next reads one
 * code point at a time and advances the position past it.
 */
#include "base/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace utf8_text {
namespace {

TEST(Utf8Text, ReadsOnlyWellFormedSequences) {
  struct Case {
    std::string text;
    bool valid;
    std::string repaired;
  };
  const std::string bad = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"", true, ""},
      {"plain", true, "plain"},
      {"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", true, "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {std::string("a\0b", 3), true, std::string("a\0b", 3)},
      {"\xFF\xFE", false, bad + bad},
      {"a\x80z", false, "a" + bad + "z"},                  // a stray continuation byte
      {"\xC3", false, bad},                                // cut short
      {"\xE4\xB8", false, bad + bad},                      // cut short, each byte replaced
      {"\xC0\xAF", false, bad + bad},                      // overlong "/"
      {"\xE0\x80\xAF", false, bad + bad + bad},            // overlong "/"
      {"\xED\xA0\x80", false, bad + bad + bad},            // a surrogate
      {"\xF4\x90\x80\x80", false, bad + bad + bad + bad},  // beyond U+10FFFF
      {"\xC3(", false, bad + "("},                         // no continuation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Validity is derived, not asked of the code: a case counts as valid exactly when its repaired
    // text equals its input.
    EXPECT_EQ(c.repaired == c.text, c.valid);
    EXPECT_EQ(Repaired(c.text), c.repaired);
  }
}

TEST(Utf8Text, NextGivesTheCodePoint) {
  const std::string text = "a\xC2\x85\xE2\x80\xAE\xF0\x9F\x98\x80";
  size_t pos = 0;
  char32_t c = 0;
  for (char32_t expected : {U'a', U'\u0085', U'\u202E', U'\U0001F600'}) {
    ASSERT_TRUE(Next(text, &pos, &c));
    EXPECT_EQ(c, expected);
  }
  // The four code points take one, two, three and four bytes, so the position ends exactly at the
  // tenth byte, the end of the text.
  EXPECT_EQ(pos, text.size());
}

}  // namespace
}  // namespace utf8_text
