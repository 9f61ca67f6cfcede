/*
 * Runs the page server on its own io_context. Run loads the web root, hooks Ctrl+C through a pipe,
 * listens and accepts, arms the broadcast timer, and then runs the context until Stop. Each
 * accepted socket becomes an HttpSession. Past the connection cap, the longest-idle connection is
 * closed to make room; if none is idle, the new one is refused. Every broadcast period, the timer
 * takes the newest snapshot from the hand-over and sends its JSON to each subscribed WebSocket.
 * The charts go out only when they changed, and each session gets the equity points its own mark
 * lacks. Session lists hold weak pointers, so closed sessions drop away without the loop keeping
 * them alive.
 */
#include "webgui/server_loop.h"

#include <fcntl.h>
#include <unistd.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "base/escaped_controls.h"
#include "pyglue/global_log.h"
#include "webgui/chart_serials.h"
#include "webgui/equity_history.h"
#include "webgui/http_session.h"
#include "webgui/sigint_stop.h"
#include "webgui/web_data_json.h"
#include "webgui/web_gui_address.h"
#include "webgui/ws_session.h"

namespace lumora2 {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {
// At most 20 broadcasts per second.
constexpr auto kBroadcastPeriod = std::chrono::milliseconds(50);
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
// The script goes on after the first Ctrl+C: its user must know why.
constexpr const char* kSigintStopLine =
    " INFO - 收到 Ctrl+C, 网页已停止; 再按一次 Ctrl+C 可中断仍在运行的策略.";

// Errors that end only when connections close or memory is freed.
bool IsExhausted(const boost::system::error_code& ec) {
  // All of these clear up only when descriptors or memory are freed, so accepting pauses instead
  // of retrying in a tight loop.
  return ec == asio::error::no_descriptors || ec == boost::system::errc::too_many_files_open ||
         ec == boost::system::errc::too_many_files_open_in_system ||
         ec == asio::error::no_buffer_space || ec == asio::error::no_memory;
}

// Drops the sessions that have gone away.
template <class Session>
void Prune(std::vector<std::weak_ptr<Session>>& sessions) {
  // Removes weak pointers whose session has been destroyed.
  std::erase_if(sessions, [](const auto& s) { return s.expired(); });
}
}  // namespace

ServerLoop::ServerLoop(const WebServerConfig& config, std::shared_ptr<WebHandOver> hand_over)
    : config_(config), hand_over_(std::move(hand_over)), log_(GlobalLogger()) {}

ServerLoop::~ServerLoop() {
  // The Ctrl+C hook is removed before the pipe end it was given is closed.
  ReleaseSigint();
  if (sigint_write_fd_ >= 0) close(sigint_write_fd_);
}

void ServerLoop::ReleaseSigint() {
  if (owns_sigint_) RemoveSigintStop();
  owns_sigint_ = false;
}

void ServerLoop::Run(const std::function<void(bool)>& listening) {
  try {
    // On failure, nothing else is set up: no pipe, no listening and no timer.
    files_ = std::make_unique<StaticFileServer>(config_.root, &log_);
  } catch (const std::runtime_error& e) {
    // Told by Start, with the line that blames the folder.
    listen_problem_ = e.what();
    root_failed_ = true;
    listening(false);
    return;
  }
  int fds[2];
  // A non-blocking, close-on-exec pipe: the handler gets the write end and the context watches the
  // read end. If the pipe cannot be made, the server runs without the Ctrl+C stop.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    sigint_reader_.assign(fds[0]);
    sigint_write_fd_ = fds[1];
    // Only one server at a time stops on Ctrl+C.
    owns_sigint_ = InstallSigintStop(sigint_write_fd_);
    // Only the server that got the hook waits on the pipe.
    if (owns_sigint_) WaitForSigint();
  }
  const bool listens = Listen();
  listening(listens);
  if (listens) Accept();
  // The timer is armed even when listening failed, so snapshots are still taken from the
  // hand-over.
  ArmTimer();
  context_.run();
  ReleaseSigint();
}

