#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <memory>
#include <string>

namespace lumora2 {

class ServerLoop;

// One page's WebSocket. At most one message of each kind waits behind the
// one being written: a newer one replaces it, so a slow page gets the newest
// instead of a growing queue. What the page sends is read a piece at a time
// and dropped: a page holds no more than one piece however long its message.
class WsSession : public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(boost::asio::ip::tcp::socket socket, ServerLoop& loop);
  ~WsSession();
  WsSession(const WsSession&) = delete;
  WsSession& operator=(const WsSession&) = delete;

  // Completes the upgrade, then sends the newest snapshot, its K-lines and
  // the balance curve so far, and subscribes.
  void Accept(boost::beast::http::request<boost::beast::http::string_body> request);
  enum Kind { kSnapshot, kChart, kEquity, kKinds };
  void Send(std::shared_ptr<const std::string> message, Kind kind = kSnapshot);
  void Close();

 private:
  void Read();
  void Write();

  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  boost::beast::flat_buffer buffer_;
  ServerLoop& loop_;
  std::shared_ptr<const std::string> writing_;
  std::shared_ptr<const std::string> waiting_[kKinds];
};

}  // namespace lumora2
