#pragma once

#include <stdexcept>
#include <string>

namespace lumora2 {

// The one plain exception with a message that every layer throws; Python sees
// it as RuntimeError carrying the same text.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace lumora2
