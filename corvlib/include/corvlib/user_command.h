#pragma once

// Command records: everything the module asks of the trading library. The
// module makes a command with make_shared, fills it, hands it to the library
// and reads the answer back from the same object; the library answers by
// setting status to kCommandAnswered and filling result_code and
// result_message (and answer fields such as an insert's order_id).

#include <cstdint>
#include <string>
#include <utility>

namespace corvlib {

inline constexpr int32_t kCommandTimeLimitMs = 10000;
// Both login requests and the start-up instrument subscription.
inline constexpr int32_t kLongCommandTimeLimitMs = 30000;
// status once the library has answered.
inline constexpr int32_t kCommandAnswered = 2;

class UserCommand {
 public:
  virtual ~UserCommand() = default;

  // The command's own members as JSON (the common fields never appear);
  // empty for the base types. Secrets (passwords, auth codes) are masked, so
  // this text is safe to log; the library reads those from the fields.
  virtual std::string ToJson() const { return {}; }

  int32_t type_id = 0;
  int32_t reserved = 0;
  // Read by the trading library only.
  int32_t time_limit_ms = kCommandTimeLimitMs;
  int32_t status = 0;
  // 0 success, anything else failure.
  int32_t result_code = 0;
  std::string result_message;

  bool IsAnswered() const { return status == kCommandAnswered; }
  bool Succeeded() const { return result_code == 0; }

  // The library's answer: result and message, and the command is answered.
  void Answer(int32_t code, std::string message) {
    result_code = code;
    result_message = std::move(message);
    status = kCommandAnswered;
  }
};

// Writes a concrete command's JSON; instantiated for every command type.
template <typename Command>
std::string CommandToJson(const Command& command);

// One concrete command: its type id, and the command base its common fields
// come from (what the serializer writes besides its own members).
template <typename T, int32_t Id, typename Base>
class TypedCommand : public Base {
 public:
  using CommandBase = Base;
  static constexpr int32_t kTypeId = Id;
  TypedCommand() { this->type_id = Id; }
  std::string ToJson() const override { return CommandToJson(static_cast<const T&>(*this)); }
};

// Market-data commands: no account key.
template <typename T, int32_t Id>
using CommandT = TypedCommand<T, Id, UserCommand>;

namespace future {

class FutureCommand : public UserCommand {
 public:
  // Account key of the account the command acts for.
  std::string user_key;
};

template <typename T, int32_t Id>
using FutureCommandT = TypedCommand<T, Id, FutureCommand>;

}  // namespace future

namespace security {

class SecurityCommand : public UserCommand {
 public:
  // Account key of the account the command acts for.
  std::string user_key;
};

template <typename T, int32_t Id>
using SecurityCommandT = TypedCommand<T, Id, SecurityCommand>;

}  // namespace security
}  // namespace corvlib
