#pragma once

// A websocket client whose input, output and callbacks all run on the
// io_context it is given (the caller's worker thread runs it).
//
// Connect takes:
//   - "wss://host[:port]/path": TLS, the server certificate is verified
//     against the system store plus the CAs of LUMORA2_CA_FILE;
//   - "ws://host[:port]/path" only for a loopback host: the handshake
//     carries the user's access token, which must not cross a network in
//     the clear;
//   - an empty text: the library's simulated trading-status service, in
//     process, on the same io_context and speaking the same protocol.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace fieldlog {
class Logger;
}

namespace corvlib {

// One open connection. Send may be called from any thread: the text is
// queued and written in order on the io_context. The queue is bounded: a peer
// that stops reading while more keeps being sent ends the connection (the
// cause says so) instead of growing it for ever.
class WebsocketSession {
 public:
  virtual ~WebsocketSession() = default;
  virtual void Send(const std::string& text) = 0;
  // Send, then `written` on the io_context once the text has left the queue
  // (never when the connection ended first): a sender that keeps one text of
  // a kind queued at a time.
  virtual void SendThen(const std::string& text, std::function<void()> written) = 0;
  // Starts a normal close; the close callback follows on the io_context.
  virtual void Close() = 0;
  // Why the connection ended, for a message to the user: the error, or the
  // service's close code and reason. Set before the close callback runs and
  // read on the io_context's thread (or after it); empty while open.
  virtual std::string CloseCause() const { return {}; }
};

class WebsocketClient : public std::enable_shared_from_this<WebsocketClient> {
 public:
  using SessionCallback = std::function<void(std::shared_ptr<WebsocketSession>)>;
  using MessageCallback =
      std::function<void(std::shared_ptr<WebsocketSession>, const std::string&)>;

  // The io_context must outlive the client's work (stop and join it first).
  // The logger is copied and used on the io_context's thread only.
  static std::shared_ptr<WebsocketClient> Create(boost::asio::io_context* io,
                                                 const fieldlog::Logger& logger);
  virtual ~WebsocketClient() = default;

  // Sent with the opening handshake; values are never logged.
  std::shared_ptr<WebsocketClient> AddHeader(const std::string& name, const std::string& value);
  std::shared_ptr<WebsocketClient> OnOpen(SessionCallback callback);
  // Also called when connecting fails, so a waiter learns of it.
  std::shared_ptr<WebsocketClient> OnClose(SessionCallback callback);
  // Once per received text message.
  std::shared_ptr<WebsocketClient> OnMessage(MessageCallback callback);

  // Starts connecting; the work is done while the io_context runs. A URL
  // that may not be used (another scheme, plain ws:// to a host that is not
  // loopback, no host) throws corvlib::Error at once.
  void Connect(const std::string& url);

  // The session of the connection (empty before Connect).
  std::shared_ptr<WebsocketSession> GetSession() const { return session_; }

  // What a session needs of its client; set before Connect, read after.
  struct Handlers {
    std::vector<std::pair<std::string, std::string>> headers;
    SessionCallback on_open;
    SessionCallback on_close;
    MessageCallback on_message;
  };

 protected:
  WebsocketClient(boost::asio::io_context* io, const fieldlog::Logger& logger);

 private:
  boost::asio::io_context* io_;
  std::shared_ptr<fieldlog::Logger> logger_;
  std::shared_ptr<Handlers> handlers_ = std::make_shared<Handlers>();
  std::shared_ptr<WebsocketSession> session_;
};

}  // namespace corvlib
