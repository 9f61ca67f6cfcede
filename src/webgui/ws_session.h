#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <memory>
#include <string>

#include "webgui/equity_history.h"

namespace lumora2 {

class ServerLoop;

// One page's WebSocket. At most one message of each kind waits behind the
// one being written: a newer one replaces it, so a slow page gets the newest
// instead of a growing queue (the balance curve's messages, which carry only
// what changed, are never replaced: the next is made once none waits). What the page sends is read
// a piece at a time and dropped: a page holds no more than one piece however long its message.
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
  // Whether a message of the kind waits behind the one being written.
  bool Waiting(Kind kind) const { return waiting_[kind] != nullptr; }
  // How much of the balance curve the page has been sent.
  EquityHistory::Mark& equity_mark() { return equity_mark_; }
  // The curve changed while its last message still waited: the rest follows
  // once that one is being written.
  void NoteEquityBehind() { equity_behind_ = true; }
  void Close();

 private:
  void Read();
  void Write();

  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  boost::beast::flat_buffer buffer_;
  ServerLoop& loop_;
  std::shared_ptr<const std::string> writing_;
  std::shared_ptr<const std::string> waiting_[kKinds];
  EquityHistory::Mark equity_mark_;
  bool equity_behind_ = false;
};

}  // namespace lumora2
