#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace corvlib::md {
class BackTestService;
}

namespace lumora2 {

// The object behind Python's LumBacktest: it holds the library's backtest
// clock over the window. Each API object built with it runs the window from
// its start on a clock of its own, so one LumBacktest serves a parameter sweep.
struct BackTest {
  // Instants are epoch nanoseconds; throws what the library throws for a bad window.
  BackTest(std::int64_t start_dt, std::int64_t end_dt);

  // A new clock over the window, at its start.
  std::shared_ptr<corvlib::md::BackTestService> NewRun() const;

  std::shared_ptr<corvlib::md::BackTestService> service;
};

// Epoch nanoseconds of a window bound. Python's date, datetime (tzinfo
// ignored) and time reach it through pybind11's datetime caster, which reads
// them with mktime in the machine's own zone.
inline std::int64_t EpochNanoOf(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace lumora2
