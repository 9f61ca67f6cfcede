#pragma once

#include <cstdint>

#include "corvlib/time.h"

namespace corvlib::testing {

// An instant written as China time, e.g. "2021-06-01 10:00:00".
inline int64_t At(const char* text) { return StringToEpochNano(text, nullptr, kChinaOffsetHours); }

}  // namespace corvlib::testing
