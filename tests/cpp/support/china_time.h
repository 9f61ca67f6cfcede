#pragma once

#include <cstdint>
#include <string>

#include "corvlib/time.h"

namespace corvlib::testing {

// An instant written as China time, e.g. "2021-06-01 10:00:00" or
// "2021/03/01 09:30:10".
inline int64_t At(const std::string& text) {
  return StringToEpochNano(text, nullptr, kChinaOffsetHours);
}

}  // namespace corvlib::testing
