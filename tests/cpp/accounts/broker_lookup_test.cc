/*
 * Tests FetchBrokerTdUrl, which fetches "<base><broker>.json" over HTTPS and returns the broker's
 * url only when its category list holds "LUM" exactly. It also tests BrokerFileUrl, which builds
 * that address, the package serializer, and the curl write callback. The fixture writes a test CA
 * to a temporary file and points LUMORA2_CA_FILE at it. Each lookup then points LUMORA2_BROKER_URL
 * at a local HttpsTestServer with canned responses, and failures come back as exception text for
 * one-string comparison.
 */
#include "accounts/broker_lookup.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "accounts/http_package_serializer.h"
#include "support/https_test_server.h"

namespace lumora2 {
namespace {

using testing::CannedResponse;
using testing::HttpsTestServer;
using testing::TestCa;

// kUnsupported leads the text when the service could not be reached or trusted; kNotAdmitted is
// the whole text when an answer came but does not admit B1.
const std::string kUnsupported = "不支持该期货公司 - B1，请联系期货公司.";
const std::string kNotAdmitted = "该期货公司 - B1 暂不支持 Lumora2 登录，请联系期货公司.";

// Points the lookup at a local server and trusts the test CA; restores the
// environment afterwards.
class BrokerLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes run at the same time from sharing one file.
    ca_file_ = std::filesystem::temp_directory_path() /
               ("lumora2-test-ca-" + std::to_string(getpid()) + ".pem");
    ca_.WritePem(ca_file_);
    setenv("LUMORA2_CA_FILE", ca_file_.c_str(), 1);
  }
  // Clears both variables and removes the file, so no setting leaks into the next test.
  void TearDown() override {
    unsetenv("LUMORA2_CA_FILE");
    unsetenv("LUMORA2_BROKER_URL");
    std::filesystem::remove(ca_file_);
  }
  void UseBase(const std::string& base) { setenv("LUMORA2_BROKER_URL", base.c_str(), 1); }

  // The URL FetchBrokerTdUrl returns for broker "B1", or the error text.
  std::string Lookup(const std::string& body, int status = 200) {
    // The server lives only for this call and is destroyed on return, after the lookup has
    // finished.
    HttpsTestServer server(ca_, {{"/B1.json", {status, body}}});
    UseBase(server.BaseUrl());
    try {
      return "url:" + FetchBrokerTdUrl("B1");
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  TestCa ca_;
  std::filesystem::path ca_file_;
};

TEST_F(BrokerLookupTest, ReadsTheBrokersPackage) {
  struct Case {
    const char* name;
    std::string body;
    int status;
    std::string expected;
  };
  // Traced: the match is exact and case-sensitive, so "lum" and "LUM " fail. Non-text entries are
  // skipped, a leading byte-order mark is accepted, and a missing url gives an empty string. A
  // 404, a non-object root, another broker's key and an empty body all give kNotAdmitted.
  const std::vector<Case> cases = {
      {"admitted", R"({"B1": {"category": ["LUM"], "url": "tcp://10.0.0.1:41205"}})", 200,
       "url:tcp://10.0.0.1:41205"},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       R"({"B1": {"category": ["X", "LUM"], "url": "tcp://a"}})",
       200, "url:tcp://a"},
      {"non-text category entry", R"({"B1": {"category": [7, "LUM"], "url": "u"}})", 200, "url:u"},
      {"admitted without url", R"({"B1": {"category": ["LUM"]}})", 200, "url:"},
      {"other members ignored", R"({"A": 1, "B1": {"x": null, "category": ["LUM"], "url": "u"}})",
       200, "url:u"},
      {"404 with an HTML page", "<html><body>Not Found</body></html>", 404, kNotAdmitted},
      {"no LUM", R"({"B1": {"category": ["CTP"], "url": "u"}})", 200, kNotAdmitted},
      {"lower case", R"({"B1": {"category": ["lum"], "url": "u"}})", 200, kNotAdmitted},
      {"trailing blank", R"({"B1": {"category": ["LUM "], "url": "u"}})", 200, kNotAdmitted},
      {"category not a list", R"({"B1": {"category": "LUM", "url": "u"}})", 200, kNotAdmitted},
      {"another broker's package", R"({"B2": {"category": ["LUM"], "url": "u"}})", 200,
       kNotAdmitted},
      {"root not an object", R"([{"B1": {"category": ["LUM"]}}])", 200, kNotAdmitted},
      {"empty body", "", 200, kNotAdmitted},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lookup(c.body, c.status), c.expected) << c.name;
  }
}

