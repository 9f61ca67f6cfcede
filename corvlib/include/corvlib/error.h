#pragma once

#include <stdexcept>

namespace corvlib {

// What the trading library throws for a failure with a message of its own.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace corvlib
