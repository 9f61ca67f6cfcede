#pragma once

// Commands the library's own agents send (the target-position agent and the
// market-making strategy), answered inside the update step like any other.

#include <cstdint>
#include <string>

#include "corvlib/user_command.h"

namespace corvlib::extension {

// Keeps a symbol's quote updated at every step for an agent, whatever the
// script subscribes (a quote subscription would replace the script's own).
// Refused for an unknown symbol.
class RetainQuote : public UserCommand {
 public:
  static constexpr int32_t kTypeId = 20101;
  RetainQuote() { type_id = kTypeId; }
  explicit RetainQuote(std::string s) : RetainQuote() { symbol = std::move(s); }

  std::string symbol;
};

}  // namespace corvlib::extension
