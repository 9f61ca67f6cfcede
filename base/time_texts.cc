#include "base/time_texts.h"

#include <unistd.h>

#include <cstdio>

namespace lumora2 {
namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::int64_t kChinaOffsetSeconds = 8 * 3600;

struct ChinaTime {
  std::tm tm{};
  std::int64_t nanos = 0;
};

// Floor division keeps instants before 1970 on the right second.
ChinaTime ToChinaTime(std::int64_t ns) {
  std::int64_t seconds = ns / kNanosPerSecond;
  std::int64_t nanos = ns % kNanosPerSecond;
  if (nanos < 0) {
    nanos += kNanosPerSecond;
    --seconds;
  }
  ChinaTime out;
  const std::time_t shifted = static_cast<std::time_t>(seconds + kChinaOffsetSeconds);
  gmtime_r(&shifted, &out.tm);
  out.nanos = nanos;
  return out;
}

}  // namespace

std::string EpochNanoToDateTimeString(std::int64_t ns) {
  const ChinaTime t = ToChinaTime(ns);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06d", t.tm.tm_year + 1900,
                t.tm.tm_mon + 1, t.tm.tm_mday, t.tm.tm_hour, t.tm.tm_min, t.tm.tm_sec,
                static_cast<int>(t.nanos / 1000));
  return text;
}

std::string EpochNanoToDateString(std::int64_t ns) {
  const ChinaTime t = ToChinaTime(ns);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.tm.tm_year + 1900, t.tm.tm_mon + 1,
                t.tm.tm_mday);
  return text;
}

std::tm LocalTime(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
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
