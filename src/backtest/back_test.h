#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "corvlib/backtest_service.h"

namespace lumora2 {

// The object behind Python's LumBacktest: it holds the library's backtest
// clock over the window. Each API object built with it runs the window from
// its start on a clock of its own, so one LumBacktest serves a parameter sweep.
struct BackTest {
  // Instants are epoch nanoseconds; throws what the library throws for a bad window.
  BackTest(corvlib::md::WindowBound start_dt, corvlib::md::WindowBound end_dt);

  // A new clock over the window, at its start.
  std::shared_ptr<corvlib::md::BackTestService> NewRun() const;

  std::shared_ptr<corvlib::md::BackTestService> service;
};

// Epoch nanoseconds of a window bound. Python's datetime (tzinfo ignored)
// reaches it through pybind11's datetime caster, which reads it with mktime
// in the machine's own zone; a date goes to the library as its day.
inline std::int64_t EpochNanoOf(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace lumora2
