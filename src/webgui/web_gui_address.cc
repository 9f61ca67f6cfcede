/*
 * Turns the web_gui setting into a WebGuiAddress (URL, listen host, port, and a message for the
 * user when it cannot be used), then judges a WebSocket upgrade's Origin and Host headers against
 * that address. ParseWebGuiAddress builds the address, and CheckPageOrigin compares headers with
 * its host and port. HostPart and IsAddressLiteral split a Host header and sort it into an IP
 * literal or a name. HostNameRefusal words the refusal for a page opened by a name.
 */
#include "webgui/web_gui_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "base/escaped_controls.h"
#include "base/masked_url.h"

namespace lumora2 {
namespace {

constexpr std::string_view kScheme = "http://";
constexpr const char* kLoopback = "127.0.0.1";

// The decimal number the text is made of; 0 when it holds anything else (a
// listener on the leading digits of "9001x" would serve a link the INFO line
// prints broken) or lies outside 1..65535.
int PortOf(std::string_view text) {
  // The limit is checked after each digit, so `value` never grows past 655359. Text with no digits
  // stays 0. For example, "9001" gives 9001, while "70000" stops at 70000 and gives 0.
  long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > 65535) return 0;
  }
  return static_cast<int>(value);
}

// Why a web_gui text gives no port to listen on.
std::string PortProblem(std::string_view port_text) {
  // An empty port has its own message; any other text is escaped before it is shown.
  if (port_text.empty()) return "web_gui 中没有网页服务器的端口 (应为 1 到 65535 之间的整数).";
  return "网页服务器的端口 " + EscapedControls(port_text) + " 无效 (应为 1 到 65535 之间的整数).";
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// The host of a Host header ("name:port", "[v6]:port", "name"), brackets
// kept; empty when the text is no such header.
std::string_view HostPart(std::string_view host) {
  std::string_view name = host;
  // For "[::1]:9001" the name is "[::1]" and the rest is ":9001". A "[" with no "]" is no Host
  // header.
  if (!host.empty() && host[0] == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return {};
    name = host.substr(0, close + 1);
  } else if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    name = host.substr(0, colon);
  }
  const std::string_view port = host.substr(name.size());
  // Anything after the name must be ":" and at least one digit, so "host:" and "host:9x" both give
  // empty.
  if (!port.empty() && (port[0] != ':' || port.size() == 1 ||
                        !std::all_of(port.begin() + 1, port.end(),
                                     [](unsigned char c) { return std::isdigit(c); }))) {
    return {};
  }
  // An empty name (as in ":9001") or a bracketed one is returned without the character check
  // below.
  if (name.empty() || name[0] == '[') return name;
  const bool plain = std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == '_';
  });
  return plain ? name : std::string_view();
}

bool IsAddressLiteral(std::string_view name) {
  unsigned char bytes[16];
  // Only a bracketed name is tried as IPv6; any other name must parse as dotted IPv4.
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
    const std::string inner(name.substr(1, name.size() - 2));
    return inet_pton(AF_INET6, inner.c_str(), bytes) == 1;
  }
  return inet_pton(AF_INET, std::string(name).c_str(), bytes) == 1;
}

}  // namespace

std::string UrlHost(const std::string& host) {
  // Here a colon marks an IPv6 literal, so "::1" becomes "[::1]".
  return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

WebGuiAddress ParseWebGuiAddress(std::string_view text) {
  // Only the exact text "True" is read this way.
  if (text == "True") return {"http://127.0.0.1:9001", 9001, kLoopback, "9001"};
  // The scheme must match exactly. For text shorter than the scheme, substr clamps, so the two
  // compare unequal.
  const bool has_scheme = text.substr(0, kScheme.size()) == kScheme;
  std::string_view rest = has_scheme ? text.substr(kScheme.size()) : text;
  // host[:port], up to the first "/", "?", "#" or blank.
  rest = rest.substr(0, rest.find_first_of("/?# "));
  std::string_view host;
  std::string_view port_text = rest;
  // "[v6]:port": the colons inside the brackets are the address's.
  const std::size_t close = rest.substr(0, 1) == "[" ? rest.find(']') : std::string_view::npos;
  const std::size_t colon = close != std::string_view::npos ? rest.find(':', close)
                            : rest.substr(0, 1) == "["      ? std::string_view::npos
                                                            : rest.rfind(':');
  if (colon != std::string_view::npos) {
    host = rest.substr(0, colon);
    port_text = rest.substr(colon + 1);
  } else if (has_scheme || rest.substr(0, 1) == "[") {
    host = rest;
    port_text = {};
  }
  WebGuiAddress address;
  address.port = PortOf(port_text);
  address.port_text = std::string(port_text);
  // With no host, only loopback listens.
  if (host.empty()) {
    address.host = kLoopback;
    address.url = "http://127.0.0.1:" + std::string(port_text);
  } else {
    // With a scheme, the URL keeps the whole text, path included.
    address.url = has_scheme ? std::string(text)
                             : "http://" + std::string(host) + ":" + std::string(port_text);
    // The brackets are dropped so the host is the bare literal to listen on; UrlHost adds them
    // back.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    }
    address.host = std::string(host);
  }
  // A user-information problem is reported before any port problem.
  if (rest.find('@') != std::string_view::npos) {
    address.problem = "web_gui 的地址 " + address.shown_url() +
                      " 带有用户信息, 而网页不设登录: 请去掉用户名和密码.";
  } else if (address.port == 0) {
    address.problem = PortProblem(port_text);
  }
  return address;
}

std::string WebGuiAddress::shown_url() const { return EscapedControls(MaskedUrl(url)); }

PageOrigin CheckPageOrigin(std::string_view origin, std::string_view host,
                           const WebGuiAddress& address) {
  if (origin.empty()) return PageOrigin::kForeign;  // every browser sends one: not the page
  const std::string port = ":" + std::to_string(address.port);
  const std::string listen_host = Lower(UrlHost(address.host));
  for (const std::string& own : {std::string(kLoopback), std::string("localhost"), listen_host}) {
    if (origin == "http://" + own + port) return PageOrigin::kPage;
  }
  // Opened at the address the request reached: a browser's Origin names the
  // Host of its own page's requests.
  const std::string_view name = HostPart(host);
  if (name.empty() || Lower(origin) != "http://" + Lower(host)) return PageOrigin::kForeign;
  const std::string lower = Lower(name);
  // Any other name passes the Origin test but gets kHostName, which HostNameRefusal explains.
  if (IsAddressLiteral(name) || lower == "localhost" || lower == listen_host) {
    return PageOrigin::kPage;
  }
  return PageOrigin::kHostName;
}

std::string HostNameRefusal(std::string_view host, const WebGuiAddress& address) {
  // The name is empty when the Host header cannot be split.
  const std::string name(HostPart(host));
  return "经由主机名 " + name +
         " 打开的网页不能连接: 任何网站都能让自己的主机名指向本机. 请用 IP 地址 (如 http://"
         "127.0.0.1:" +
         std::to_string(address.port) + ") 打开网页, 或在 web_gui 中写明 http://" + name + ":" +
         std::to_string(address.port) + ".";
}

}  // namespace lumora2
