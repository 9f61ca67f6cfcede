#pragma once

#include <string>

#include "base/masked_url.h"

namespace corvlib::websocket {

// The parts of a ws:// or wss:// URL.
struct WebsocketUrl {
  bool tls = false;
  std::string host;    // without brackets for an IPv6 literal
  std::string port;    // "80" / "443" when not given
  std::string target;  // path and query, "/" when not given; never the fragment
};

// Parses and checks a URL for the client; throws corvlib::Error with a
// message for the user when it may not be used: another scheme, no host, or
// plain ws:// to a host that is not loopback (the handshake carries the
// access token).
WebsocketUrl ParseWebsocketUrl(const std::string& url);

// The URL as messages show it (base/masked_url.h).
using lumora2::MaskedUrl;

// A literal loopback address (127.0.0.0/8, ::1) or "localhost".
bool IsLoopbackHost(const std::string& host);

}  // namespace corvlib::websocket
