#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "webgui/http_routes.h"

namespace lumora2 {

class ServerLoop;

// One HTTP connection: reads requests, answers the routes, streams files
// chunk by chunk, and hands WebSocket upgrades over.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  // A `refused` connection (past the server's cap) answers its first
  // request with 503 and closes.
  HttpSession(boost::asio::ip::tcp::socket socket, ServerLoop& loop, bool refused);
  ~HttpSession();
  void Start() { ReadRequest(); }
  // Closes the socket; the connection no longer counts against the cap.
  void Close();
  // Between two requests, no byte of the next one received yet.
  bool idle() const { return idle_; }
  std::chrono::steady_clock::time_point idle_since() const { return idle_since_; }

 private:
  // Waits, idle, for the first byte of the next request.
  void Read();
  // Reads the request within the request deadline.
  void ReadRequest();
  void OnRequest();
  void Upgrade();
  // A header of the request, empty when absent.
  std::string_view Header(boost::beast::http::field name) const;
  // Why a page of this request's own origin would not be let in now; empty
  // when it would.
  std::string PageRefusal() const;
  static std::string PagesFullText();
  void Answer(const HttpReply& reply);
  // Answers `status` (with `text`, when any) and closes.
  void Refuse(unsigned status, std::string text);
  // Writes `chunk` of the file at `offset`, then the rest.
  void StreamFile(std::shared_ptr<const std::string> chunk, std::uintmax_t offset);
  void Finish();

  boost::beast::tcp_stream stream_;
  boost::beast::flat_buffer buffer_;
  ServerLoop& loop_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  boost::beast::http::request<boost::beast::http::string_body> request_;
  std::shared_ptr<void> response_;  // kept alive while it is written
  const FileChunkCache* file_ = nullptr;
  bool keep_alive_ = false;
  bool refused_ = false;
  bool idle_ = false;
  bool closed_ = false;
  std::chrono::steady_clock::time_point idle_since_;
};

}  // namespace lumora2
