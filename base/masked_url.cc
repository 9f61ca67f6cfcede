#include "base/masked_url.h"

#include <algorithm>
#include <string_view>

namespace lumora2 {
namespace {

constexpr char kHidden[] = "***";

// Where the authority begins: after the first "://" when no "/", "?" or "#"
// comes before it (whatever stands in front passes for a scheme), else at
// the start, so that a "://" in a path or query never passes for one.
size_t AuthorityStart(std::string_view url) {
  const size_t separator = url.find("://");
  if (separator == std::string_view::npos) return 0;
  return url.find_first_of("/?#") == separator + 1 ? separator + 3 : 0;
}

// "a=1&b=&c" as "a=***&b=&***".
std::string MaskedQuery(std::string_view query) {
  std::string shown;
  for (size_t begin = 0;;) {
    const size_t end = std::min(query.find('&', begin), query.size());
    const std::string_view part = query.substr(begin, end - begin);
    const size_t equals = part.find('=');
    if (equals == std::string_view::npos) {
      if (!part.empty()) shown += kHidden;
    } else {
      shown += part.substr(0, equals + 1);
      if (equals + 1 < part.size()) shown += kHidden;
    }
    if (end == query.size()) return shown;
    shown += '&';
    begin = end + 1;
  }
}

// Whether a text without "@" can be a host with an optional port: what
// follows its last ":" (after "]" for an IPv6 literal) is a number.
bool CanBeHost(std::string_view authority) {
  const size_t bracket = authority.rfind(']');
  const size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket)) {
    return true;
  }
  return authority.find_first_not_of("0123456789", colon + 1) == std::string_view::npos;
}

}  // namespace

std::string MaskedUrl(const std::string& text) {
  const std::string_view url(text);
  const size_t start = AuthorityStart(url);
  size_t authority_end = std::min(url.find_first_of("/?#", start), url.size());
  size_t host = start;  // where the part shown after "***" begins
  const size_t at = url.substr(start, authority_end - start).rfind('@');
  if (at != std::string_view::npos) {
    host = start + at;
  } else if (!CanBeHost(url.substr(start, authority_end - start))) {
    // A password with an unencoded "/", "?" or "#" cut the authority short
    // ("user:p" has no port number): it runs to the last "@".
    const size_t last = url.rfind('@');
    if (last != std::string_view::npos && last > authority_end) {
      host = last;
      authority_end = std::min(url.find_first_of("/?#", last), url.size());
    }
  }
  std::string shown(url.substr(0, start));
  if (host != start) shown += kHidden;
  shown += url.substr(host, authority_end - host);
  const std::string_view rest = url.substr(authority_end);
  const size_t fragment = std::min(rest.find('#'), rest.size());
  const size_t query = std::min(rest.find('?'), fragment);
  shown += rest.substr(0, query);
  if (query < fragment) {
    shown += '?';
    shown += MaskedQuery(rest.substr(query + 1, fragment - query - 1));
  }
  if (fragment + 1 < rest.size()) {
    shown += '#';
    shown += kHidden;
  } else {
    shown += rest.substr(fragment);  // "#" alone, or nothing
  }
  return shown;
}

}  // namespace lumora2
