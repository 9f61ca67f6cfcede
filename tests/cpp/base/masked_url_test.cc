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
      {"wss://user:p@w5e@status.example.com/s?a=1#f", "wss://***@status.example.com/s?a=***#f"},
      {"tcp://user:p/?#@w6f@127.0.0.1:1", "tcp://***@127.0.0.1:1"},
      {"https://token7g@ins.example/x.json", "https://***@ins.example/x.json"},
      {"user:p/w8h@host:1/x", "***@host:1/x"},
      {"wss://u:p%2Fw9i@[::1]:443/status", "wss://***@[::1]:443/status"},
      {"http://u:p\"w10j@127.0.0.1/", "http://***@127.0.0.1/"},
      // Without a scheme, whatever follows: a "://" further on is no scheme.
      {"user:pw11k@host/?next=http://x/", "***@host/?next=***"},
      {"user:pw12l@host/a://b", "***@host/a://b"},
      {"a b://user:pw13m@host/", "***@host/"},
      // Nothing to hide: unchanged.
      {"ws://127.0.0.1:1/status#c", "ws://127.0.0.1:1/status#c"},
      {"", ""},
      {"file:///opt/lumora2/lumora2_disclaimer.md", "file:///opt/lumora2/lumora2_disclaimer.md"},
      // An "@" later in a path cannot be told from one in a password: more is
      // hidden, never less.
      {"ws://127.0.0.1/a@b", "ws://***@b"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskedUrl(c.url), c.shown) << c.url;
}

TEST(MaskedUrl, QueryValuesAreHiddenTheirNamesKept) {
  struct Case {
    const char* url;
    const char* shown;
  };
  const Case cases[] = {
      {"ws://host/status?access_token=tok1", "ws://host/status?access_token=***"},
      {"wss://u:p@host/s?a=1&token=tok2&empty=&bare#frag=tok",
       "wss://***@host/s?a=***&token=***&empty=&***#frag=tok"},
      {"https://host/x.json?", "https://host/x.json?"},
      {"https://host/x.json?tok3", "https://host/x.json?***"},
      {"https://host/x.json?&&k=v=w", "https://host/x.json?&&k=***"},
      {"host:1/s?key=tok4", "host:1/s?key=***"},
      // A value holding an "@": the parameters after it stay hidden.
      {"ws://host/s?mail=a@b&token=tok5", "ws://***@b&token=***"},
      {"ws://host/s?mail=a@b&token=tok6#f", "ws://***@b&token=***#f"},
      {"ws://u:p?x@host/s?token=tok7", "ws://***@host/s?token=***"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskedUrl(c.url), c.shown) << c.url;
}

}  // namespace
}  // namespace lumora2
