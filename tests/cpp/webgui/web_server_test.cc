#include "webgui/web_server.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "webgui/equity_history.h"
#include "webgui/server_loop.h"
#include "webgui/web_hand_over.h"

namespace lumora2 {
namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;

// A port that was free a moment ago.
int FreePort() {
  asio::io_context context;
  tcp::acceptor acceptor(context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

std::shared_ptr<const WebData> Snapshot(const std::string& key, int state) {
  auto data = std::make_shared<WebData>(key);
  data->state = state;
  return data;
}

class WebServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lumora2-server-XXXXXX";
    root_ = mkdtemp(pattern);
    std::ofstream(root_ / "index.html") << "<!DOCTYPE html>";
    port_ = FreePort();
    hand_over_->SetNewest(Snapshot("first", 1));
    WebServerConfig config{ParseWebGuiAddress(std::to_string(port_)), root_, {"i", "m"}};
    server_ = std::make_unique<WebServer>(config, hand_over_);
    ASSERT_TRUE(server_->Start());
  }
  void TearDown() override {
    server_.reset();
    fs::remove_all(root_);
  }

  std::string OwnOrigin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // A connected page, from the page's own origin unless told; `origin` empty
  // sends none.
  std::unique_ptr<websocket::stream<tcp::socket>> Connect(std::optional<std::string> given = {}) {
    const std::string origin = given.value_or(OwnOrigin());
    auto ws = std::make_unique<websocket::stream<tcp::socket>>(context_);
    tcp::resolver resolver(context_);
    asio::connect(ws->next_layer(), resolver.resolve("127.0.0.1", std::to_string(port_)));
    ws->set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
      if (!origin.empty()) req.set(http::field::origin, origin);
    }));
    websocket::permessage_deflate deflate;
    deflate.client_enable = true;
    ws->set_option(deflate);
    ws->handshake("127.0.0.1:" + std::to_string(port_), "/ws");
    return ws;
  }

  std::string Read(websocket::stream<tcp::socket>& ws) {
    beast::flat_buffer buffer;
    ws.read(buffer);
    return beast::buffers_to_string(buffer.data());
  }

  fs::path root_;
  int port_ = 0;
  asio::io_context context_;
  std::shared_ptr<WebHandOver> hand_over_ = std::make_shared<WebHandOver>();
  std::unique_ptr<WebServer> server_;
};

