#pragma once

// The machine's own clock and time zone, for debug log file names. China time,
// whatever the machine's zone, is in base/china_time.h.

#include <cstdint>
#include <ctime>
#include <string>

namespace lumora2 {

// The machine's local time now as "%Y%m%d%H%M%S " (the trailing blank is part of
// the text: it shows up in debug log file names).
std::string CurrentTimestampString();

// Broken-down local time of `seconds` since 1970 (thread-safe).
std::tm LocalTime(std::int64_t seconds);

std::uint32_t CurrentProcessId();

}  // namespace lumora2
