#pragma once

// The backtest clock. It jumps from event to event (tick, bar boundary, quote
// step, session open or close, settlement, end) as the API object attached
// to it tells; status and clock may be read from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace corvlib::md {

class BackTestService {
 public:
  static constexpr int kDataNotReady = 1;
  static constexpr int kRunning = 2;
  static constexpr int kFinished = 3;

  // Window of the backtest; start_dt and end_dt stay the first two members.
  const int64_t start_dt;
  const int64_t end_dt;

  // A start or end at local midnight (the machine's time zone) is a date: the
  // window begins with that trading day's night session and ends with its day
  // session. Throws corvlib::Error when the window ends before it starts (two
  // dates swapped too) or holds no trading time.
  static std::shared_ptr<BackTestService> Create(int64_t start, int64_t end);

  int GetStatus() const { return status_.load(std::memory_order_acquire); }
  int64_t GetCurrentDateTime() const { return now_.load(std::memory_order_acquire); }
  // Moves the clock to the next event after it, never past end_dt and never
  // backwards. Without an attached event source the clock goes to end_dt.
  void UpdateDateTime();

  // Library side: `next_event(now)` gives the first event instant after now.
  using EventSource = std::function<int64_t(int64_t now)>;
  void SetEventSource(EventSource source);
  void SetStatus(int status) { status_.store(status, std::memory_order_release); }
  // True once the clock has stood at end_dt.
  bool AtEnd() const { return GetCurrentDateTime() >= end_dt; }

  BackTestService(int64_t start, int64_t end);

 private:
  std::atomic<int64_t> now_;
  std::atomic<int> status_{kDataNotReady};
  std::mutex source_mutex_;
  EventSource next_event_;
};

}  // namespace corvlib::md
