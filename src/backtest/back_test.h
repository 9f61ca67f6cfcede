#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace corvlib::md {
class BackTestService;
}

namespace lumora2 {

// The object behind Python's LumBacktest: it only holds the library's
// backtest clock over the window, which the API object takes at construction.
struct BackTest {
  // Instants are epoch nanoseconds; throws what the library throws for a bad window.
  BackTest(std::int64_t start_dt, std::int64_t end_dt);

  std::shared_ptr<corvlib::md::BackTestService> service;
};

// Epoch nanoseconds of a window bound. Python's date, datetime (tzinfo
// ignored) and time reach it through pybind11's datetime caster, which reads
// them with mktime in the machine's own zone.
inline std::int64_t EpochNanoOf(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace lumora2
