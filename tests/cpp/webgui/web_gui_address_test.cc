#include "webgui/web_gui_address.h"

#include <gtest/gtest.h>

#include <string>

namespace lumora2 {
namespace {

struct AddressCase {
  std::string text;
  std::string host;
  int port;
  std::string url;
};

TEST(WebGuiAddress, TextsGiveHostPortAndUrl) {
  const AddressCase cases[] = {
      {"True", "127.0.0.1", 9001, "http://127.0.0.1:9001"},
      {"http://127.0.0.1:8080", "127.0.0.1", 8080, "http://127.0.0.1:8080"},
      {"http://127.0.0.1:8080/x", "127.0.0.1", 8080, "http://127.0.0.1:8080/x"},
      {"http://0.0.0.0:8080", "0.0.0.0", 8080, "http://0.0.0.0:8080"},
      {":9002", "127.0.0.1", 9002, "http://127.0.0.1:9002"},
      {"9003", "127.0.0.1", 9003, "http://127.0.0.1:9003"},
      {"127.0.0.1:8080", "127.0.0.1", 8080, "http://127.0.0.1:8080"},
      {"localhost:8081", "localhost", 8081, "http://localhost:8081"},
      {"65535", "127.0.0.1", 65535, "http://127.0.0.1:65535"},
      {"1", "127.0.0.1", 1, "http://127.0.0.1:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const WebGuiAddress a = ParseWebGuiAddress(c.text);
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
    EXPECT_EQ(a.url, c.url);
    EXPECT_TRUE(a.valid());
  }
}

TEST(WebGuiAddress, PortsOutsideTheRangeAreInvalid) {
  for (const char* text : {"", "0", ":0", "65536", "99999999999", "http://x", "HTTP://x:1", "true",
                           "abc", "127.0.0.1:", ":-1"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseWebGuiAddress(text).valid());
  }
}

TEST(WebGuiAddress, OnlyThePagesOwnOriginMayUpgrade) {
  const WebGuiAddress local = ParseWebGuiAddress("9005");
  EXPECT_FALSE(IsPageOrigin("", local));  // no Origin: not a browser page
  EXPECT_TRUE(IsPageOrigin("http://127.0.0.1:9005", local));
  EXPECT_TRUE(IsPageOrigin("http://localhost:9005", local));
  EXPECT_FALSE(IsPageOrigin("http://localhost:9006", local));
  EXPECT_FALSE(IsPageOrigin("http://evil.example", local));
  EXPECT_FALSE(IsPageOrigin("https://127.0.0.1:9005", local));
  EXPECT_FALSE(IsPageOrigin("null", local));
  // Exactly the page's own: neither a longer port nor a host behind it.
  for (const char* longer : {"http://127.0.0.1:90050", "http://localhost:9005.evil.example",
                             "http://127.0.0.1:9005/", "http://localhost:9005@evil.example"}) {
    EXPECT_FALSE(IsPageOrigin(longer, local)) << longer;
  }
  EXPECT_FALSE(IsPageOrigin("http://127.0.0.1:900", local));

  const WebGuiAddress lan = ParseWebGuiAddress("http://192.168.1.5:9005");
  EXPECT_TRUE(IsPageOrigin("http://192.168.1.5:9005", lan));
  EXPECT_TRUE(IsPageOrigin("http://127.0.0.1:9005", lan));
  EXPECT_FALSE(IsPageOrigin("http://192.168.1.6:9005", lan));
  EXPECT_FALSE(IsPageOrigin("http://192.168.1.5:90051", lan));
}

}  // namespace
}  // namespace lumora2