bool ServerLoop::Listen() {
  boost::system::error_code ec;
  // A numeric address is used as it is; otherwise the name is resolved and the first result taken.
  asio::ip::address address = asio::ip::make_address(config_.address.host, ec);
  if (ec) {
    tcp::resolver resolver(context_);
    auto found = resolver.resolve(config_.address.host, "", ec);
    if (ec || found.empty()) {
      listen_problem_ = "网页服务器的地址 " + EscapedControls(config_.address.host) +
                        " 无法解析 (" + (ec ? ec.message() : std::string("no address")) + ").";
      return false;
    }
    address = found.begin()->endpoint().address();
  }
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(config_.address.port));
  acceptor_.open(endpoint.protocol(), ec);
  // Each step runs only if the previous one succeeded; reuse_address lets a restart bind a port
  // still in TIME_WAIT.
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    listen_problem_ = "网页服务器无法在 " + EscapedControls(UrlHost(config_.address.host)) + ":" +
                      std::to_string(config_.address.port) + " 监听 (" + ec.message() + ").";
    // The acceptor is closed whichever step failed.
    acceptor_.close(ec);
    return false;
  }
  return true;
}

void ServerLoop::Accept() {
  acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
    // After Stop, or once the acceptor is closed, the aborted accept is not re-armed.
    if (stopped_ || !acceptor_.is_open()) return;
    if (IsExhausted(ec)) return AcceptLater(ec);
    if (!ec) {
      // A successful accept resets the flag, so the next shortage is logged again.
      pause_logged_ = false;
      // Past the cap a connection only gets its 503, unless an idle one
      // makes room.
      const bool refused = http_connections_ >= kMaxHttpConnections && !CloseLongestIdle();
      auto session = std::make_shared<HttpSession>(std::move(socket), *this, refused);
      Track(session);
      session->Start();
    }
    // Accepting is re-armed after success and after any error other than exhaustion.
    Accept();
  });
}

bool ServerLoop::CloseLongestIdle() {
  std::shared_ptr<HttpSession> longest;
  for (const auto& weak : http_sessions_) {
    auto session = weak.lock();
    if (session == nullptr || !session->idle()) continue;
    // The earliest idle_since wins: the connection that has waited longest.
    if (longest == nullptr || session->idle_since() < longest->idle_since()) longest = session;
  }
  if (longest == nullptr) return false;
  // Close lowers the loop's connection count through HttpClosed.
  longest->Close();
  return true;
}

void ServerLoop::AcceptLater(const boost::system::error_code& ec) {
  if (!pause_logged_) {
    // Once per shortage, not once per attempt.
    pause_logged_ = true;
    log_.Field("level", "error")
        .Field("msg", "页面服务器暂时无法接受新连接, 稍后重试")
        .Field("error", ec.message())
        .Commit(fieldlog::kLevelError);
  }
  // Stop cancels this timer; the callback also checks stopped_ and the acceptor.
  accept_pause_.expires_after(kAcceptPause);
  accept_pause_.async_wait([this](boost::system::error_code ec) {
    if (!ec && !stopped_ && acceptor_.is_open()) Accept();
  });
}

void ServerLoop::ArmTimer() {
  timer_.expires_after(kBroadcastPeriod);
  timer_.async_wait([this](boost::system::error_code ec) {
    if (!ec && !stopped_) OnBroadcastTimer();
  });
}

void ServerLoop::OnBroadcastTimer() {
  // Take can return null when there is no new snapshot; equity is still sent below.
  hand_over_->CatchUp();
  std::shared_ptr<const WebData> data = hand_over_->Take();
  if (data != nullptr) {
    auto message = std::make_shared<const std::string>(WebDataToJson(*data));
    Prune(subscribers_);
    for (const auto& weak : subscribers_) {
      if (auto session = weak.lock()) session->Send(message);
    }
    // The K-lines only when a serial moved (an unchanged one keeps its copy)
    // and a page is there to read them: a new page gets the newest at once.
    if (!subscribers_.empty() && data->charts != charts_sent_) {
      charts_sent_ = data->charts;
      auto chart = std::make_shared<const std::string>(ChartSerialsToJson(data->charts));
      for (const auto& weak : subscribers_) {
        if (auto session = weak.lock()) session->Send(chart, WsSession::kChart);
      }
    }
    hand_over_->client_messaged = false;
  }
  // Each step's balance, also of the steps that built no snapshot; with the
  // final snapshot, the curve up to the end.
  Prune(subscribers_);
  for (const auto& weak : subscribers_) {
    // Equity goes out on every tick, not just on ticks with a snapshot.
    if (auto session = weak.lock()) SendEquity(session);
  }
  if (data != nullptr && data->state == 2) {
    // The finished backtest's snapshot is the last one broadcast.
    hand_over_->final_data_sent = true;
    // The timer is not re-armed, so broadcasting ends with this tick.
    return;
  }
  ArmTimer();
}

