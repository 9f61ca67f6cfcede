#pragma once

#include <chrono>
#include <memory>

#include "corvlib/websocket_client.h"

namespace corvlib::websocket {

// The simulated trading-status service, in process: a session that answers
// on the io_context exactly as the real service would. "subscribe_trading_status"
// is answered at once with the status of every listed symbol; a
// "peek_message" is held until a listed symbol's status changes, which is
// checked every `check_interval`.
std::shared_ptr<WebsocketSession> StartSimStatusSession(
    boost::asio::io_context& io, std::shared_ptr<const WebsocketClient::Handlers> handlers,
    std::chrono::milliseconds check_interval = std::chrono::seconds(1));

}  // namespace corvlib::websocket
