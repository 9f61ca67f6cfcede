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
      // An IPv6 literal is listened on without its brackets.
      {"http://[::1]:9004", "::1", 9004, "http://[::1]:9004"},
      {"http://[::]:9004/x", "::", 9004, "http://[::]:9004/x"},
      {"[::1]:9006", "::1", 9006, "http://[::1]:9006"},
      // The port ends where the authority does.
      {"http://127.0.0.1:8080?x=1", "127.0.0.1", 8080, "http://127.0.0.1:8080?x=1"},
      {"http://127.0.0.1:8080#top", "127.0.0.1", 8080, "http://127.0.0.1:8080#top"},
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

TEST(WebGuiAddress, PortsOutsideTheRangeOrNotOfDigitsAloneAreInvalid) {
  for (const char* text :
       {"", "0", ":0", "65536", "99999999999", "http://x", "HTTP://x:1", "true", "abc",
        "127.0.0.1:", ":-1", "http://[::1]", "http://[::1:9004", ":9001x", "9001.5", "9001e3",
        "127.0.0.1:9001\x1b[31mRED", "http://127.0.0.1:+9001", "http://127.0.0.1:9001x/"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseWebGuiAddress(text).valid());
  }
}

TEST(WebGuiAddress, TheProblemSaysWhyEscapedAndWithoutUserInformation) {
  EXPECT_EQ(ParseWebGuiAddress("").problem,
            "web_gui 中没有网页服务器的端口 (应为 1 到 65535 之间的整数).");
  EXPECT_EQ(ParseWebGuiAddress("127.0.0.1:9001\x1b[31mRED").problem,
            "网页服务器的端口 9001\\u001B[31mRED 无效 (应为 1 到 65535 之间的整数).");
  for (const char* text : {"http://user:secret@127.0.0.1:9001/", "user:secret@127.0.0.1:9001",
                           "http://user@127.0.0.1:9001"}) {
    SCOPED_TRACE(text);
    const WebGuiAddress address = ParseWebGuiAddress(text);
    EXPECT_FALSE(address.valid());
    EXPECT_NE(address.problem.find("带有用户信息"), std::string::npos);
    EXPECT_NE(address.problem.find("***@127.0.0.1:9001"), std::string::npos);
    EXPECT_EQ(address.problem.find("secret"), std::string::npos);
    EXPECT_EQ(address.problem.find("user"), std::string::npos);
  }
  EXPECT_EQ(ParseWebGuiAddress("http://127.0.0.1:9001/\u202eevil\x1b[2J").shown_url(),
            "http://127.0.0.1:9001/\\u202Eevil\\u001B[2J");
}

TEST(WebGuiAddress, OnlyThePagesOwnOriginMayUpgrade) {
  const WebGuiAddress local = ParseWebGuiAddress("9005");
  const std::string host = "127.0.0.1:9005";
  EXPECT_FALSE(IsPageOrigin("", host, local));  // no Origin: not a browser page
  EXPECT_TRUE(IsPageOrigin("http://127.0.0.1:9005", host, local));
  EXPECT_TRUE(IsPageOrigin("http://localhost:9005", host, local));
  EXPECT_FALSE(IsPageOrigin("http://localhost:9006", host, local));
  EXPECT_FALSE(IsPageOrigin("http://evil.example", host, local));
  EXPECT_FALSE(IsPageOrigin("https://127.0.0.1:9005", host, local));
  EXPECT_FALSE(IsPageOrigin("null", host, local));
  // Exactly the page's own: neither a longer port nor a host behind it.
  for (const char* longer : {"http://127.0.0.1:90050", "http://localhost:9005.evil.example",
                             "http://127.0.0.1:9005/", "http://localhost:9005@evil.example"}) {
    EXPECT_FALSE(IsPageOrigin(longer, host, local)) << longer;
  }
  EXPECT_FALSE(IsPageOrigin("http://127.0.0.1:900", host, local));

  const WebGuiAddress lan = ParseWebGuiAddress("http://192.168.1.5:9005");
  EXPECT_TRUE(IsPageOrigin("http://192.168.1.5:9005", "192.168.1.5:9005", lan));
  EXPECT_TRUE(IsPageOrigin("http://127.0.0.1:9005", "192.168.1.5:9005", lan));
  EXPECT_FALSE(IsPageOrigin("http://192.168.1.6:9005", "192.168.1.5:9005", lan));
  EXPECT_FALSE(IsPageOrigin("http://192.168.1.5:90051", "192.168.1.5:9005", lan));
}

// Served on every interface, the page is opened at whatever address reached
// the machine; its Origin then names the Host its requests carry. A host
// name is let in only when the user named it: any web site can have its own
// name point at this machine (DNS rebinding).
TEST(WebGuiAddress, APageConnectsFromAnyAddressItWasOpenedAt) {
  const WebGuiAddress all = ParseWebGuiAddress("http://0.0.0.0:9005");
  const WebGuiAddress named = ParseWebGuiAddress("http://mybox.lan:9005");
  struct Case {
    const char* origin;
    const char* host;
    const WebGuiAddress& address;
    PageOrigin expected;
  };
  const Case cases[] = {
      {"http://127.0.0.2:9005", "127.0.0.2:9005", all, PageOrigin::kPage},
      {"http://192.168.1.5:9005", "192.168.1.5:9005", all, PageOrigin::kPage},
      {"http://[::1]:9005", "[::1]:9005", all, PageOrigin::kPage},
      {"http://[fe80::1]:9005", "[fe80::1]:9005", all, PageOrigin::kPage},
      // Through a tunnel or a forwarded port: the browser's own address.
      {"http://localhost:8000", "localhost:8000", all, PageOrigin::kPage},
      {"http://127.0.0.2", "127.0.0.2", all, PageOrigin::kPage},
      {"http://MyBox.lan:9005", "mybox.lan:9005", named, PageOrigin::kPage},
      // Another page than the one the request reached.
      {"http://127.0.0.3:9005", "127.0.0.2:9005", all, PageOrigin::kForeign},
      {"http://127.0.0.2:9006", "127.0.0.2:9005", all, PageOrigin::kForeign},
      {"http://evil.example:9005", "127.0.0.2:9005", all, PageOrigin::kForeign},
      {"https://127.0.0.2:9005", "127.0.0.2:9005", all, PageOrigin::kForeign},
      {"http://127.0.0.2:9005/", "127.0.0.2:9005", all, PageOrigin::kForeign},
      {"", "127.0.0.2:9005", all, PageOrigin::kForeign},
      {"http://127.0.0.2:9005", "", all, PageOrigin::kForeign},
      {"http://a b:9005", "a b:9005", all, PageOrigin::kForeign},
      {"http://a\r\nX:9005", "a\r\nX:9005", all, PageOrigin::kForeign},
      // Its own origin, but opened by a name the user did not give.
      {"http://evil.example:9005", "evil.example:9005", all, PageOrigin::kHostName},
      {"http://mybox.lan:9005", "mybox.lan:9005", all, PageOrigin::kHostName},
      {"http://1.2.3.4.5:9005", "1.2.3.4.5:9005", all, PageOrigin::kHostName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.origin) + " / " + c.host);
    EXPECT_EQ(CheckPageOrigin(c.origin, c.host, c.address), c.expected);
    EXPECT_EQ(IsPageOrigin(c.origin, c.host, c.address), c.expected == PageOrigin::kPage);
  }
}

}  // namespace
}  // namespace lumora2