TEST_F(WebServerTest, APageGetsTheNewestSnapshotThenTheBroadcasts) {
  auto ws = Connect();
  EXPECT_NE(Read(*ws).find(R"("trade":{"first")"), std::string::npos);

  hand_over_->Push(Snapshot("second", 1));
  EXPECT_NE(Read(*ws).find(R"("trade":{"second")"), std::string::npos);
  EXPECT_FALSE(hand_over_->client_messaged);

  // The page's answer is noticed; the final snapshot ends the broadcasts.
  ws->write(asio::buffer(std::string("{\"aid\":\"peek_message\"}")));
  for (int i = 0; i < 2000 && !hand_over_->client_messaged; ++i) {  // 10 s at most
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(hand_over_->client_messaged);
  hand_over_->Push(Snapshot("final", 2));
  EXPECT_NE(Read(*ws).find(R"("trade":{"final")"), std::string::npos);
  for (int i = 0; i < 2000 && !hand_over_->final_data_sent; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(hand_over_->final_data_sent);
  hand_over_->Push(Snapshot("after", 2));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_NE(hand_over_->Take(), nullptr);  // no longer taken out
}

// Applies the curve's messages as the page does (each replaces the curve from its "from" on)
// until the curve is `expected`; the other messages are skipped. False when it never is.
bool FollowCurve(websocket::stream<tcp::socket>& ws, std::vector<EquityPoint>& curve,
                 const std::vector<EquityPoint>& expected) {
  for (int i = 0; i < 50 && curve != expected; ++i) {
    beast::flat_buffer buffer;
    ws.read(buffer);
    rapidjson::Document message;
    message.Parse(beast::buffers_to_string(buffer.data()).c_str());
    if (std::string(message["aid"].GetString()) != "lumora_equity") continue;
    curve.resize(std::min<std::size_t>(curve.size(), message["from"].GetUint64()));
    for (const auto& point : message["data"].GetArray()) {
      curve.push_back({point[0].GetInt64(), point[1].GetDouble()});
    }
  }
  return curve == expected;
}

TEST_F(WebServerTest, APageGetsTheBalanceCurveAfterTheSnapshotThenWhatEachStepAdds) {
  hand_over_->AddEquity(1000, 10.0, false);
  hand_over_->AddEquity(2000, 12.5, false);
  auto ws = Connect();
  EXPECT_NE(Read(*ws).find(R"("trade":{"first")"), std::string::npos);
  EXPECT_EQ(Read(*ws), R"({"aid":"lumora_equity","from":0,"data":[[1000,10.0],[2000,12.5]]})");
  // Steps that build no snapshot reach the page too: the newest point again, and after it.
  std::vector<EquityPoint> curve{{1000, 10.0}, {2000, 12.5}};
  hand_over_->AddEquity(2000, 12.0, false);
  hand_over_->AddEquity(3000, 11.0, false);
  EXPECT_TRUE(FollowCurve(*ws, curve, {{1000, 10.0}, {2000, 12.0}, {3000, 11.0}}));
  // Only what changed: the newest point, which a step at its time may still replace, on.
  hand_over_->Push(Snapshot("second", 1));
  EXPECT_NE(Read(*ws).find(R"("trade":{"second")"), std::string::npos);
  hand_over_->AddEquity(4000, 11.5, false);
  EXPECT_EQ(Read(*ws), R"({"aid":"lumora_equity","from":2,"data":[[3000,11.0],[4000,11.5]]})");
}

TEST_F(WebServerTest, AForeignOriginIsRefused) {
  const std::string port = std::to_string(port_);
  // Origins that only start with the page's own are foreign too.
  // No Origin at all: not a page in a browser.
  for (const std::string& origin :
       {std::string(), std::string("http://evil.example"), "http://127.0.0.1:" + port + "0",
        "http://localhost:" + port + ".evil.example",
        "http://127.0.0.1:" + port + "@evil.example"}) {
    SCOPED_TRACE(origin);
    EXPECT_THROW(Connect(origin), boost::system::system_error);
  }
  auto ws = Connect("http://localhost:" + std::to_string(port_));
  EXPECT_FALSE(Read(*ws).empty());
}

TEST_F(WebServerTest, StopClosesThePagesAndEndsTheThread) {
  auto ws = Connect();
  Read(*ws);
  server_->Stop();
  server_->Join();
  beast::flat_buffer buffer;
  boost::system::error_code ec;
  ws->read(buffer, ec);
  EXPECT_TRUE(ec);
  tcp::socket socket(context_);
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ec);
  EXPECT_TRUE(ec);
}

// One GET on a connected socket: the status and the body.
std::pair<unsigned, std::string> GetOn(tcp::socket& socket, const std::string& target) {
  http::request<http::empty_body> request(http::verb::get, target, 11);
  request.set(http::field::host, "127.0.0.1");
  http::write(socket, request);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(socket, buffer, response);
  return {response.result_int(), response.body()};
}

// Whether the server has closed the connection (nothing to read is open).
bool ClosedByServer(tcp::socket& socket) {
  socket.non_blocking(true);
  char byte;
  boost::system::error_code ec;
  socket.read_some(asio::buffer(&byte, 1), ec);
  socket.non_blocking(false);
  return ec && ec != asio::error::would_block;
}

// As many plain connections as the server takes, each handed to `then` once
// connected (accepted in order, each a session before the next).
std::vector<std::unique_ptr<tcp::socket>> FillTheCap(
    asio::io_context& context, int port, const std::function<void(tcp::socket&)>& then) {
  const tcp::endpoint server(asio::ip::make_address("127.0.0.1"), port);
  std::vector<std::unique_ptr<tcp::socket>> sockets;
  for (int i = 0; i < ServerLoop::kMaxHttpConnections; ++i) {
    sockets.push_back(std::make_unique<tcp::socket>(context));
    sockets.back()->connect(server);
    then(*sockets.back());
  }
  return sockets;
}

// The status and body of a GET on a new connection.
std::pair<unsigned, std::string> GetOnNew(asio::io_context& context, int port,
                                          const std::string& target) {
  tcp::socket socket(context);
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  return GetOn(socket, target);
}

TEST_F(WebServerTest, PlainConnectionsPastTheCapAreAnswered503) {
  // New connections that have not sent their request yet.
  auto idle = FillTheCap(context_, port_, [](tcp::socket&) {});
  const auto [status, body] = GetOnNew(context_, port_, "/url");
  EXPECT_EQ(status, 503u);
  EXPECT_NE(body.find(std::to_string(ServerLoop::kMaxHttpConnections)), std::string::npos);
  // Once some have gone, a new connection is served again.
  idle.resize(idle.size() - 4);
  unsigned later = 0;
  for (int i = 0; i < 200 && later != 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    later = GetOnNew(context_, port_, "/url").first;
  }
  EXPECT_EQ(later, 200u);
}

TEST_F(WebServerTest, AtTheCapTheLongestIdleKeepAliveConnectionMakesRoom) {
  auto kept = FillTheCap(context_, port_, [](tcp::socket& socket) {
    EXPECT_EQ(GetOn(socket, "/url").first, 200u);  // then kept alive, idle
  });
  // A plain request and the page's own upgrade, each in place of the
  // connection idle the longest (the first one stays open, so that the page
  // still finds the cap reached).
  tcp::socket over(context_);
  over.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
  EXPECT_EQ(GetOn(over, "/url").first, 200u);
  auto page = Connect();
  EXPECT_FALSE(Read(*page).empty());
  EXPECT_TRUE(ClosedByServer(*kept[0]));
  EXPECT_TRUE(ClosedByServer(*kept[1]));
  EXPECT_FALSE(ClosedByServer(*kept[2]));
  EXPECT_EQ(GetOn(*kept[2], "/url").first, 200u);
}

TEST_F(WebServerTest, RequestsSentSlowlyAreCutAtTheDeadline) {
  auto slow = FillTheCap(context_, port_, [](tcp::socket& socket) {
    asio::write(socket, asio::buffer(std::string("GET /url HTTP/1.1\r\n")));
  });
  EXPECT_EQ(GetOnNew(context_, port_, "/url").first, 503u);  // none of them idle
  // One more byte of a header from each every quarter second, until the
  // server has closed them all (or well past the deadline).
  const auto give_up =
      std::chrono::steady_clock::now() + ServerLoop::kRequestDeadline + std::chrono::seconds(3);
  std::vector<bool> closed(slow.size(), false);
  int open = static_cast<int>(slow.size());
  while (open > 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    for (std::size_t i = 0; i < slow.size(); ++i) {
      if (closed[i]) continue;
      if (ClosedByServer(*slow[i])) {
        closed[i] = true;
        --open;
        continue;
      }
      boost::system::error_code ignored;
      asio::write(*slow[i], asio::buffer("X", 1), ignored);
    }
  }
  EXPECT_EQ(open, 0);
  EXPECT_EQ(GetOnNew(context_, port_, "/url").first, 200u);
}

// Requests sent together in one write: each is answered in turn from the
// bytes already received, without waiting for more.
TEST_F(WebServerTest, PipelinedRequestsAreAnsweredFromTheBytesReceived) {
  beast::tcp_stream stream(context_);
  stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
  std::string requests;
  for (const char* target : {"/url", "/index.html", "/url"}) {
    requests += "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  }
  asio::write(stream.socket(), asio::buffer(requests));
  beast::flat_buffer buffer;
  std::vector<std::string> bodies;
  for (int i = 0; i < 3; ++i) {
    // A server waiting for bytes that never come fails the read, not the run.
    stream.expires_after(std::chrono::seconds(5));
    http::response<http::string_body> response;
    boost::system::error_code ec;
    http::async_read(stream, buffer, response,
                     [&](boost::system::error_code e, std::size_t) { ec = e; });
    context_.restart();
    context_.run();
    ASSERT_FALSE(ec) << "response " << i << ": " << ec.message();
    EXPECT_EQ(response.result_int(), 200u);
    bodies.push_back(response.body());
  }
  EXPECT_EQ(bodies[1], "<!DOCTYPE html>");
  EXPECT_EQ(bodies[0], bodies[2]);
}

TEST_F(WebServerTest, ABusyPortFailsToListen) {
  WebServerConfig config{ParseWebGuiAddress(std::to_string(port_)), root_, {"i", "m"}};
  WebServer second(config, std::make_shared<WebHandOver>());
  EXPECT_FALSE(second.Start());
}

}  // namespace
}  // namespace lumora2