void ServerLoop::NotePageRefused(const std::string& why) {
  log_.Field("level", "error").Field("msg", "网页连接被拒绝: " + why).Commit(fieldlog::kLevelError);
  // Every refusal is logged, but only the first is printed.
  if (refusal_told_) return;
  refusal_told_ = true;
  PrintServerLine(" ERROR - 网页连接被拒绝: " + why);
}

void ServerLoop::WaitForSigint() {
  sigint_reader_.async_read_some(asio::buffer(&sigint_byte_, 1),
                                 [this](boost::system::error_code ec, std::size_t) {
                                   // The error case includes the reader being closed by Stop.
                                   if (ec) return;
                                   PrintServerLine(kSigintStopLine);
                                   Stop();
                                 });
}

std::shared_ptr<const std::string> ServerLoop::NewestMessage() const {
  std::shared_ptr<const WebData> newest = hand_over_->Newest();
  if (newest == nullptr) return nullptr;
  return std::make_shared<const std::string>(WebDataToJson(*newest));
}

std::shared_ptr<const std::string> ServerLoop::NewestChartMessage() const {
  std::shared_ptr<const WebData> newest = hand_over_->Newest();
  // Null also when the snapshot has no serials, so no empty chart message is made.
  if (newest == nullptr || newest->charts.empty()) return nullptr;
  return std::make_shared<const std::string>(ChartSerialsToJson(newest->charts));
}

std::vector<std::string> ServerLoop::links_not_served() const {
  return files_ != nullptr ? files_->links_not_served() : std::vector<std::string>();
}

void ServerLoop::SendEquity(const std::shared_ptr<WsSession>& session) {
  if (stopped_) return;
  // While an earlier equity message is still queued, the session's mark stays put, so a later tick
  // sends everything that piled up.
  if (session->Waiting(WsSession::kEquity)) return session->NoteEquityBehind();
  std::size_t from = 0;
  std::vector<EquityPoint> points;
  // EquityChanges advances the session's mark only when it returns true.
  if (!hand_over_->EquityChanges(&session->equity_mark(), &from, &points)) return;
  session->Send(std::make_shared<const std::string>(EquityPointsToJson(from, points)),
                WsSession::kEquity);
}

void ServerLoop::Subscribe(const std::shared_ptr<WsSession>& session) {
  Prune(subscribers_);
  subscribers_.push_back(session);
}

void ServerLoop::Track(const std::shared_ptr<HttpSession>& session) {
  Prune(http_sessions_);
  http_sessions_.push_back(session);
}

void ServerLoop::Stop() {
  // Repeated calls do nothing after the first.
  if (stopped_) return;
  stopped_ = true;
  boost::system::error_code ec;
  // The acceptor and timers stop first, so no new session or broadcast starts while the existing
  // ones are closed.
  acceptor_.close(ec);
  timer_.cancel();
  accept_pause_.cancel();
  sigint_reader_.close(ec);
  for (const auto& weak : subscribers_) {
    if (auto session = weak.lock()) session->Close();
  }
  for (const auto& weak : http_sessions_) {
    if (auto session = weak.lock()) session->Close();
  }
  subscribers_.clear();
  http_sessions_.clear();
  // Makes run return even if operations are still pending.
  context_.stop();
}

void ServerLoop::PostStop() {
  // Posting runs Stop inside the context's own run loop, where the sessions and timers are
  // handled.
  asio::post(context_, [this] { Stop(); });
}

}  // namespace lumora2
