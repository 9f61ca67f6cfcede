/*
 * Runs one client websocket connection over plain TCP or TLS, driving every step on a single
 * strand. Start sets the TLS host check, then resolve, connect, optional TLS handshake and the
 * websocket upgrade chain through completion handlers, each holding a shared_ptr to the session.
 * After the upgrade a read loop hands text messages to on_message, while sent texts queue in
 * outbox_ and are written one at a time. Every failure, and the end of a close, goes through Fail,
 * which records the cause, logs real errors, closes the socket and calls on_close once.
 * StartBeastSession picks the plain or TLS variant from the parsed URL and starts it.
 */
#include "websocket/beast_session.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <deque>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/escaped_controls.h"
#include "base/fieldlog.h"
#include "base/symbol_texts.h"
#include "corvlib/error.h"
#include "corvlib/settings.h"
#include "websocket/prompt_close_stream.h"

namespace corvlib::websocket {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = boost::beast::websocket;
using tcp = asio::ip::tcp;
using PlainStream = PromptCloseTcpStream;
using TlsStream = PromptCloseTlsStream;

// Bounds the TCP connect and, with a fresh deadline, the TLS handshake; Handshake clears it before
// the upgrade, so it never limits an open connection.
constexpr auto kConnectTimeout = std::chrono::seconds(30);
// Texts waiting to be written; a peer that reads nothing fills it.
constexpr std::size_t kMaxQueuedBytes = 16u << 20;
// Reported as the cause, in place of the error's own message, when SendThen refuses a text for the
// bound.
constexpr const char* kQueueFullCause = "服务不读取发给它的消息, 发送队列已满";

// One connection; Stream is PlainStream or TlsStream. Every member is
// touched only on the strand, which Send posts onto.
template <class Stream>
class BeastSession : public WebsocketSession,
                     public std::enable_shared_from_this<BeastSession<Stream>> {
 public:
  // Chooses at compile time the TLS-only steps: the certificate name check in Start, the TLS
  // handshake in OnConnected, and leaving resolved addresses unfiltered in OnResolved.
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

  // The extra arguments build the transport under ws_: none for the plain stream, the ssl::context
  // for TLS. The resolver and the stream are both bound to the one strand.
  template <class... NextLayerArgs>
  BeastSession(asio::io_context& io, WebsocketUrl url,
               std::shared_ptr<const WebsocketClient::Handlers> handlers,
               std::shared_ptr<fieldlog::Logger> logger, NextLayerArgs&&... args)
      : strand_(asio::make_strand(io)),
        resolver_(strand_),
        ws_(strand_, std::forward<NextLayerArgs>(args)...),
        url_(std::move(url)),
        handlers_(std::move(handlers)),
        logger_(std::move(logger)) {}

  // Needs a session already owned by a shared_ptr, because shared_from_this requires it; the TLS
  // setup runs in the caller's thread, so a failure there throws to the caller instead of reaching
  // on_close.
  void Start() {
    if constexpr (kTls) {
      SSL* ssl = ws_.next_layer().native_handle();
      boost::system::error_code not_an_address;
      // Only tests whether the host is a literal IP address: an IP is matched against the
      // certificate's IP entries, while a name is matched as a hostname and also sent as SNI.
      asio::ip::make_address(url_.host, not_an_address);
      // The certificate must name the host we asked for.
      const bool named =
          !not_an_address
              ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), url_.host.c_str()) == 1
              : SSL_set1_host(ssl, url_.host.c_str()) == 1 &&
                    SSL_set_tlsext_host_name(ssl, url_.host.c_str()) == 1;
      // Thrown before any I/O has been started.
      if (!named) throw Error("TLS 主机名设置失败: " + url_.host);
    }
    auto self = this->shared_from_this();
    // The resolver is bound to the strand, so resolution starts there; self keeps the session
    // alive through the whole chain of handlers.
    asio::dispatch(strand_, [self] {
      self->resolver_.async_resolve(
          self->url_.host, self->url_.port,
          [self](beast::error_code ec, tcp::resolver::results_type results) {
            self->OnResolved(ec, std::move(results));
          });
    });
  }

  void Send(const std::string& text) override { SendThen(text, nullptr); }

  // The text is copied into the posted task. A text sent before the upgrade waits in outbox_ until
  // it completes. written runs only after its own text is fully written, and never once the
  // session has ended or that write has failed.
  void SendThen(const std::string& text, std::function<void()> written) override {
    auto self = this->shared_from_this();
    asio::post(strand_, [self, text, written = std::move(written)]() mutable {
      if (self->closed_) return;
      // One text of any size goes; more wait only up to the bound.
      if (!self->outbox_.empty() && self->queued_bytes_ + text.size() > kMaxQueuedBytes) {
        // An overflow ends the whole session instead of dropping just this one text.
        return self->Fail("write", asio::error::no_buffer_space, kQueueFullCause);
      }
      self->queued_bytes_ += text.size();
      self->outbox_.push_back({std::move(text), std::move(written)});
      // Only one async_write may be in flight, so while writing_ is set a new text simply waits;
      // the write handler starts the next.
      if (self->open_ && !self->writing_) self->WriteNext();
    });
  }

  // Empty until Fail has run.
  std::string CloseCause() const override { return cause_; }

  // Only starts the closing handshake and ignores its completion; the read loop then meets the
  // close and reports it through Fail. Does nothing before the upgrade has succeeded, or once a
  // close has been requested.
  void Close() override {
    auto self = this->shared_from_this();
    asio::post(strand_, [self] {
      if (!self->open_ || self->closing_) return;
      self->closing_ = true;
      self->ws_.async_close(ws::close_code::normal, [self](beast::error_code) {});
    });
  }

 private:
  // The plain stream may only reach loopback addresses. This is checked for every resolved
  // address, not just the name, so a name that resolves elsewhere is still refused.
  void OnResolved(beast::error_code ec, tcp::resolver::results_type results) {
    if (ec) return Fail("resolve", ec);
    std::vector<tcp::endpoint> endpoints;
    for (const auto& entry : results) {
      // Plain text only ever to this machine, whatever the name resolves to.
      if (!kTls && !entry.endpoint().address().is_loopback()) continue;
      endpoints.push_back(entry.endpoint());
    }
    // If every address was dropped, for example a plain-text name that resolves only to remote
    // addresses, this fails like an unknown host.
    if (endpoints.empty()) return Fail("resolve", asio::error::host_not_found);
    auto& lowest = beast::get_lowest_layer(ws_);
    lowest.expires_after(kConnectTimeout);
    auto self = this->shared_from_this();
    // Tries the endpoints in order until one connects, all within the one deadline set above.
    lowest.async_connect(
        endpoints, [self](beast::error_code ec, const tcp::endpoint&) { self->OnConnected(ec); });
  }

  void OnConnected(beast::error_code ec) {
    if (ec) return Fail("connect", ec);
    auto self = this->shared_from_this();
    if constexpr (kTls) {
      // Gives the TLS handshake its own fresh 30-second deadline.
      beast::get_lowest_layer(ws_).expires_after(kConnectTimeout);
      ws_.next_layer().async_handshake(asio::ssl::stream_base::client,
                                       [self](beast::error_code ec) {
                                         if (ec) return self->Fail("tls", ec);
                                         self->Handshake();
                                       });
    } else {
      Handshake();
    }
  }

  void Handshake() {
    // From here on, the stream's suggested client timeouts govern the upgrade and the open
    // connection, instead of the transport's deadline.
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(ws::stream_base::timeout::suggested(beast::role_type::client));
    auto handlers = handlers_;
    // The decorator holds its own copy of the handlers pointer, so the headers outlive any call to
    // it; request.set replaces any header of the same name that the request already has.
    ws_.set_option(ws::stream_base::decorator([handlers](ws::request_type& request) {
      for (const auto& [name, value] : handlers->headers) request.set(name, value);
    }));
    // Every message sent from here on goes out as a text frame.
    ws_.text(true);
    auto self = this->shared_from_this();
    ws_.async_handshake(response_, url_.host + ":" + url_.port, url_.target,
                        [self](beast::error_code ec) {
                          if (ec) return self->Fail("handshake", ec);
                          // open_ must be set before queued texts are flushed, so that later sends
                          // start their writes directly.
                          self->open_ = true;
                          if (self->handlers_->on_open) self->handlers_->on_open(self);
                          if (!self->outbox_.empty() && !self->writing_) self->WriteNext();
                          self->ReadNext();
                        });
  }

  // Each read gathers one whole message. Binary messages are dropped, and the buffer is emptied
  // after each one. The loop stops only through Fail.
  void ReadNext() {
    auto self = this->shared_from_this();
    ws_.async_read(inbox_, [self](beast::error_code ec, size_t) {
      if (ec) return self->Fail("read", ec);
      if (self->ws_.got_text() && self->handlers_->on_message) {
        self->handlers_->on_message(self, beast::buffers_to_string(self->inbox_.data()));
      }
      self->inbox_.consume(self->inbox_.size());
      self->ReadNext();
    });
  }

  void WriteNext() {
    writing_ = true;
    auto self = this->shared_from_this();
    // The buffer points into the front element, which push_back on a deque does not move; the
    // element is popped only in this handler, which is why Fail leaves it alone.
    ws_.async_write(asio::buffer(outbox_.front().text), [self](beast::error_code ec, size_t) {
      Outgoing sent = std::move(self->outbox_.front());
      self->outbox_.pop_front();
      self->queued_bytes_ -= sent.text.size();
      self->writing_ = false;
      // The text's written callback is dropped and the session ends.
      if (ec) return self->Fail("write", ec);
      if (sent.written) sent.written();
      if (!self->outbox_.empty() && !self->writing_) self->WriteNext();
    });
  }

  // Reports the end of the connection once: logged (never the headers) and
  // the close callback.
  void Fail(const char* stage, beast::error_code ec, const char* cause = nullptr) {
    // The read, the write and the queue check can each reach here, and so can a pending operation
    // that ends after the socket is closed; only the first call counts.
    if (closed_) return;
    closed_ = true;
    open_ = false;
    // A write in flight still reads the front text, and its handler pops it.
    for (auto it = writing_ ? std::next(outbox_.begin()) : outbox_.begin(); it != outbox_.end();) {
      queued_bytes_ -= it->text.size();
      it = outbox_.erase(it);
    }
    // A close frame that arrived is the cause, even when answering it failed
    // because the service had already gone.
    const bool normal = ec == ws::error::closed || ws_.reason().code != ws::close_code::none;
    // The order of precedence: an explicit cause (the full queue), then a close frame that was
    // received, then the error with its stage.
    cause_ = cause != nullptr ? std::string(cause)
             : normal         ? CloseFrameCause(ws_.reason())
                              : FailureCause(stage, ec);
    // A close by the service, or a completed close, is not logged.
    if (!normal) {
      logger_->Field("level", "error")
          .Field("msg", "websocket connection failed")
          .Field("stage", stage)
          .Field("host", url_.host)
          .Field("port", url_.port)
          .Field("error", cause_)
          .Commit(fieldlog::kLevelError);
    }
    beast::error_code ignored;
    // Closing the socket makes any pending read or write complete with an error; those calls then
    // return at closed_.
    beast::get_lowest_layer(ws_).socket().close(ignored);
    // on_close runs after cause_ is set, so CloseCause already gives the reason inside the
    // callback.
    if (handlers_->on_close) handlers_->on_close(this->shared_from_this());
  }

  // The error; a declined handshake adds the service's HTTP status, which
  // tells a wrong address (a redirect, a web page) from a refusal.
  std::string FailureCause(const char* stage, beast::error_code ec) const {
    std::string cause = ec.message();
    const unsigned status = response_.result_int();
    // Only a declined upgrade has a status line of the service's: after any
    // other failure the response holds what was never received.
    if (std::string_view(stage) == "handshake" && ec == ws::error::upgrade_declined) {
      cause += " (HTTP " + std::to_string(status);
      const std::string phrase = lumora2::EscapedControls(
          std::string_view(response_.reason().data(), response_.reason().size()));
      if (!phrase.empty()) cause += " " + lumora2::ShownText(phrase);
      cause += ")";
    }
    return cause;
  }

  // The service's words reach the script's output: escaped.
  static std::string CloseFrameCause(const ws::close_reason& reason) {
    // The close code is the number from the frame, for example 1000; the service's reason text
    // follows it only when the frame carried one.
    std::string cause = "服务关闭了连接, 关闭代码 " + std::to_string(reason.code);
    if (!reason.reason.empty()) {
      cause += " " + lumora2::EscapedControls(
                         std::string_view(reason.reason.data(), reason.reason.size()));
    }
    return cause;
  }

  asio::strand<asio::io_context::executor_type> strand_;
  tcp::resolver resolver_;
  ws::stream<Stream> ws_;
  WebsocketUrl url_;
  std::shared_ptr<const WebsocketClient::Handlers> handlers_;
  std::shared_ptr<fieldlog::Logger> logger_;
  ws::response_type response_;  // of the handshake
  beast::flat_buffer inbox_;
  // An entry of the send queue; written may be empty.
  struct Outgoing {
    std::string text;
    std::function<void()> written;
  };
  std::deque<Outgoing> outbox_;
  // The total size of every text in outbox_, including the one being written.
  std::size_t queued_bytes_ = 0;
  // Set from a successful upgrade until Fail.
  bool open_ = false;
  // Set while an async_write is in flight, whose text is outbox_.front().
  bool writing_ = false;
  // Set when Close has started the closing handshake; it is never cleared.
  bool closing_ = false;
  // Set by Fail, after which sends and further failures are ignored.
  bool closed_ = false;
  std::string cause_;
};

