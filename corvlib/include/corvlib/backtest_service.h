#pragma once

// The backtest clock. It jumps from event to event (tick, bar boundary, quote
// step, session open, closing tick or close, settlement, end) as the API
// object attached to it tells; status and clock may be read from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace corvlib::md {

// A bound of a window as the script gave it: an instant, and for a date the
// day number (days since 1970-01-01) of that date, told by its type.
struct WindowBound {
  int64_t instant = 0;
  std::optional<int64_t> day;
  // The clock time as written ("YYYY-MM-DD HH:MM:SS.ffffff"), shown in a
  // refusal: one the machine's zone skips reads as an instant an hour on.
  // Empty: the instant's clock time in that zone.
  std::string written;
};

class BackTestService {
 public:
  static constexpr int kDataNotReady = 1;
  static constexpr int kRunning = 2;
  static constexpr int kFinished = 3;

  // Window of the backtest; start_dt and end_dt stay the first two members.
  const int64_t start_dt;
  const int64_t end_dt;

  // A date bound stands for a whole trading day: the window begins with that
  // day's night session and ends with its day session. Throws corvlib::Error
  // when the window ends before it starts (two dates swapped too) or holds no
  // trading time.
  static std::shared_ptr<BackTestService> Create(WindowBound start, WindowBound end);
  // Both bounds instants.
  static std::shared_ptr<BackTestService> Create(int64_t start, int64_t end) {
    return Create(WindowBound{start, std::nullopt}, WindowBound{end, std::nullopt});
  }

  int GetStatus() const { return status_.load(std::memory_order_acquire); }
  int64_t GetCurrentDateTime() const { return now_.load(std::memory_order_acquire); }
  // The window is [start_dt, end_dt): the clock stands just before start_dt
  // until the first move, which goes to the first event at or after it, and
  // the last event it goes to is before end_dt (or at end_dt when that is a
  // settlement, which closes the window's last day). A start at a settlement
  // is at it from the first: that settlement ends the day before the window.
  // Moves the clock to the next event after it, never backwards; with no
  // event left in the window (or no event source) the clock stays and the
  // window has ended.
  void UpdateDateTime();
  // The instant the window's days count from: start_dt, or the settlement
  // that a start after the day's last tick of the followed contracts moved
  // to. A settlement at or before it ends a day before the window.
  int64_t Opening() const { return opening_.load(std::memory_order_acquire); }
  // Whether the window trades from `from` to its end: a contract the script
  // follows, or any product when it follows none.
  bool TradesFrom(int64_t from);

  // Library side: `next_event(now)` gives the first event instant after now.
  using EventSource = std::function<int64_t(int64_t now)>;
  void SetEventSource(EventSource source);
  // Library side: whether a contract the script follows trades in [from, to);
  // nothing when it follows none (then every product counts).
  using TradingSource = std::function<std::optional<bool>(int64_t from, int64_t to)>;
  void SetTradingSource(TradingSource source);
  void SetStatus(int status) { status_.store(status, std::memory_order_release); }
  // True once no event is left in the window.
  bool AtEnd() const {
    return ended_.load(std::memory_order_acquire) || GetCurrentDateTime() >= last_;
  }

  BackTestService(int64_t start, int64_t end);

 private:
  // Where the first move starts: a start after the followed contracts' last
  // tick of the day moves to the day's settlement.
  int64_t FirstMoveFrom(int64_t now);

  // The last instant an event may stand at.
  const int64_t last_;
  std::atomic<bool> ended_{false};
  std::atomic<int64_t> opening_;
  std::atomic<int64_t> now_;
  std::atomic<int> status_{kDataNotReady};
  std::mutex source_mutex_;
  EventSource next_event_;
  TradingSource trading_;
};

}  // namespace corvlib::md
