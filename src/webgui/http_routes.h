#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "webgui/static_file_server.h"

namespace lumora2 {

// The two addresses that "/url" hands to the page.
struct PageUrls {
  std::string ins_url;
  std::string md_url;
};

// From LUMORA2_INS_URL and LUMORA2_MD_URL, else the library's own.
PageUrls PageUrlsFromSettings();

// What the server does with one request.
struct HttpReply {
  enum Kind {
    kClose,       // no answer: the connection is closed
    kWebSocket,   // the upgrade is accepted
    kAnswer,      // status, headers and a body (fixed text or a file)
    kPageAccess,  // whether the page may connect: the server answers
  };
  Kind kind = kClose;
  unsigned status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Length
  std::string body;
  const FileChunkCache* file = nullptr;  // when set, the body is this file
};

// GET "/", "/index.html", "/web/<path>", "/url" and "/page_access" (any
// query); an upgrade on any other path becomes a WebSocket; everything else
// gets no answer. The path is percent-decoded once before it is looked up; a
// file that the web root does not hold, or a path that does not decode (a
// bad escape, a NUL), answers 404.
HttpReply HandleRequest(std::string_view method, std::string_view target, bool upgrade,
                        const StaticFileServer& files, const PageUrls& urls);

// The answer of "/page_access": {"allowed":true}, or false with the reason
// that a page of the request's own origin would be refused now.
HttpReply PageAccessReply(const std::string& refusal);

// The path with each "%XY" replaced by its byte; false for a "%" not
// followed by two hex digits or a decoded NUL.
bool PercentDecoded(std::string_view path, std::string* out);

}  // namespace lumora2
