#include "webgui/ws_session.h"

#include <chrono>
#include <utility>

#include "webgui/server_loop.h"

namespace lumora2 {
namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {
constexpr std::size_t kMaxPayload = 16777216;
// The page only ever sends short texts; a longer message is read in pieces
// of this size and dropped piece by piece, so no page holds more.
constexpr std::size_t kReadPiece = 65536;
}  // namespace

WsSession::WsSession(boost::asio::ip::tcp::socket socket, ServerLoop& loop)
    : ws_(std::move(socket)), loop_(loop) {
  loop_.PageOpened();
}

WsSession::~WsSession() { loop_.PageClosed(); }

void WsSession::Accept(beast::http::request<beast::http::string_body> request) {
  // Per-message deflate with a small window. Beast compresses every frame
  // once it is negotiated, the first snapshot included.
  websocket::permessage_deflate deflate;
  deflate.server_enable = true;
  deflate.server_max_window_bits = 9;
  deflate.memLevel = 1;
  ws_.set_option(deflate);
  ws_.read_message_max(kMaxPayload);
  // A ping after 30 s of silence, closed after 60 s; sends do not count.
  ws_.set_option(
      websocket::stream_base::timeout{std::chrono::seconds(30), std::chrono::seconds(60), true});
  beast::get_lowest_layer(ws_).expires_never();
  ws_.text(true);
  ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
    if (ec || self->loop_.stopped()) return self->Close();
    if (auto first = self->loop_.NewestMessage()) self->Send(std::move(first));
    if (auto chart = self->loop_.NewestChartMessage()) self->Send(std::move(chart), kChart);
    // After the snapshot, which tells the page whose curve it is.
    self->loop_.SendEquity(self);
    self->loop_.Subscribe(self);
    self->Read();
  });
}

void WsSession::Read() {
  ws_.async_read_some(buffer_, kReadPiece,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                        if (ec) return self->Close();
                        // What the page says does not matter, only that it answers.
                        self->buffer_.consume(self->buffer_.size());
                        if (self->ws_.is_message_done()) self->loop_.OnClientMessage();
                        self->Read();
                      });
}

void WsSession::Send(std::shared_ptr<const std::string> message, Kind kind) {
  if (writing_ != nullptr) {
    waiting_[kind] = std::move(message);
    return;
  }
  writing_ = std::move(message);
  Write();
}

void WsSession::Write() {
  ws_.async_write(boost::asio::buffer(*writing_),
                  [self = shared_from_this()](beast::error_code ec, std::size_t) {
                    if (ec) return self->Close();
                    self->writing_.reset();
                    for (auto& next : self->waiting_) {
                      if (next == nullptr) continue;
                      self->writing_ = std::move(next);
                      break;
                    }
                    const bool next = self->writing_ != nullptr;
                    // The rest of the curve, held back while its last message waited.
                    if (self->equity_behind_ && !self->Waiting(kEquity)) {
                      self->equity_behind_ = false;
                      self->loop_.SendEquity(self);  // writes now only when nothing else is
                    }
                    if (next) self->Write();
                  });
}

void WsSession::Close() {
  beast::error_code ec;
  beast::get_lowest_layer(ws_).socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
  beast::get_lowest_layer(ws_).socket().close(ec);
}

}  // namespace lumora2
