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

// An argument refused by a check before anything was sent: the API object is
// still sound and stays open. Python sees ValueError, or RuntimeError where
// the call raises every failure as a plain error.
class ArgumentError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A trading unit refused (out of range, on an account without units): Python
// sees ValueError from every call that takes a unit, as from an account's
// constructor, whatever the call raises for its other refusals.
class TradingUnitError : public ArgumentError {
 public:
  using ArgumentError::ArgumentError;
};

}  // namespace lumora2
