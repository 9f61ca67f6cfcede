// The websocket client against a local server: headers, threads, TLS and
// the refusal of plain text to another machine.

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "corvlib/error.h"
#include "io_thread.h"
#include "support/https_test_server.h"
#include "support/websocket_test_server.h"
#include "websocket/websocket_url.h"

namespace corvlib::testing {
namespace {

using lumora2::testing::ClosedPort;
using lumora2::testing::TestCa;
using lumora2::testing::WebsocketTestServer;

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// A test CA, trusted through LUMORA2_CA_FILE while the test runs.
class TrustedCa {
 public:
  TrustedCa() {
    ca.WritePem(path);
    setenv("LUMORA2_CA_FILE", path.c_str(), 1);
  }
  ~TrustedCa() {
    unsetenv("LUMORA2_CA_FILE");
    std::filesystem::remove(path);
  }
  TestCa ca;
  std::string path = (std::filesystem::temp_directory_path() /
                      ("lumora2-ws-ca-" + std::to_string(getpid()) + ".pem"))
                         .string();
};

class WebsocketClientTest : public ::testing::TestWithParam<bool> {};

// Plain ws:// to loopback and wss:// with a test CA behave alike.
TEST_P(WebsocketClientTest, SendsHeadersCallsBackOnTheWorkerAndSendsFromBothThreads) {
  const bool tls = GetParam();
  std::unique_ptr<TrustedCa> trusted = tls ? std::make_unique<TrustedCa>() : nullptr;
  WebsocketTestServer server({"hello-1", "hello-2"}, tls ? &trusted->ca : nullptr);
  ClientOnWorker worker;
  // The worker answers each received message from inside the callback.
  worker.on_message = [](std::shared_ptr<WebsocketSession> session, const std::string& text) {
    if (text.rfind("hello", 0) == 0) session->Send("from-worker " + text);
  };
  worker.client->AddHeader("Authorization", "Bearer token-123")->AddHeader("Agent", "lumora2");
  worker.client->Connect(server.Url());
  worker.Run();
  ASSERT_TRUE(worker.WaitFor([&] { return worker.opened == 1; }));

  worker.client->GetSession()->Send("from-script");
  worker.client->GetSession()->Send("echo back");
  auto texts = server.WaitForTexts(4);
  EXPECT_TRUE(Contains(texts, "from-script"));
  EXPECT_TRUE(Contains(texts, "from-worker hello-1"));
  EXPECT_TRUE(Contains(texts, "from-worker hello-2"));
  EXPECT_TRUE(Contains(texts, "echo back"));
  // Texts sent on one thread arrive in the order sent.
  auto script = std::find(texts.begin(), texts.end(), "from-script");
  EXPECT_LT(script, std::find(texts.begin(), texts.end(), "echo back"));

  ASSERT_TRUE(worker.WaitFor([&] { return worker.messages.size() == 3; }));
  EXPECT_EQ(worker.Messages(), (std::vector<std::string>{"hello-1", "hello-2", "back"}));
  EXPECT_EQ(worker.off_worker, 0);
  auto headers = server.headers();
  EXPECT_EQ(headers["authorization"], "Bearer token-123");
  EXPECT_EQ(headers["agent"], "lumora2");
  EXPECT_EQ(server.handshakes(), 1);
}

// A close frame ends the connection at once, even when the server then keeps
// its socket (and TLS session) open.
TEST_P(WebsocketClientTest, ACloseFrameEndsTheConnectionWhileTheServerHoldsItsSocket) {
  const bool tls = GetParam();
  std::unique_ptr<TrustedCa> trusted = tls ? std::make_unique<TrustedCa>() : nullptr;
  const std::string going_away("\x88\x0c\x03\xe9going away", 14);
  WebsocketTestServer server({"hello"}, tls ? &trusted->ca : nullptr, going_away);
  ClientOnWorker worker;
  std::shared_ptr<WebsocketSession> closed_session;
  worker.client->OnClose([&](std::shared_ptr<WebsocketSession> session) {
    std::lock_guard<std::mutex> lock(worker.mutex);
    closed_session = session;
    worker.changed.notify_all();
  });
  worker.client->Connect(server.Url());
  worker.Run();
  ASSERT_TRUE(worker.WaitFor([&] { return closed_session != nullptr; }, std::chrono::seconds(5)));
  EXPECT_EQ(worker.Messages(), std::vector<std::string>{"hello"});
  EXPECT_EQ(closed_session->CloseCause(), "服务关闭了连接, 关闭代码 1001 going away");
}

// The service's words reach the script's output: control characters are
// escaped as the debug log escapes them.
TEST(WebsocketClient, ACloseReasonIsShownWithItsControlCharactersEscaped) {
  const std::string reason = "\x1b[31mred\r\nline2.";
  const std::string frame =
      std::string("\x88") + static_cast<char>(2 + reason.size()) + "\x0f\xa3" + reason;
  WebsocketTestServer server({}, nullptr, frame);
  ClientOnWorker worker;
  worker.client->Connect(server.Url());
  worker.Run();
  ASSERT_TRUE(worker.WaitFor([&] { return worker.closed == 1; }));
  EXPECT_EQ(worker.client->GetSession()->CloseCause(),
            "服务关闭了连接, 关闭代码 4003 \\u001B[31mred\\r\\nline2.");
}

// A service that sends a close frame while the client is busy writing, and
// resets the connection before the client could answer it: the answer fails,
// but the close frame that arrived is still the cause.
TEST(WebsocketClient, ACloseFrameAnsweredTooLateIsStillTheCause) {
  namespace asio = boost::asio;
  asio::io_context server_io;
  asio::ip::tcp::acceptor acceptor(server_io, {asio::ip::make_address("127.0.0.1"), 0});
  std::thread service([&] {
    try {
      boost::beast::websocket::stream<asio::ip::tcp::socket> ws(acceptor.accept());
      ws.accept();
      // Never reads again: the client's big message soon fills the buffers.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      asio::write(ws.next_layer(), asio::buffer(std::string("\x88\x0c\x03\xe9going away", 14)));
      // Time for the client to read the frame before the reset, which drops
      // what it has not read: a loaded machine under the sanitizers can take
      // longer than a few hundred milliseconds to run its read.
      std::this_thread::sleep_for(std::chrono::seconds(2));
      ws.next_layer().set_option(asio::socket_base::linger(true, 0));
      ws.next_layer().close();  // a reset
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  });
  ClientOnWorker worker;
  worker.client->Connect("ws://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port()) +
                         "/status");
  worker.Run();
  ASSERT_TRUE(worker.WaitFor([&] { return worker.opened == 1; }));
  worker.client->GetSession()->Send(std::string(64 << 20, 'x'));
  EXPECT_TRUE(worker.WaitFor([&] { return worker.closed == 1; }));
  service.join();
  EXPECT_EQ(worker.client->GetSession()->CloseCause(), "服务关闭了连接, 关闭代码 1001 going away");
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, WebsocketClientTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tls" : "Plain"; });

TEST(WebsocketClient, TlsServerWithoutATrustedCertificateIsNeverOpened) {
  TestCa untrusted;
  WebsocketTestServer server({"hello"}, &untrusted);
  ClientOnWorker worker;
  worker.client->AddHeader("Authorization", "Bearer secret");
  worker.client->Connect(server.Url());
  worker.Run();
  ASSERT_TRUE(worker.WaitFor([&] { return worker.closed == 1; }));
  EXPECT_EQ(worker.opened, 0);
  EXPECT_EQ(server.handshakes(), 0);  // no header ever reached it
  const std::string cause = worker.client->GetSession()->CloseCause();
  EXPECT_NE(cause.find("certificate verify failed"), std::string::npos) << cause;
}

TEST(WebsocketClient, UnreachableServerReportsAClose) {
  ClientOnWorker worker;
  worker.client->Connect("ws://127.0.0.1:" + std::to_string(ClosedPort()) + "/status");
  worker.Run();
  ASSERT_TRUE(worker.WaitFor([&] { return worker.closed == 1; }));
  EXPECT_EQ(worker.opened, 0);
  EXPECT_EQ(worker.off_worker, 0);
  EXPECT_EQ(worker.client->GetSession()->CloseCause(), "Connection refused");
}

// A connection that fails before it opens tells why: the user reads it in
// the refusal, not only in the debug log.
TEST(WebsocketClient, AConnectionRefusedInTheHandshakeNamesTheCause) {
  struct Case {
    const char* name;
    std::string answer;
    bool tls;
    std::vector<std::string> named;
    // An HTTP status only where the service's status line declined the upgrade.
    bool with_status;
  };
  const Case cases[] = {
      {"redirect",
       "HTTP/1.1 301 Moved Permanently\r\nLocation: https://x/\r\nContent-Length: 0\r\n\r\n",
       false,
       {"handshake was declined", "(HTTP 301 Moved Permanently)"},
       true},
      {"web page",
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
       false,
       {"handshake was declined", "(HTTP 200 OK)"},
       true},
      {"wrong accept key",
       "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
       "Sec-WebSocket-Accept: AAAAAAAAAAAAAAAAAAAAAAAAAAA=\r\n\r\n",
       false,
       {"Sec-WebSocket-Accept"},
       false},
      {"no TLS", "HTTP/1.1 400 Bad Request\r\n\r\n", true, {"wrong version number"}, false},
      {"an SSH banner", "SSH-2.0-OpenSSH_9.2p1\r\n", false, {"bad version"}, false},
      {"a 2 MB header",
       "HTTP/1.1 200 OK\r\nX-Big: " + std::string(2 << 20, 'a') + "\r\n\r\n",
       false,
       {"header limit exceeded"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WebsocketTestServer server({});
    server.AnswerConnectionsWith(c.answer);
    ClientOnWorker worker;
    worker.client->Connect(std::string(c.tls ? "wss" : "ws") +
                           "://127.0.0.1:" + std::to_string(server.port()) + "/status");
    worker.Run();
    ASSERT_TRUE(worker.WaitFor([&] { return worker.closed == 1; }));
    EXPECT_EQ(worker.opened, 0);
    const std::string cause = worker.client->GetSession()->CloseCause();
    for (const std::string& part : c.named) {
      EXPECT_NE(cause.find(part), std::string::npos) << cause;
    }
    EXPECT_EQ(cause.find("(HTTP") != std::string::npos, c.with_status) << cause;
  }
}

// A peer that never reads while more is sent: the queue stops at its bound
// and the connection ends naming why, instead of growing without end.
TEST(WebsocketClient, ASendQueueThatThePeerNeverReadsEndsTheConnectionAtItsBound) {
  namespace asio = boost::asio;
  namespace ws = boost::beast::websocket;
  asio::io_context server_io;
  asio::ip::tcp::acceptor acceptor(server_io, {asio::ip::make_address("127.0.0.1"), 0});
  const int port = acceptor.local_endpoint().port();
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::thread server([&] {
    ws::stream<asio::ip::tcp::socket> peer(acceptor.accept());
    peer.accept();
    // Reads nothing more until the test ends.
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return finished; });
  });
  ClientOnWorker worker;
  worker.client->Connect("ws://127.0.0.1:" + std::to_string(port) + "/status");
  worker.Run();
  ASSERT_TRUE(worker.WaitFor([&] { return worker.opened == 1; }));
  const std::string megabyte(1 << 20, 'x');
  for (int i = 0; i < 200; ++i) {
    if (worker.WaitFor([&] { return worker.closed == 1; }, std::chrono::milliseconds(5))) break;
    worker.client->GetSession()->Send(megabyte);
  }
  EXPECT_TRUE(worker.WaitFor([&] { return worker.closed == 1; }));
  EXPECT_NE(worker.client->GetSession()->CloseCause().find("发送队列已满"), std::string::npos)
      << worker.client->GetSession()->CloseCause();
  {
    std::lock_guard<std::mutex> lock(mutex);
    finished = true;
  }
  done.notify_all();
  server.join();
}

TEST(WebsocketClient, RefusesPlainTextToAnotherMachineAndOtherSchemes) {
  ClientOnWorker worker;
  for (const char* url : {"ws://10.1.2.3:7777/status", "ws://example.com/status",
                          "ws://[2001:db8::1]/status", "ws://127.0.0.1.example.com/status"}) {
    try {
      worker.client->Connect(url);
      ADD_FAILURE() << url << " accepted";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("请使用 wss://"), std::string::npos) << e.what();
    }
  }
  for (const char* url : {"http://127.0.0.1/status", "ws:///status", "ws://u@127.0.0.1/",
                          "ws://127.0.0.1:99999/", "wss://[::1/"}) {
    EXPECT_THROW(worker.client->Connect(url), Error) << url;
  }
  EXPECT_EQ(worker.client->GetSession(), nullptr);
}

TEST(WebsocketUrl, MessagesNeverShowUserInformation) {
  // The masking itself: tests/cpp/base/masked_url_test.cc.
  for (const char* url :
       {"ws://user:tok@127.0.0.1:9/status", "http://u:tok@127.0.0.1/", "ws://u:tok@10.1.2.3/status",
        "ws://u:tok@10.1.2.3/md?key=a@tok&x=1#key=tok", "ws://10.1.2.3/md?key=a@tok&x=1#key=tok",
        "ws://user:p/tok@127.0.0.1:1/status", "ws://user:p?tok@127.0.0.1:1/status"}) {
    try {
      websocket::ParseWebsocketUrl(url);
      ADD_FAILURE() << url << " accepted";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).find("tok"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("***"), std::string::npos) << e.what();
    }
  }
}

TEST(WebsocketUrl, RefusalsNameThePartInError) {
  struct Case {
    const char* url;
    const char* named;
  };
  const Case cases[] = {
      // A CR or LF would add headers to the request: no blank or control at all.
      {"ws://127.0.0.1:1/status\r\nX-Injected: yes", "不能包含空白或控制字符"},
      {"ws://127.0.0.1:1/status\nX", "不能包含空白或控制字符"},
      {"ws://127.0.0.1:1/a b", "不能包含空白或控制字符"},
      {"ws://127.0.0.1:1/\x7f", "不能包含空白或控制字符"},
      // A "/" in a password: user information, not a port.
      {"ws://user:p/w@127.0.0.1:1/status", "不能包含用户信息"},
      {"ws://user:pw@127.0.0.1:1/status", "不能包含用户信息"},
      {"ws://127.0.0.1:x1/status", "端口无效"},
      {"ws://127.0.0.1:70000/a@b", "端口无效"},
  };
  for (const auto& c : cases) {
    try {
      websocket::ParseWebsocketUrl(c.url);
      ADD_FAILURE() << c.url << " accepted";
    } catch (const Error& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find(c.named), std::string::npos) << text;
      EXPECT_EQ(text.find_first_of("\r\n\x7f"), std::string::npos) << text;
    }
  }
}

TEST(WebsocketUrl, ReadsHostPortAndTarget) {
  struct Case {
    const char* url;
    bool tls;
    const char* host;
    const char* port;
    const char* target;
  };
  const Case cases[] = {
      {"ws://127.0.0.1:8000/status", false, "127.0.0.1", "8000", "/status"},
      {"ws://127.8.9.1", false, "127.8.9.1", "80", "/"},
      {"ws://localhost:9/a?b=1", false, "localhost", "9", "/a?b=1"},
      {"ws://[::1]:5/x", false, "::1", "5", "/x"},
      {"wss://status.example.com/status", true, "status.example.com", "443", "/status"},
      {"wss://10.1.2.3:8443?x", true, "10.1.2.3", "8443", "/?x"},
      // The fragment is never sent.
      {"ws://127.0.0.1:9/md?t=a@b&x=1#access_token=f", false, "127.0.0.1", "9", "/md?t=a@b&x=1"},
      {"ws://127.0.0.1:9#f", false, "127.0.0.1", "9", "/"},
      {"wss://h#f?x", true, "h", "443", "/"},
  };
  for (const auto& c : cases) {
    auto url = websocket::ParseWebsocketUrl(c.url);
    EXPECT_EQ(url.tls, c.tls) << c.url;
    EXPECT_EQ(url.host, c.host) << c.url;
    EXPECT_EQ(url.port, c.port) << c.url;
    EXPECT_EQ(url.target, c.target) << c.url;
  }
}

}  // namespace
}  // namespace corvlib::testing
