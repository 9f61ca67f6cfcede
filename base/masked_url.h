#pragma once

// The one way a URL is shown in a message, a notice, the debug log or the
// web page: without its user information (a password, a token).

#include <string>

namespace lumora2 {

// The URL with everything between "scheme://" (or the start, without a
// scheme) and the last "@" replaced by "***": "ws://***@127.0.0.1/status".
// The last "@" counts because a password may hold "/", "?", "#" or "@"; an
// "@" further on in a path or query masks more than needed, never less.
std::string MaskedUrl(const std::string& url);

}  // namespace lumora2
