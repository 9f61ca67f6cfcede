#pragma once

#include <cstdint>
#include <string>

namespace lumora2 {

// "YYYY-MM-DD hh:mm:ss.uuuuuu" of an instant in epoch nanoseconds, in China
// time (UTC+8) whatever the machine's zone. Microseconds are truncated towards
// the earlier instant, so times before 1970 keep a field in 0..999999.
std::string ChinaDateTimeText(std::int64_t epoch_nano);

}  // namespace lumora2