TEST_F(BrokerLookupTest, SendsTheUserAgentAndEscapesTheBrokerId) {
  // The id's slash, question mark, hash and space are percent-encoded, so the server sees one file
  // name rather than a folder, query or fragment; ".." stays as text.
  HttpsTestServer server(ca_, {{"/a%2F..%3Fx%23y%20z.json", {200, R"({"a/..?x#y z": {
      "category": ["LUM"], "url": "tcp://b"}})"}}});
  UseBase(server.BaseUrl());
  EXPECT_EQ(FetchBrokerTdUrl("a/..?x#y z"), "tcp://b");
  EXPECT_EQ(server.last_path(), "/a%2F..%3Fx%23y%20z.json");
  EXPECT_EQ(server.last_user_agent(), "lumora2-python");
}

// A lookup that could not reach the service says so beside the first
// message: the fault is the network's, not the broker's.
TEST_F(BrokerLookupTest, TransferFailuresGiveTheFirstMessageAndTheirCause) {
  auto error_of_lookup = [] {
    try {
      return "url:" + FetchBrokerTdUrl("B1");
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
  const auto expect_cause = [&](const std::string& cause, const char* name) {
    const std::string text = error_of_lookup();
    // rfind at position 0 tests for a prefix: the text must start with kUnsupported and " (", with
    // the cause somewhere after.
    EXPECT_EQ(text.rfind(kUnsupported + " (", 0), 0u) << name << ": " << text;
    EXPECT_NE(text.find(cause), std::string::npos) << name << ": " << text;
  };
  // ClosedPort gives a loopback port with nothing listening, so the connection is refused.
  UseBase("https://127.0.0.1:" + std::to_string(testing::ClosedPort()) + "/");
  expect_cause("无法连接期货公司信息服务", "refused connection");

  // A server whose certificate comes from a CA we do not trust.
  TestCa stranger;
  HttpsTestServer untrusted(stranger, {{"/B1.json", {200, R"({"B1": {"category": ["LUM"]}})"}}});
  UseBase(untrusted.BaseUrl());
  expect_cause("证书未通过验证", "untrusted certificate");

  // A server that takes the connection and never answers: the 3 s limit.
  int silent = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves port 0, so the system picks the port and getsockname reads it back.
  // The socket listens but never accepts or answers, so the lookup runs into its 3 s limit.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(silent, 4), 0);
  ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
  UseBase("https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
  expect_cause("3 秒内未应答", "silence");
  close(silent);

  // Plain HTTP is refused before any request leaves.
  UseBase("http://127.0.0.1:" + std::to_string(testing::ClosedPort()) + "/");
  EXPECT_THROW(FetchBrokerTdUrl("B1"), std::exception);
}

TEST_F(BrokerLookupTest, UnreadableCaFileRefusesTheHandshake) {
  HttpsTestServer server(ca_, {{"/B1.json", {200, R"({"B1": {"category": ["LUM"]}})"}}});
  UseBase(server.BaseUrl());
  // An unreadable CA file fails the lookup even though the server's certificate comes from the
  // test CA.
  setenv("LUMORA2_CA_FILE", "/nonexistent/ca.pem", 1);
  EXPECT_THROW(FetchBrokerTdUrl("B1"), std::exception);
}

TEST(BrokerFileUrlTest, PutsTheFileNameAtTheEndOfThePath) {
  EXPECT_EQ(BrokerFileUrl("https://h/p", "x"), "https://h/p/x.json");
  EXPECT_EQ(BrokerFileUrl("https://h/p/", "x"), "https://h/p/x.json");
  // A query stays after the path; a fragment is never sent.
  EXPECT_EQ(BrokerFileUrl("https://h/p/?sig=a&t=1", "x"), "https://h/p/x.json?sig=a&t=1");
  EXPECT_EQ(BrokerFileUrl("https://h/p?sig=a", "x"), "https://h/p/x.json?sig=a");
  EXPECT_EQ(BrokerFileUrl("https://h/p/#f?x", "x"), "https://h/p/x.json");
}

TEST(HttpPackageSerializerTest, WritesWhatItReads) {
  HttpPackage package{{"LUM", "CTP"}, "tcp://a"};
  HttpPackageSerializer writer("K");
  const std::string json = writer.Write(package);
  // Write produces compact JSON under the serializer's key, and Read fills a package back with the
  // same fields.
  EXPECT_EQ(json, R"({"K":{"category":["LUM","CTP"],"url":"tcp://a"}})");
  HttpPackage back;
  HttpPackageSerializer reader("K");
  EXPECT_TRUE(reader.Read(json, back));
  EXPECT_EQ(back.category, package.category);
  EXPECT_EQ(back.url, package.url);
}

TEST(HttpPackageSerializerTest, NullPackageSetsTheErrorFlag) {
  HttpPackage package;
  HttpPackageSerializer reader("K");
  // A null under the reader's key makes Read return false, while a null under another key leaves
  // it returning true.
  EXPECT_FALSE(reader.Read(R"({"K": null})", package));
  HttpPackageSerializer absent("K");
  EXPECT_TRUE(absent.Read(R"({"L": null})", package));
}

TEST(CurlAppendToStringTest, AppendsAndReportsTheCount) {
  std::string text = "ab";
  char data[] = "cdef";
  // Size 2 times count 2 appends four bytes and returns 4; a callback returning less than size
  // times count would make curl treat the transfer as failed.
  EXPECT_EQ(CurlAppendToString(data, 2, 2, &text), 4u);
  EXPECT_EQ(text, "abcdef");
}

}  // namespace
}  // namespace lumora2
