#include "webgui/http_routes.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "base/masked_url.h"
#include "base/utf8_text.h"
#include "corvlib/settings.h"

namespace lumora2 {
namespace {

HttpReply FileReply(std::string_view requested, const std::string& key,
                    const StaticFileServer& files) {
  HttpReply reply;
  reply.kind = HttpReply::kAnswer;
  reply.file = files.Find(key);
  if (reply.file == nullptr) {
    reply.status = 404;
    return reply;
  }
  reply.status = 200;
  const std::string_view type = ContentTypeFor(requested);
  if (!type.empty()) reply.headers.emplace_back("Content-Type", std::string(type));
  return reply;
}

// One JSON string: a quote in a setting stays inside it, and bytes that are
// not UTF-8 are replaced, so the body is valid JSON whatever a setting holds.
std::string JsonString(const std::string& text) {
  const std::string valid = utf8_text::Repaired(text);
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.String(valid.data(), static_cast<rapidjson::SizeType>(valid.size()));
  return std::string(buffer.GetString(), buffer.GetSize());
}

// {"ins_url": "...", "md_url": "..."}, a blank after each colon and the comma.
// No user information or query values: the page shows what it gets.
std::string PageUrlsJson(const PageUrls& urls) {
  return "{\"ins_url\": " + JsonString(MaskedUrl(urls.ins_url)) +
         ", \"md_url\": " + JsonString(MaskedUrl(urls.md_url)) + "}";
}

}  // namespace

PageUrls PageUrlsFromSettings() {
  namespace settings = corvlib::settings;
  return {settings::Get(settings::kInsUrl, "https://corvlib.invalid/symbols/latest.json"),
          settings::Get(settings::kMdUrl, "wss://corvlib.invalid/md/front")};
}

bool PercentDecoded(std::string_view path, std::string* out) {
  const auto hex = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  out->clear();
  for (std::size_t i = 0; i < path.size(); ++i) {
    char c = path[i];
    if (c == '%') {
      const int high = i + 2 < path.size() ? hex(path[i + 1]) : -1;
      const int low = high >= 0 ? hex(path[i + 2]) : -1;
      if (low < 0) return false;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    if (c == '\0') return false;
    out->push_back(c);
  }
  return true;
}

HttpReply PageAccessReply(const std::string& refusal) {
  HttpReply reply;
  reply.kind = HttpReply::kAnswer;
  reply.status = 200;
  reply.headers.emplace_back("Content-Type", "application/json");
  reply.headers.emplace_back("Cache-Control", "no-store");
  reply.body = refusal.empty() ? std::string(R"({"allowed":true})")
                               : R"({"allowed":false,"reason":)" + JsonString(refusal) + "}";
  return reply;
}

HttpReply HandleRequest(std::string_view method, std::string_view target, bool upgrade,
                        const StaticFileServer& files, const PageUrls& urls) {
  std::string decoded;
  const bool decodes = PercentDecoded(target.substr(0, target.find('?')), &decoded);
  const std::string_view path = decoded;
  if (method == "GET" && !decodes && target.substr(0, 5) == "/web/") {
    HttpReply reply;  // no file has a name that does not decode
    reply.kind = HttpReply::kAnswer;
    reply.status = 404;
    return reply;
  }
  if (method == "GET" && decodes) {
    if (path == "/page_access") {
      HttpReply reply;
      reply.kind = HttpReply::kPageAccess;
      return reply;
    }
    if (path == "/" || path == "/index.html") return FileReply(path, "/index.html", files);
    if (path.substr(0, 5) == "/web/") return FileReply(path, std::string(path.substr(4)), files);
    if (path == "/url") {
      HttpReply reply;
      reply.kind = HttpReply::kAnswer;
      reply.status = 200;
      // Only the page reads it, from its own origin: no cross-origin grant.
      reply.headers.emplace_back("Content-Type", "application/json");
      reply.body = PageUrlsJson(urls);
      return reply;
    }
  }
  HttpReply reply;
  if (upgrade) reply.kind = HttpReply::kWebSocket;
  return reply;
}

}  // namespace lumora2
