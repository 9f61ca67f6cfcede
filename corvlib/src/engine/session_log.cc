/*
 * Writes one info record per session event (command, answer, notice or trade) to a field logger.
 * Each function returns at once when there is no logger or it does not write info. Otherwise it
 * starts the record through Begin, adds the event's own fields and commits at info level.
 */
#include "engine/session_log.h"

namespace corvlib::engine {

namespace {

// Every record opens with the same level and msg fields. The returned reference lets callers chain
// their own fields after them.
fieldlog::Logger& Begin(fieldlog::Logger& logger, const char* msg) {
  return logger.Field("level", "info").Field("msg", msg);
}

}  // namespace

void LogCommand(fieldlog::Logger* logger, const UserCommand& command) {
  // This check comes first so that ToJson is never run for a record that would be dropped.
  if (logger == nullptr || !logger->Writes(fieldlog::kLevelInfo)) return;
  Begin(*logger, "command")
      .Field("type_id", command.type_id)
      .Field("command", command.ToJson())
      .Commit(fieldlog::kLevelInfo);
}

void LogAnswer(fieldlog::Logger* logger, const UserCommand& command) {
  if (logger == nullptr || !logger->Writes(fieldlog::kLevelInfo)) return;
  // Only the outcome is written here, not the command body again.
  Begin(*logger, "answer")
      .Field("type_id", command.type_id)
      .Field("result_code", command.result_code)
      .Field("result_message", command.result_message)
      .Commit(fieldlog::kLevelInfo);
}

void LogNotice(fieldlog::Logger* logger, const std::string& user_key, const std::string& content) {
  if (logger == nullptr || !logger->Writes(fieldlog::kLevelInfo)) return;
  Begin(*logger, "notice")
      .Field("user_key", user_key)
      .Field("content", content)
      .Commit(fieldlog::kLevelInfo);
}

void LogTrade(fieldlog::Logger* logger, const std::string& user_key, const std::string& trade_id,
              const std::string& order_id, const std::string& symbol, int32_t direction,
              int32_t offset, int32_t volume, double price, const std::string& note) {
  if (logger == nullptr || !logger->Writes(fieldlog::kLevelInfo)) return;
  // Direction and offset go in as the raw integer codes passed in.
  Begin(*logger, "trade")
      .Field("user_key", user_key)
      .Field("trade_id", trade_id)
      .Field("order_id", order_id)
      .Field("symbol", symbol)
      .Field("direction", direction)
      .Field("offset", offset)
      .Field("volume", volume)
      .Field("price", price)
      .Field("note", note)
      .Commit(fieldlog::kLevelInfo);
}

}  // namespace corvlib::engine
