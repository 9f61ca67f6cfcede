#pragma once

// The one way a URL is shown in a message, a notice, the debug log or the
// web page: without its user information (a password) or the values of its
// query (a token).

#include <string>

namespace lumora2 {

// The URL with everything between "scheme://" (or the start, without a
// scheme) and the last "@" replaced by "***", and the value of each of the
// query's parameters too (names kept; a part without "=" may be a bare token
// and is hidden whole): "ws://***@127.0.0.1/status?access_token=***".
// The last "@" counts because a password may hold "/", "?", "#" or "@"; an
// "@" further on in a path or query masks more than needed. When the hidden
// part held the "?", the parameters after the "@" are still hidden, all but
// the first, which may as well be a host.
std::string MaskedUrl(const std::string& url);

}  // namespace lumora2
