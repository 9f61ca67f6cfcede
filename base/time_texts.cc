/*
 * Reads the machine's clock, local time zone and process id for debug log file names.
 */
#include "base/time_texts.h"

#include <unistd.h>

namespace lumora2 {

std::tm LocalTime(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  // Zeroed first, so a failing localtime_r leaves every field zero.
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

std::string CurrentTimestampString() {
  const std::tm now = LocalTime(static_cast<std::int64_t>(std::time(nullptr)));
  char text[32];
  const std::size_t n = std::strftime(text, sizeof text, "%Y%m%d%H%M%S ", &now);
  return std::string(text, n);
}

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(getpid()); }

}  // namespace lumora2