// Trusts the system's default certificate locations plus, when the setting names one, an extra
// file. Because of verify_peer, the TLS handshake fails on a chain it cannot verify, which works
// together with the name check in Start.
std::shared_ptr<asio::ssl::context> MakeTlsContext() {
  auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  context->set_default_verify_paths();
  const std::string ca_file = settings::Get(settings::kCaFile);
  if (!ca_file.empty()) {
    boost::system::error_code ec;
    context->load_verify_file(ca_file, ec);
    if (ec)
      throw Error(std::string("无法读取 ") + settings::kCaFile + " 指定的证书文件 " + ca_file);
  }
  context->set_verify_mode(asio::ssl::verify_peer);
  return context;
}

// Keeps the TLS context alive as long as the session that uses it.
class TlsSession : public BeastSession<TlsStream> {
 public:
  // The stream is built from *context before context_ is set; the parameter keeps the context
  // alive until then.
  TlsSession(asio::io_context& io, WebsocketUrl url,
             std::shared_ptr<const WebsocketClient::Handlers> handlers,
             std::shared_ptr<fieldlog::Logger> logger, std::shared_ptr<asio::ssl::context> context)
      : BeastSession<TlsStream>(io, std::move(url), std::move(handlers), std::move(logger),
                                *context),
        context_(std::move(context)) {}

 private:
  std::shared_ptr<asio::ssl::context> context_;
};

}  // namespace

// Each TLS session builds its own context, so an unreadable CA file throws on every connect, not
// just the first.
std::shared_ptr<WebsocketSession> StartBeastSession(
    asio::io_context& io, const WebsocketUrl& url,
    std::shared_ptr<const WebsocketClient::Handlers> handlers,
    std::shared_ptr<fieldlog::Logger> logger) {
  if (url.tls) {
    auto session = std::make_shared<TlsSession>(io, url, std::move(handlers), std::move(logger),
                                                MakeTlsContext());
    session->Start();
    return session;
  }
  auto session =
      std::make_shared<BeastSession<PlainStream>>(io, url, std::move(handlers), std::move(logger));
  session->Start();
  return session;
}

}  // namespace corvlib::websocket
