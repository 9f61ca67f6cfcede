/*
 * Keeps one process-wide logger and writes the module's own records through it, each a "level"
 * field then "msg", committed at the matching level.
 */
#include "pyglue/global_log.h"

namespace lumora2 {

fieldlog::Logger& GlobalLogger() {
  // Copied from the default logger on first call only.
  static fieldlog::Logger logger(fieldlog::DefaultLogger());
  return logger;
}

fieldlog::Logger& BeginInfoRecord() { return GlobalLogger().Field("level", "info"); }

void LogInfo(std::string_view text) {
  BeginInfoRecord().Field("msg", text).Commit(fieldlog::kLevelInfo);
}

void LogError(std::string_view text) {
  GlobalLogger().Field("level", "error").Field("msg", text).Commit(fieldlog::kLevelError);
}

}  // namespace lumora2
