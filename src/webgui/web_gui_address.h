#pragma once

#include <string>
#include <string_view>

namespace lumora2 {

// Where the web page is served: the address shown to the user, the port and
// the address listened on.
struct WebGuiAddress {
  std::string url;
  int port = 0;           // 0 when the text holds no port in 1..65535
  std::string host;       // an IPv6 literal without its brackets
  std::string port_text;  // the port as written (empty when none is)
  // Why nothing may listen on it, for the user (empty when it may).
  std::string problem;

  bool valid() const { return problem.empty(); }
  // The url as a message shows it: escaped, without what it may hide.
  std::string shown_url() const;
};

// The web_gui text: "True" is http://127.0.0.1:9001; "http://host:port[/...]",
// "host:port", ":port" and a bare port; an IPv6 host in brackets. Without a
// host only 127.0.0.1 listens, since the page shows the account to whoever
// connects. The port is decimal digits alone (in 1..65535), up to a "/", "?",
// "#" or blank; user information ("user:password@") is refused, since the
// page has no login to give it to.
WebGuiAddress ParseWebGuiAddress(std::string_view text);

// A host as a URL writes it: an IPv6 literal in brackets.
std::string UrlHost(const std::string& host);

// What a WebSocket upgrade's Origin says of the page that asks.
enum class PageOrigin {
  kPage,      // the page itself
  kForeign,   // another web site in the browser, or no browser page at all
  kHostName,  // the page, opened by a host name the user did not give
};

// `origin` and `host` are the upgrade's Origin and Host headers (empty when
// absent). The page is the one served here at 127.0.0.1, localhost or the
// listen host, or at the address the request reached (the Origin names the
// Host): an IP address, localhost or the listen host. Any web site can point
// a name of its own at this machine, so other names are not the page.
PageOrigin CheckPageOrigin(std::string_view origin, std::string_view host,
                           const WebGuiAddress& address);

inline bool IsPageOrigin(std::string_view origin, std::string_view host,
                         const WebGuiAddress& address) {
  return CheckPageOrigin(origin, host, address) == PageOrigin::kPage;
}

// The text for the user when a page opened by the host name of `host` (a
// Host header) may not connect.
std::string HostNameRefusal(std::string_view host, const WebGuiAddress& address);

}  // namespace lumora2
