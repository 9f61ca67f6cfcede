#include "webgui/web_gui_address.h"

namespace lumora2 {
namespace {

constexpr std::string_view kScheme = "http://";
constexpr const char* kLoopback = "127.0.0.1";

// The leading decimal number of the text, as atoi reads it; 0 when there is
// none or it lies outside 1..65535.
int PortOf(std::string_view text) {
  long value = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    if (value > 65535) return 0;
    ++i;
  }
  return i == 0 ? 0 : static_cast<int>(value);
}

}  // namespace

WebGuiAddress ParseWebGuiAddress(std::string_view text) {
  if (text == "True") return {"http://127.0.0.1:9001", 9001, kLoopback};
  const bool has_scheme = text.substr(0, kScheme.size()) == kScheme;
  std::string_view rest = has_scheme ? text.substr(kScheme.size()) : text;
  // host[:port], up to the first "/" or blank.
  rest = rest.substr(0, rest.find_first_of("/ "));
  std::string_view host;
  std::string_view port_text = rest;
  const std::size_t colon = rest.rfind(':');
  if (colon != std::string_view::npos) {
    host = rest.substr(0, colon);
    port_text = rest.substr(colon + 1);
  } else if (has_scheme) {
    host = rest;
    port_text = {};
  }
  WebGuiAddress address;
  address.port = PortOf(port_text);
  if (host.empty()) {
    address.host = kLoopback;
    address.url = "http://127.0.0.1:" + std::string(port_text);
  } else {
    address.host = std::string(host);
    address.url = has_scheme ? std::string(text)
                             : "http://" + std::string(host) + ":" + std::string(port_text);
  }
  return address;
}

bool IsPageOrigin(std::string_view origin, const WebGuiAddress& address) {
  if (origin.empty()) return false;  // every browser sends one: not the page
  const std::string port = ":" + std::to_string(address.port);
  for (const std::string& host : {std::string(kLoopback), std::string("localhost"), address.host}) {
    if (origin == "http://" + host + port) return true;
  }
  return false;
}

}  // namespace lumora2
