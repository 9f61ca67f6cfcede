#include "base/escaped_controls.h"

#include <gtest/gtest.h>

#include <string>

namespace lumora2 {
namespace {

TEST(EscapedControls, WritesControlsAsTheDebugLogDoes) {
  struct Case {
    std::string text;
    const char* shown;
  };
  const Case cases[] = {
      {"\x1b[31mred\r\nline2.", "\\u001B[31mred\\r\\nline2."},
      {"a\tb\bc\fd", "a\\tb\\bc\\fd"},
      {std::string("nul\0end", 7), "nul\\u0000end"},
      {"\x7f\x1f", "\\u007F\\u001F"},
      // C1 controls (a CSI), direction overrides and isolates; their neighbours pass.
      {"a\u009b2J\u202eevil\x7f", "a\\u009B2J\\u202Eevil\\u007F"},
      {"\u0080\u009f\u00a0\u202a\u202d\u2066\u2069\u2065\u206a\u2027\u202f",
       "\\u0080\\u009F\u00a0\\u202A\\u202D\\u2066\\u2069\u2065\u206a\u2027\u202f"},
      // Direction marks and the line and paragraph separators; their neighbours pass.
      {"\u061b\u061c\u061d\u200d\u200e\u200f\u2010\u2028\u2029",
       "\u061b\\u061C\u061d\u200d\\u200E\\u200F\u2010\\u2028\\u2029"},
      // Cut short, a sequence is no override.
      {"x\xe2\x80", "x\xe2\x80"},
      {"back\\slash \"quoted\"", "back\\\\slash \"quoted\""},
      {"关闭 going away", "关闭 going away"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapedControls(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace lumora2
