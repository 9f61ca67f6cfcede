/*
 * Runs one HTTP connection as a chain of asynchronous steps. ReadRequest leads to OnRequest, which
 * answers, upgrades to a WebSocket, or closes. Finish then either closes or goes back to Read,
 * which waits idle for the next request. Each callback captures shared_from_this, so the session
 * lives while any operation is pending. closed_ makes sure the loop's connection count is lowered
 * exactly once, by Close or by the destructor.
 */
#include "webgui/http_session.h"

#include <boost/asio/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <chrono>
#include <string>
#include <utility>

#include "webgui/server_loop.h"
#include "webgui/ws_session.h"

namespace lumora2 {
namespace beast = boost::beast;
namespace http = beast::http;

namespace {
// Used both for the wait between requests and for each write of a response.
constexpr auto kIdle = std::chrono::seconds(60);
// A refused connection is not held long: the cap is about descriptors.
constexpr auto kRefusedIdle = std::chrono::seconds(2);
// Taken from the socket at once when the next request begins.
constexpr std::size_t kFirstRead = 4096;

std::string_view View(beast::string_view text) { return {text.data(), text.size()}; }
}  // namespace

// The loop counts the connection from construction on; the matching HttpClosed comes from Close or
// the destructor.
HttpSession::HttpSession(boost::asio::ip::tcp::socket socket, ServerLoop& loop, bool refused)
    : stream_(std::move(socket)), loop_(loop), refused_(refused) {
  loop_.HttpOpened();
}

HttpSession::~HttpSession() {
  if (!closed_) loop_.HttpClosed();
}

void HttpSession::Close() {
  idle_ = false;
  // Errors are ignored because the socket may already be shut or closed.
  beast::error_code ec;
  stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
  stream_.socket().close(ec);
  if (!closed_) loop_.HttpClosed();
  closed_ = true;
}

void HttpSession::Read() {
  // Pipelined: the next request has begun already.
  if (buffer_.size() != 0) return ReadRequest();
  idle_ = true;
  idle_since_ = std::chrono::steady_clock::now();
  stream_.expires_after(kIdle);
  stream_.async_read_some(buffer_.prepare(kFirstRead),
                          [self = shared_from_this()](beast::error_code ec, std::size_t read) {
                            self->idle_ = false;
                            // A stopped loop closes the connection instead of serving what
                            // arrived.
                            if (ec || self->loop_.stopped()) return self->Close();
                            self->buffer_.commit(read);
                            self->ReadRequest();
                          });
}

void HttpSession::ReadRequest() {
  // A new parser is made for each request; the body is capped at 1 << 20 = 1048576 bytes.
  parser_.emplace();
  parser_->body_limit(1 << 20);
  // A refused connection gets only the short deadline to send its request.
  stream_.expires_after(refused_ ? kRefusedIdle : ServerLoop::kRequestDeadline);
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code ec, std::size_t) {
                     if (ec || self->loop_.stopped()) return self->Close();
                     // release moves the parsed message out of the parser into request_.
                     self->request_ = self->parser_->release();
                     self->OnRequest();
                   });
}

void HttpSession::OnRequest() {
  // Whatever it asked for, a refused connection gets this 503 and is closed through Refuse.
  if (refused_) {
    return Refuse(503, "页面服务器的连接已达 " + std::to_string(ServerLoop::kMaxHttpConnections) +
                           " 个上限, 请稍后重试.");
  }
  const bool upgrade = beast::websocket::is_upgrade(request_);
  const HttpReply reply = HandleRequest(View(request_.method_string()), View(request_.target()),
                                        upgrade, loop_.files(), loop_.config().urls);
  switch (reply.kind) {
    case HttpReply::kClose:
      return Close();
    case HttpReply::kWebSocket:
      return Upgrade();
    case HttpReply::kAnswer:
      return Answer(reply);
    case HttpReply::kPageAccess:
      // The refusal is computed when the request arrives, so it reflects the current page count.
      return Answer(PageAccessReply(PageRefusal()));
  }
}

std::string_view HttpSession::Header(http::field name) const {
  const auto found = request_.find(name);
  return found == request_.end() ? std::string_view() : View(found->value());
}

std::string HttpSession::PageRefusal() const {
  // A page asks from its own origin: the one its Host names.
  const std::string_view host = Header(http::field::host);
  // The origin is built from Host so that CheckPageOrigin judges a page served from this very
  // host.
  const std::string origin = "http://" + std::string(host);
  if (CheckPageOrigin(origin, host, loop_.config().address) == PageOrigin::kHostName) {
    return HostNameRefusal(host, loop_.config().address);
  }
  // An empty string means allowed; PageAccessReply turns it into {"allowed":true}.
  if (loop_.PagesFull()) return PagesFullText();
  return "";
}

