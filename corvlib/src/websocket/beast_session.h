#pragma once

#include <memory>

#include "corvlib/websocket_client.h"
#include "websocket/websocket_url.h"

namespace corvlib::websocket {

// A session over the network (plain or TLS, by the URL) that starts
// connecting at once on the io_context. Throws corvlib::Error when the TLS
// setup fails (an unreadable LUMORA2_CA_FILE).
std::shared_ptr<WebsocketSession> StartBeastSession(
    boost::asio::io_context& io, const WebsocketUrl& url,
    std::shared_ptr<const WebsocketClient::Handlers> handlers,
    std::shared_ptr<fieldlog::Logger> logger);

}  // namespace corvlib::websocket
