#include "websocket/websocket_url.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>

#include "base/escaped_controls.h"
#include "corvlib/error.h"

namespace corvlib::websocket {

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  boost::system::error_code ec;
  auto address = boost::asio::ip::make_address(host, ec);
  return !ec && address.is_loopback();
}

WebsocketUrl ParseWebsocketUrl(const std::string& text) {
  // Messages show the URL without its user information (a password, a token),
  // and its control characters escaped.
  const std::string url = lumora2::EscapedControls(MaskedUrl(text));
  // A CR or LF would end the request line and start headers of its own; a
  // blank or another control has no place in a URL either.
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) {
      throw Error("交易状态服务地址 " + url + " 错误, 地址中不能包含空白或控制字符.");
    }
  }
  WebsocketUrl parsed;
  std::string rest;
  if (text.rfind("wss://", 0) == 0) {
    parsed.tls = true;
    rest = text.substr(6);
  } else if (text.rfind("ws://", 0) == 0) {
    rest = text.substr(5);
  } else {
    throw Error("交易状态服务地址 " + url + " 错误, 仅支持 wss:// 或本机的 ws:// 地址.");
  }
  const size_t slash = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, slash);
  // The fragment belongs to the client alone: never sent.
  parsed.target = slash == std::string::npos ? "" : rest.substr(slash);
  parsed.target.erase(std::min(parsed.target.find('#'), parsed.target.size()));
  if (parsed.target.empty() || parsed.target[0] == '?') parsed.target.insert(0, "/");
  if (authority.find('@') != std::string::npos) {
    throw Error("交易状态服务地址 " + url + " 错误, 地址中不能包含用户信息.");
  }
  std::string port;
  if (!authority.empty() && authority[0] == '[') {  // [::1]:port
    const size_t close = authority.find(']');
    if (close == std::string::npos) throw Error("交易状态服务地址 " + url + " 错误.");
    parsed.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') throw Error("交易状态服务地址 " + url + " 错误.");
      port = authority.substr(close + 2);
    }
  } else {
    const size_t colon = authority.find(':');
    parsed.host = authority.substr(0, colon);
    if (colon != std::string::npos) port = authority.substr(colon + 1);
  }
  if (parsed.host.empty()) throw Error("交易状态服务地址 " + url + " 错误, 缺少主机名.");
  if (port.empty()) port = parsed.tls ? "443" : "80";
  const bool numeric = port.find_first_not_of("0123456789") == std::string::npos;
  // "user:pa/ss@host": a password with an unencoded "/", "?" or "#" cut the
  // authority short, and what looks like a port is part of it.
  if (!numeric && rest.find('@', authority.size()) != std::string::npos) {
    throw Error("交易状态服务地址 " + url + " 错误, 地址中不能包含用户信息.");
  }
  if (!numeric || port.size() > 5 || std::stoi(port) > 65535) {
    throw Error("交易状态服务地址 " + url + " 错误, 端口无效.");
  }
  parsed.port = port;
  if (!parsed.tls && !IsLoopbackHost(parsed.host)) {
    throw Error("交易状态服务地址 " + url +
                " 使用明文 ws:// 连接非本机地址, 访问令牌会在网络上明文传输; 请使用 wss:// 地址.");
  }
  return parsed;
}

}  // namespace corvlib::websocket
