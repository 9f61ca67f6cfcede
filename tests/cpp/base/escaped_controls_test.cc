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
      {"\x7f\x1f", "\x7f\\u001F"},
      {"back\\slash \"quoted\"", "back\\\\slash \"quoted\""},
      {"关闭 going away", "关闭 going away"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapedControls(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace lumora2
