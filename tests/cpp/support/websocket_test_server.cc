/*
 * One io_context thread accepts connections, and each accepted socket gets a thread of its own
 * that serves the raw answer, a TLS websocket or a plain websocket with blocking calls. Impl holds
 * what the test thread and these threads share under one mutex: handshake count, last headers,
 * received texts with a condition variable for WaitForTexts, and live socket numbers. Greetings,
 * delay and raw answer are read without the lock, so they must be set before a client connects.
 * The destructor closes the acceptor, stops and joins the io thread, shuts down live sockets so
 * blocked reads fail, then joins every connection thread.
 */
#include "support/websocket_test_server.h"

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cctype>
#include <optional>

namespace lumora2::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = boost::beast::websocket;
using tcp = asio::ip::tcp;

}  // namespace

struct WebsocketTestServer::Impl {
  std::vector<std::string> greetings;
  std::string raw_after_greetings;
  std::chrono::milliseconds handshake_delay{0};
  std::string raw_answer;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::optional<asio::ssl::context> tls;
  mutable std::mutex mutex;
  std::condition_variable received_cv;
  std::map<std::string, std::string> headers;
  std::vector<std::string> texts;
  int handshakes = 0;
  std::thread thread;
  // Connections are served on threads of their own; shutting their sockets
  // down ends them.
  std::vector<std::thread> connections;
  // Socket numbers of live connections, for the destructor's shutdown; each is removed by Forget.
  std::vector<int> connection_fds;

  void Record(std::string text) {
    std::lock_guard<std::mutex> lock(mutex);
    texts.push_back(std::move(text));
    // Wakes WaitForTexts, which rechecks the count.
    received_cv.notify_all();
  }

  // Called before the connection's socket closes, so that the destructor
  // never shuts down a number the system has given to another file.
  void Forget(int fd) {
    std::lock_guard<std::mutex> lock(mutex);
    std::erase(connection_fds, fd);
  }

  // Keeps only the last handshake's headers, names lower-cased so lookups ignore case; a repeated
  // name keeps its last value.
  void OnHandshake(const ws::request_type& request) {
    std::lock_guard<std::mutex> lock(mutex);
    ++handshakes;
    headers.clear();
    for (const auto& field : request) {
      std::string name(field.name_string());
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      headers[name] = std::string(field.value());
    }
  }

  // One connection, served with blocking calls on a thread of its own (the
  // server takes few connections).
  template <class Stream>
  void Serve(ws::stream<Stream>& stream) {
    try {
      beast::flat_buffer buffer;
      ws::request_type request;
      // The upgrade request is read here rather than inside accept, so its headers are recorded
      // and the delay applied before any answer.
      beast::http::read(stream.next_layer(), buffer, request);
      OnHandshake(request);
      std::this_thread::sleep_for(handshake_delay);
      stream.accept(request);
      stream.text(true);
      // Each greeting goes out as a text message of its own.
      for (const auto& greeting : greetings) stream.write(asio::buffer(greeting));
      if (!raw_after_greetings.empty()) {
        asio::write(stream.next_layer(), asio::buffer(raw_after_greetings));
        // Below TLS too: not even a close_notify from the client ends it.
        char discarded[512];
        // This read fails only when the client closes the socket or the destructor shuts it down;
        // until then the connection just stays open.
        for (;;) beast::get_lowest_layer(stream).read_some(asio::buffer(discarded));
      }
      for (;;) {
        beast::flat_buffer message;
        stream.read(message);
        std::string text = beast::buffers_to_string(message.data());
        // "echo hi" is answered with "hi" and recorded whole as "echo hi".
        if (text.rfind("echo ", 0) == 0) stream.write(asio::buffer(text.substr(5)));
        Record(std::move(text));
      }
    } catch (const std::exception&) {
      // The client went away.
    }
    // Every exit from the try is by exception, since its loops never end otherwise, so this runs
    // once per connection.
    Forget(beast::get_lowest_layer(stream).native_handle());
  }

