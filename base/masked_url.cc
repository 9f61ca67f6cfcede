#include "base/masked_url.h"

#include <cctype>
#include <string_view>

namespace lumora2 {
namespace {

constexpr char kHidden[] = "***";

// Where what follows "scheme://" begins, when the URL starts with a scheme (a
// letter, then letters, digits, "+", "-" or "."); 0 otherwise, so that a
// "://" in a query never passes for one.
size_t AfterScheme(const std::string& url) {
  const size_t colon = url.find("://");
  if (colon == std::string::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(url[0]))) {
    return 0;
  }
  for (size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return colon + 3;
}

// "a=1&b=&c" as "a=***&b=&***"; the first part kept as it is when asked.
std::string MaskedQuery(std::string_view query, bool keep_first) {
  std::string shown;
  for (size_t begin = 0;;) {
    const size_t end = std::min(query.find('&', begin), query.size());
    const std::string_view part = query.substr(begin, end - begin);
    const size_t equals = part.find('=');
    if (begin == 0 && keep_first) {
      shown += part;
    } else if (equals == std::string_view::npos) {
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

}  // namespace

std::string MaskedUrl(const std::string& url) {
  const size_t start = AfterScheme(url);
  const size_t at = url.rfind('@');
  const bool user_info = at != std::string::npos && at >= start;
  std::string shown = url.substr(0, start);
  if (user_info) shown += kHidden;
  const std::string_view rest = std::string_view(url).substr(user_info ? at : start);
  size_t query = rest.find('?');
  bool keep_first = false;
  if (query != std::string_view::npos) {
    ++query;
  } else if (user_info && url.find('?', start) < at) {
    // The "?" was in the hidden part: a password's, or a query's whose value
    // held the "@".
    query = 1;
    keep_first = true;
  } else {
    return shown += rest;
  }
  const size_t end = std::min(rest.find('#', query), rest.size());
  shown += rest.substr(0, query);
  shown += MaskedQuery(rest.substr(query, end - query), keep_first);
  shown += rest.substr(end);
  return shown;
}

}  // namespace lumora2
