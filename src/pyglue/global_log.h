#pragma once

// The module's own log records, written through the program-wide logger.

#include <string_view>

#include "base/fieldlog.h"

namespace lumora2 {

// A copy of fieldlog::DefaultLogger, made on first use and kept until exit.
// The script's thread writes through it (and hands it to the trading
// library); other threads take their own copy.
fieldlog::Logger& GlobalLogger();

// Appends "level":"info" and returns the logger; the caller adds "msg" (and
// any other fields) and commits at fieldlog::kLevelInfo.
fieldlog::Logger& BeginInfoRecord();

void LogInfo(std::string_view text);
void LogError(std::string_view text);

}  // namespace lumora2
