#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/fieldlog.h"
#include "webgui/static_file_server.h"
#include "webgui/web_hand_over.h"
#include "webgui/web_server.h"

namespace lumora2 {

class WsSession;
class HttpSession;

// Everything of the server that lives on its thread: the event loop, the
// listen socket, the connections, the broadcast timer and the Ctrl+C wake-up.
class ServerLoop {
 public:
  ServerLoop(const WebServerConfig& config, std::shared_ptr<WebHandOver> hand_over);
  ~ServerLoop();

  // The thread's body: set-up, listen (reported through `listening`), then
  // the loop until Stop.
  void Run(const std::function<void(bool)>& listening);
  // On the server thread: closes the listen socket and every connection and
  // ends the loop.
  void Stop();
  // From another thread.
  void PostStop();

  boost::asio::io_context& context() { return context_; }
  const StaticFileServer& files() const { return *files_; }
  const WebServerConfig& config() const { return config_; }
  bool stopped() const { return stopped_; }

  // The newest snapshot's message, for a page that has just connected.
  std::shared_ptr<const std::string> NewestMessage() const;
  // The newest snapshot's K-line message, or null when it has no serial.
  std::shared_ptr<const std::string> NewestChartMessage() const;
  // Sends the page what it lacks of the balance curve, unless such a message
  // still waits to be written (then the next call sends the rest).
  void SendEquity(const std::shared_ptr<WsSession>& session);
  // Later broadcasts reach the session.
  void Subscribe(const std::shared_ptr<WsSession>& session);
  // Closed by Stop.
  void Track(const std::shared_ptr<HttpSession>& session);
  void OnClientMessage() { hand_over_->client_messaged = true; }

  // Pages connected at most at once; one more is refused.
  static constexpr int kMaxPages = 64;
  // Counted by each page's WebSocket from its making to its end.
  void PageOpened() { ++pages_; }
  void PageClosed() { --pages_; }
  bool PagesFull() const { return pages_ >= kMaxPages; }

  // Plain HTTP connections open at most at once. At the cap a new one takes
  // the place of the connection idle the longest between two requests; when
  // none is, it is answered 503.
  static constexpr int kMaxHttpConnections = 128;
  // A request, from its first byte (a new connection's from its making) to
  // its last, must arrive within this: slow senders cannot hold the cap.
  static constexpr auto kRequestDeadline = std::chrono::seconds(5);
  // Counted by each HTTP connection from its making to its close.
  void HttpOpened() { ++http_connections_; }
  void HttpClosed() { --http_connections_; }

  // The server's diagnostic lines, on the server thread only.
  fieldlog::Logger& log() { return log_; }
  // A page of its own origin was refused: logged each time, and told on the
  // script's output once (a client must not be able to fill it).
  void NotePageRefused(const std::string& why);
  // Why listening failed (empty while it did not).
  const std::string& listen_problem() const { return listen_problem_; }
  // Whether it failed before listening, over the web root (listen_problem says why).
  bool root_failed() const { return root_failed_; }
  // The lines of the links below the root that are not served (none before
  // the set-up or when it failed).
  std::vector<std::string> links_not_served() const;

 private:
  bool Listen();
  void Accept();
  // Closes the connection idle the longest between two requests; false when
  // none is.
  bool CloseLongestIdle();
  // Out of descriptors or memory: accepting at once would fail again at
  // once, so the next accept waits a while.
  void AcceptLater(const boost::system::error_code& ec);
  void ArmTimer();
  void OnBroadcastTimer();
  void WaitForSigint();
  void ReleaseSigint();

  const WebServerConfig& config_;
  std::shared_ptr<WebHandOver> hand_over_;
  // Before the event loop: sessions its end destroys still count down.
  int pages_ = 0;
  int http_connections_ = 0;
  // A copy of the module's logger, made on the thread that builds the loop.
  fieldlog::Logger log_;
  boost::asio::io_context context_{1};
  boost::asio::ip::tcp::acceptor acceptor_{context_};
  boost::asio::steady_timer timer_{context_};
  boost::asio::steady_timer accept_pause_{context_};
  bool pause_logged_ = false;
  boost::asio::posix::stream_descriptor sigint_reader_{context_};
  int sigint_write_fd_ = -1;
  bool owns_sigint_ = false;
  char sigint_byte_ = 0;
  std::unique_ptr<StaticFileServer> files_;
  std::vector<std::weak_ptr<WsSession>> subscribers_;
  // The serials of the last K-line message broadcast.
  ChartSerials charts_sent_;
  std::vector<std::weak_ptr<HttpSession>> http_sessions_;
  bool stopped_ = false;
  bool refusal_told_ = false;
  std::string listen_problem_;
  bool root_failed_ = false;
};

}  // namespace lumora2
