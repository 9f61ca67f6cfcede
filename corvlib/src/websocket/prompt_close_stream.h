#pragma once

// The transport under the client's websocket stream. Once a close frame has
// been received or sent (or a protocol error made the stream send one), the
// websocket library tears the transport down, and its own teardown waits for
// the peer to end TCP (or TLS) first: a service that sends a close frame and
// keeps its socket open would hold the connection half-closed for ever, the
// close never reported. This teardown closes the socket at once instead, so
// the read in progress ends with the close (or the protocol error) it met.

#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <utility>

namespace corvlib::websocket {

class PromptCloseTcpStream : public boost::beast::tcp_stream {
 public:
  using boost::beast::tcp_stream::tcp_stream;
};

using PromptCloseTlsStream = boost::beast::ssl_stream<PromptCloseTcpStream>;

namespace prompt_close_detail {

template <class Handler>
void CloseNow(PromptCloseTcpStream& stream, Handler&& handler) {
  boost::beast::error_code ignored;
  stream.socket().shutdown(boost::asio::socket_base::shutdown_both, ignored);
  stream.socket().close(ignored);
  // Completes as an asynchronous operation must: never inside the initiation.
  boost::asio::post(
      stream.get_executor(),
      boost::beast::bind_front_handler(std::forward<Handler>(handler), boost::beast::error_code{}));
}

}  // namespace prompt_close_detail

// Found by argument-dependent lookup from the websocket stream's close path.
template <class Handler>
void async_teardown(boost::beast::role_type, PromptCloseTcpStream& stream, Handler&& handler) {
  prompt_close_detail::CloseNow(stream, std::forward<Handler>(handler));
}

// No close_notify exchange either: the websocket close already said it all.
template <class Handler>
void async_teardown(boost::beast::role_type, PromptCloseTlsStream& stream, Handler&& handler) {
  prompt_close_detail::CloseNow(stream.next_layer(), std::forward<Handler>(handler));
}

}  // namespace corvlib::websocket