  void ServeRaw(tcp::socket& socket) {
    try {
      asio::write(socket, asio::buffer(raw_answer));
      char discarded[512];
      for (;;) socket.read_some(asio::buffer(discarded));
    } catch (const std::exception&) {
      // The client went away.
    }
    Forget(socket.native_handle());
  }

  void Accept() {
    // Each handler re-arms the accept; an error, such as a closed acceptor, ends the chain.
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) return;
      std::lock_guard<std::mutex> lock(mutex);
      // Recorded under the lock before the thread exists; the thread's Forget waits for this lock,
      // so it cannot run first.
      connection_fds.push_back(socket.native_handle());
      connections.emplace_back([this, socket = std::move(socket)]() mutable {
        // A raw answer wins over TLS: its bytes go out on the bare socket even when a CA was
        // given.
        if (!raw_answer.empty()) {
          ServeRaw(socket);
        } else if (tls) {
          ws::stream<beast::ssl_stream<tcp::socket>> stream(std::move(socket), *tls);
          try {
            stream.next_layer().handshake(asio::ssl::stream_base::server);
          } catch (const std::exception&) {
            // The thread returns without Serve, so it must forget its socket here itself.
            Forget(beast::get_lowest_layer(stream).native_handle());
            return;  // a client that refused our certificate
          }
          Serve(stream);
        } else {
          ws::stream<tcp::socket> stream(std::move(socket));
          Serve(stream);
        }
      });
      Accept();
    });
  }
};

WebsocketTestServer::WebsocketTestServer(std::vector<std::string> greetings, const TestCa* ca,
                                         std::string raw_after_greetings)
    : impl_(std::make_unique<Impl>()) {
  impl_->greetings = std::move(greetings);
  impl_->raw_after_greetings = std::move(raw_after_greetings);
  if (ca != nullptr) {
    // With no CA the server speaks plain ws.
    impl_->tls.emplace(asio::ssl::context::tls_server);
    SSL_CTX_use_certificate(impl_->tls->native_handle(), ca->server_cert());
    SSL_CTX_use_PrivateKey(impl_->tls->native_handle(), ca->server_key());
  }
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  // The first accept is queued before run starts, so run has work and does not return at once.
  impl_->Accept();
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

WebsocketTestServer::~WebsocketTestServer() {
  // The acceptor is used on the io thread, so its close is posted there.
  asio::post(impl_->io, [this] { impl_->acceptor.close(); });
  impl_->io.stop();
  impl_->thread.join();
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Shutdown makes blocked reads and writes in connection threads fail, so each thread leaves
    // its loop.
    for (int fd : impl_->connection_fds) ::shutdown(fd, SHUT_RDWR);
  }
  // Joined outside the lock, since each thread's Forget takes the mutex.
  for (auto& connection : impl_->connections) connection.join();
}

void WebsocketTestServer::DelayHandshakes(std::chrono::milliseconds delay) {
  impl_->handshake_delay = delay;
}

void WebsocketTestServer::AnswerConnectionsWith(std::string raw) {
  impl_->raw_answer = std::move(raw);
}

int WebsocketTestServer::port() const { return impl_->acceptor.local_endpoint().port(); }

std::string WebsocketTestServer::Url(const std::string& path) const {
  // The scheme follows whether a CA was given.
  return std::string(impl_->tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(port()) + path;
}

std::map<std::string, std::string> WebsocketTestServer::headers() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->headers;
}

int WebsocketTestServer::handshakes() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->handshakes;
}

std::vector<std::string> WebsocketTestServer::WaitForTexts(size_t count,
                                                           std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  // On timeout it returns fewer than count texts; the caller checks the size.
  impl_->received_cv.wait_for(lock, limit, [&] { return impl_->texts.size() >= count; });
  return impl_->texts;
}

}  // namespace lumora2::testing
