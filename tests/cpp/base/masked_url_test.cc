#include "base/masked_url.h"

#include <gtest/gtest.h>

namespace lumora2 {
namespace {

TEST(MaskedUrl, TheUserInformationEndsAtTheLastAt) {
  struct Case {
    const char* url;
    const char* shown;
  };
  const Case cases[] = {
      {"ws://user:pw1a@127.0.0.1:1/status", "ws://***@127.0.0.1:1/status"},
      // A password may hold any of / ? # @.
      {"ws://user:p/w2b@127.0.0.1:1/status", "ws://***@127.0.0.1:1/status"},
      {"ws://user:p?w3c@127.0.0.1:1/status", "ws://***@127.0.0.1:1/status"},
      {"ws://user:p#w4d@127.0.0.1:1/status", "ws://***@127.0.0.1:1/status"},
      {"wss://user:p@w5e@status.example.com/s?a=1#f", "wss://***@status.example.com/s?a=1#f"},
      {"tcp://user:p/?#@w6f@127.0.0.1:1", "tcp://***@127.0.0.1:1"},
      {"https://token7g@ins.example/x.json", "https://***@ins.example/x.json"},
      {"user:p/w8h@host:1/x", "***@host:1/x"},
      {"wss://u:p%2Fw9i@[::1]:443/status", "wss://***@[::1]:443/status"},
      {"http://u:p\"w10j@127.0.0.1/", "http://***@127.0.0.1/"},
      // Nothing to hide: unchanged.
      {"ws://127.0.0.1:1/status?a=b#c", "ws://127.0.0.1:1/status?a=b#c"},
      {"", ""},
      {"file:///opt/lumora2/lumora2_disclaimer.md", "file:///opt/lumora2/lumora2_disclaimer.md"},
      // An "@" later in a path cannot be told from one in a password: more is
      // hidden, never less.
      {"ws://127.0.0.1/a@b", "ws://***@b"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskedUrl(c.url), c.shown) << c.url;
}

}  // namespace
}  // namespace lumora2
