/*
 * Implements the client: each setter fills one mutable Handlers record and returns the client for
 * chaining. Connect copies that record into an immutable snapshot and starts either the simulated
 * in-process session, for an empty URL, or a network session. The logger is copied once into a
 * shared_ptr, so that each network session can keep it alive.
 */
#include "corvlib/websocket_client.h"

#include <boost/asio/io_context.hpp>

#include "base/fieldlog.h"
#include "websocket/beast_session.h"
#include "websocket/sim_status_session.h"
#include "websocket/websocket_url.h"

namespace corvlib {

WebsocketClient::WebsocketClient(boost::asio::io_context* io, const fieldlog::Logger& logger)
    : io_(io), logger_(std::make_shared<fieldlog::Logger>(logger)) {}

std::shared_ptr<WebsocketClient> WebsocketClient::Create(boost::asio::io_context* io,
                                                         const fieldlog::Logger& logger) {
  // The client must be owned by a shared_ptr, because each setter returns shared_from_this.
  return std::shared_ptr<WebsocketClient>(new WebsocketClient(io, logger));
}

std::shared_ptr<WebsocketClient> WebsocketClient::AddHeader(const std::string& name,
                                                            const std::string& value) {
  handlers_->headers.emplace_back(name, value);
  return shared_from_this();
}

std::shared_ptr<WebsocketClient> WebsocketClient::OnOpen(SessionCallback callback) {
  handlers_->on_open = std::move(callback);
  return shared_from_this();
}

std::shared_ptr<WebsocketClient> WebsocketClient::OnClose(SessionCallback callback) {
  handlers_->on_close = std::move(callback);
  return shared_from_this();
}

std::shared_ptr<WebsocketClient> WebsocketClient::OnMessage(MessageCallback callback) {
  handlers_->on_message = std::move(callback);
  return shared_from_this();
}

void WebsocketClient::Connect(const std::string& url) {
  // A session keeps the handlers as they are now; later setters start afresh.
  auto handlers = std::make_shared<const Handlers>(*handlers_);
  // An empty URL selects the simulated service. A bad URL or a failed TLS setup throws from here,
  // before session_ is replaced.
  if (url.empty()) {
    session_ = websocket::StartSimStatusSession(*io_, std::move(handlers));
    return;
  }
  session_ = websocket::StartBeastSession(*io_, websocket::ParseWebsocketUrl(url),
                                          std::move(handlers), logger_);
}

}  // namespace corvlib
