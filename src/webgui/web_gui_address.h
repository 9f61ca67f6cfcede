#pragma once

#include <string>
#include <string_view>

namespace lumora2 {

// Where the web page is served: the address shown to the user, the port and
// the address listened on.
struct WebGuiAddress {
  std::string url;
  int port = 0;  // 0 when the text holds no port in 1..65535
  std::string host;

  bool valid() const { return port > 0; }
};

// The web_gui text: "True" is http://127.0.0.1:9001; "http://host:port[/...]",
// "host:port", ":port" and a bare port. Without a host only 127.0.0.1 listens,
// since the page shows the account to whoever connects.
WebGuiAddress ParseWebGuiAddress(std::string_view text);

// Whether a WebSocket upgrade with this Origin header (empty when absent)
// comes from the page itself and not from another web site in the browser or
// from a client that names no origin.
bool IsPageOrigin(std::string_view origin, const WebGuiAddress& address);

}  // namespace lumora2
