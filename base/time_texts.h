#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace lumora2 {

// "YYYY-MM-DD hh:mm:ss.uuuuuu" in China time (UTC+8), whatever the machine's zone.
std::string EpochNanoToDateTimeString(std::int64_t ns);

// "YYYY-MM-DD" in China time (UTC+8).
std::string EpochNanoToDateString(std::int64_t ns);

// The machine's local time now as "%Y%m%d%H%M%S " (the trailing blank is part of
// the text: it shows up in debug log file names).
std::string CurrentTimestampString();

// Broken-down local time of `seconds` since 1970 (thread-safe).
std::tm LocalTime(std::int64_t seconds);

std::uint32_t CurrentProcessId();

}  // namespace lumora2
