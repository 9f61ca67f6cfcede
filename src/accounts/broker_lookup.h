#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace lumora2 {

// A broker's information file: which client categories it admits and where its
// trade front is.
struct HttpPackage {
  std::vector<std::string> category;
  std::string url;
};

// libcurl write callback: appends size * count bytes to `text`.
size_t CurlAppendToString(char* data, size_t size, size_t count, std::string* text);

// The broker's information read from a fetched body; an unreadable body or a
// missing member gives an empty package.
HttpPackage ReadHttpPackage(const std::string& body, const std::string& broker_id);

// The request URL of a broker's file: the base URL (ending in "/") with the
// broker id percent-encoded, so that no id can change the URL's shape.
std::string BrokerFileUrl(const std::string& base_url, const std::string& broker_id);

// Asks the file server (setting LUMORA2_BROKER_URL) for the broker's file and
// returns the trade front URL; throws when the transfer fails or the broker
// does not admit this client.
std::string FetchBrokerTdUrl(const std::string& broker_id);

}  // namespace lumora2
