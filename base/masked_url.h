#pragma once

// The one way a URL is shown in a message, a notice, the debug log or the
// web page: without its user information (a password), the values of its
// query or its fragment (a token).

#include <string>

namespace lumora2 {

// The URL with its user information (the authority, between "scheme://"
// or the start and the first "/", "?" or "#", up to its last "@") replaced by
// "***", the value of each of the query's parameters too (names kept; a part
// without "=" may be a bare token and is hidden whole) and the fragment
// whole: "ws://***@127.0.0.1/status?access_token=***#***". An "@" in the
// path, query or fragment is no user information (a query value holding one
// is hidden as any other value), unless the authority cannot be a host and
// port: then a password held an unencoded "/", "?" or "#", and the user
// information runs to the last "@".
std::string MaskedUrl(const std::string& url);

}  // namespace lumora2
