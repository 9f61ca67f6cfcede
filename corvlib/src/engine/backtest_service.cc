#include "corvlib/backtest_service.h"

#include <algorithm>
#include <string>

#include "corvlib/error.h"

namespace corvlib::md {

BackTestService::BackTestService(int64_t start, int64_t end)
    : start_dt(start), end_dt(end), now_(start) {}

std::shared_ptr<BackTestService> BackTestService::Create(int64_t start, int64_t end) {
  if (end < start) {
    throw corvlib::Error("回测结束时间 " + std::to_string(end) + " 早于开始时间 " +
                         std::to_string(start));
  }
  return std::make_shared<BackTestService>(start, end);
}

void BackTestService::SetEventSource(EventSource source) {
  std::lock_guard lock(source_mutex_);
  next_event_ = std::move(source);
}

void BackTestService::UpdateDateTime() {
  const int64_t now = GetCurrentDateTime();
  if (now >= end_dt) return;
  int64_t next = end_dt;
  {
    std::lock_guard lock(source_mutex_);
    if (next_event_) next = next_event_(now);
  }
  // Never backwards, never standing still, never past the end.
  next = std::clamp<int64_t>(next, now + 1, end_dt);
  now_.store(next, std::memory_order_release);
}

}  // namespace corvlib::md
