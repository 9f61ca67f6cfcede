#pragma once

// Info records that let a debug log follow a session: each command and its
// answer, each trade, each notice. Commands are written by their ToJson,
// which masks every secret; the access token is never in a command.

#include <string>

#include "base/fieldlog.h"
#include "corvlib/user_command.h"

namespace corvlib::engine {

void LogCommand(fieldlog::Logger* logger, const UserCommand& command);
void LogAnswer(fieldlog::Logger* logger, const UserCommand& command);
void LogNotice(fieldlog::Logger* logger, const std::string& user_key, const std::string& content);
// One trade of an account: symbol, direction/offset codes, volume, price.
void LogTrade(fieldlog::Logger* logger, const std::string& user_key, const std::string& trade_id,
              const std::string& order_id, const std::string& symbol, int32_t direction,
              int32_t offset, int32_t volume, double price, const std::string& note);

}  // namespace corvlib::engine
