#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace lumora2 {

// What the script subscribed to, shared by the API object and the web page.
struct Subscribed {
  struct Serial {
    std::string symbol;
    std::int64_t dur_nano = 0;
  };
  // Symbols of every quote subscription (byte-wise order).
  std::set<std::string> symbols;
  // Filled and read by the web page's data only.
  std::vector<Serial> serials;
  std::vector<Serial> web_serials;
};

inline std::shared_ptr<Subscribed> MakeSubscribed() { return std::make_shared<Subscribed>(); }

}  // namespace lumora2