std::string HttpSession::PagesFullText() {
  return "连接的页面已达 " + std::to_string(ServerLoop::kMaxPages) +
         " 个上限, 请关闭其他页面后重试.";
}

void HttpSession::Upgrade() {
  const std::string_view origin = Header(http::field::origin);
  const std::string_view host = Header(http::field::host);
  // The origin is checked before the page cap, so a foreign origin gets 403 even when the server
  // is full.
  switch (CheckPageOrigin(origin, host, loop_.config().address)) {
    case PageOrigin::kPage:
      break;
    case PageOrigin::kForeign:
      // Another web site in the browser, or a client that names no origin,
      // must not read the account.
      loop_.log()
          .Field("level", "info")
          .Field("msg", "网页连接被拒绝: 来源不是本页")
          .Field("origin", std::string(origin.substr(0, 200)))
          .Field("host", std::string(host.substr(0, 200)))
          .Commit(fieldlog::kLevelInfo);
      return Refuse(403, "");
    case PageOrigin::kHostName: {
      std::string why = HostNameRefusal(host, loop_.config().address);
      // The loop logs every host-name refusal and prints only the first.
      loop_.NotePageRefused(why);
      return Refuse(403, std::move(why));
    }
  }
  if (loop_.PagesFull()) {
    // Each page holds buffers: a flood of connections must not exhaust memory.
    return Refuse(503, PagesFullText());
  }
  // The stream's deadline is cleared before the socket is handed over, so no pending expiry acts
  // on the WebSocket's socket.
  stream_.expires_never();
  auto session = std::make_shared<WsSession>(stream_.release_socket(), loop_);
  session->Accept(std::move(request_));
}

void HttpSession::Refuse(unsigned status, std::string text) {
  HttpReply refused;
  refused.status = status;
  if (!text.empty()) {
    refused.body = std::move(text);
    refused.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  }
  // Both flags are cleared: Answer copies keep-alive from request_, and Finish then closes after
  // the refusal is written.
  keep_alive_ = false;
  request_.keep_alive(false);
  Answer(refused);
}

void HttpSession::Answer(const HttpReply& reply) {
  auto response = std::make_shared<http::response<http::string_body>>(
      static_cast<http::status>(reply.status), request_.version());
  for (const auto& [name, value] : reply.headers) response->set(name, value);
  // The response keeps the connection open only if the request asked for it.
  response->keep_alive(request_.keep_alive());
  keep_alive_ = response->keep_alive();
  file_ = reply.file;
  if (file_ != nullptr) {
    // The header announces the whole file; the body follows chunk by chunk.
    response->content_length(file_->size());
  } else {
    response->body() = reply.body;
    response->prepare_payload();
  }
  response_ = response;
  stream_.expires_after(kIdle);
  if (file_ != nullptr) {
    auto head = std::make_shared<http::response_serializer<http::string_body>>(*response);
    // response_ holds the response and its serializer as one pair, so both outlive the header
    // write and the chunks; Finish drops them.
    response_ = std::make_shared<std::pair<decltype(response), decltype(head)>>(response, head);
    http::async_write_header(stream_, *head,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) {
                               if (ec) return self->Close();
                               // Streaming starts with the file's first chunk at offset 0.
                               self->StreamFile(self->file_->first_chunk(), 0);
                             });
    return;
  }
  http::async_write(stream_, *response,
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      if (ec) return self->Close();
                      self->Finish();
                    });
}

void HttpSession::StreamFile(std::shared_ptr<const std::string> chunk, std::uintmax_t offset) {
  if (chunk->empty()) {
    // An empty file is complete; otherwise the read at the end of the file
    // (or a failed read) ends the connection after the body.
    if (file_->size() == 0) return Finish();
    return Close();
  }
  stream_.expires_after(kIdle);
  boost::asio::async_write(
      stream_, boost::asio::buffer(*chunk),
      [self = shared_from_this(), chunk, offset](beast::error_code ec, std::size_t) {
        if (ec) {
          LogServerLine(&self->loop_.log(), "ABORTED!");
          return self->Close();
        }
        // As the page's server always did: a chunk shorter than the file is
        // followed by a read at the next offset, the end of file included.
        if (chunk->size() < self->file_->size()) {
          const std::uintmax_t next = offset + chunk->size();
          return self->StreamFile(self->file_->ReadChunk(next), next);
        }
        self->Finish();
      });
}

void HttpSession::Finish() {
  // Releases the response, its serializer and the file pointer before any next request.
  response_.reset();
  file_ = nullptr;
  if (!keep_alive_) return Close();
  Read();
}

}  // namespace lumora2
