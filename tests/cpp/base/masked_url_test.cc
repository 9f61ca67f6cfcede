#include "base/masked_url.h"

#include <gtest/gtest.h>

namespace lumora2 {
namespace {

struct Case {
  const char* url;
  const char* shown;
};

TEST(MaskedUrl, TheUserInformationIsTheAuthorityUpToItsLastAt) {
  const Case cases[] = {
      {"ws://user:pw1a@127.0.0.1:1/status", "ws://***@127.0.0.1:1/status"},
      {"wss://user:p@w5e@status.example.com/s?a=1#f", "wss://***@status.example.com/s?a=***#***"},
      {"https://token7g@ins.example/x.json", "https://***@ins.example/x.json"},
      {"user:p%2Fw8h@host:1/x", "***@host:1/x"},
      // An unencoded "/", "?" or "#" in a password leaves "user:p", which is
      // no host and port: the user information runs to the last "@".
      {"ws://user:p/w2b@127.0.0.1:1/status", "ws://***@127.0.0.1:1/status"},
      {"ws://user:p?w3c@127.0.0.1:1/status?t=1", "ws://***@127.0.0.1:1/status?t=***"},
      {"ws://user:p#w4d@127.0.0.1:1/status", "ws://***@127.0.0.1:1/status"},
      {"tcp://user:p/?#@w6f@127.0.0.1:1", "tcp://***@127.0.0.1:1"},
      {"user:p/w8h@host:1/x", "***@host:1/x"},
      {"ws://[::1]:1/a@b", "ws://[::1]:1/a@b"},
      // An IPv6 literal without a port is a host: its colons are no port.
      {"ws://[::1]/a@b", "ws://[::1]/a@b"},
      {"wss://u:p%2Fw9i@[::1]:443/status", "wss://***@[::1]:443/status"},
      {"http://u:p\"w10j@127.0.0.1/", "http://***@127.0.0.1/"},
      {"tcp://user:pw6f@127.0.0.1:1", "tcp://***@127.0.0.1:1"},
      // Without a scheme, whatever follows: a "://" further on is no scheme.
      {"user:pw11k@host/?next=http://x/", "***@host/?next=***"},
      {"user:pw12l@host/a://b", "***@host/a://b"},
      // Whatever stands before the first "://" passes for a scheme.
      {"a b://user:pw13m@host/", "a b://***@host/"},
      // An "@" after the authority is no user information.
      {"ws://127.0.0.1/a@b", "ws://127.0.0.1/a@b"},
      {"ws://127.0.0.1:1#x@y", "ws://127.0.0.1:1#***"},
      // Nothing to hide: unchanged.
      {"ws://127.0.0.1:1/status", "ws://127.0.0.1:1/status"},
      {"ws://127.0.0.1:1/status#", "ws://127.0.0.1:1/status#"},
      {"", ""},
      {"file:///opt/lumora2/lumora2_disclaimer.md", "file:///opt/lumora2/lumora2_disclaimer.md"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskedUrl(c.url), c.shown) << c.url;
}

TEST(MaskedUrl, QueryValuesAndTheFragmentAreHiddenTheNamesKept) {
  const Case cases[] = {
      {"ws://host/status?access_token=tok1", "ws://host/status?access_token=***"},
      {"wss://u:p@host/s?a=1&token=tok2&empty=&bare#frag=tok",
       "wss://***@host/s?a=***&token=***&empty=&***#***"},
      {"https://host/x.json?", "https://host/x.json?"},
      {"https://host/x.json?tok3", "https://host/x.json?***"},
      {"https://host/x.json?&&k=v=w", "https://host/x.json?&&k=***"},
      {"host:1/s?key=tok4", "host:1/s?key=***"},
      // A value holding an "@" is hidden whole, the parameters after it too.
      {"wss://h/md?access_token=abc@S3tail&x=1", "wss://h/md?access_token=***&x=***"},
      {"ws://host/s?mail=a@b&token=tok6#f", "ws://host/s?mail=***&token=***#***"},
      {"wss://h/md#access_token=S4frag", "wss://h/md#***"},
      {"wss://h#access_token=S5frag?x=1", "wss://h#***"},
      {"wss://h?t=S6@x/y#z", "wss://h?t=***#***"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskedUrl(c.url), c.shown) << c.url;
}

}  // namespace
}  // namespace lumora2
