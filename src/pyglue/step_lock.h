#pragma once

// One thread at a time uses a library API object. The library has no locks of
// its own (everything happens inside its steps on the calling thread), while a
// script may call the API from a helper thread (a GUI, a logger, a signal
// computation) as its main thread waits for updates.
//
//   StepLock lock;                 one per API object
//   StepTurn turn(lock);           this thread's turn for the scope
//
// Python reaches an object's methods only through the registrar that takes
// its turn (module/checked_methods.h).
//
// Turns are served in arrival order, so a thread that loops on the API never
// shuts the others out. A thread may take its own turn again (a callback
// inside a step that calls the API). Waiting for a turn releases the Python
// lock: the holder may need the Python lock to go on, so the two are always
// taken in the order turn, then Python lock, and nobody ever blocks on a turn
// while holding the Python lock. A thread that Python ends at exit as it takes
// the Python lock back (pyglue/wait.h, WithoutPythonLock) leaves no turn behind.
// A thread waiting for its turn notices Ctrl+C within kCheckEvery, as the
// waits of pyglue/wait.h do between steps: it takes the Python lock back for
// the check only, never holding it while it waits, and leaves the line.
// At exit, the thread that finalizes takes a turn without waiting for it:
// another thread may hold it parked for good (pyglue/exit_gate.h).

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "pyglue/wait.h"

namespace lumora2 {

class StepLock {
 public:
  // How often a thread waiting for its turn looks for Ctrl+C.
  static constexpr std::chrono::milliseconds kCheckEvery{50};

  // Waits for the turn. A thread that holds the Python lock looks for Ctrl+C
  // as it waits: the KeyboardInterrupt leaves the line and is raised.
  void Lock() { WaitForTurn(CheckPythonSignals, false); }

  // Lock, but calls check() every kCheckEvery while waiting (with the Python
  // lock held when the caller held it); an exception from check() leaves the
  // line and goes on. What Lock does with Ctrl+C, for any check.
  template <class Check>
  void LockChecking(Check&& check) {
    WaitForTurn(check, /*always=*/true);
  }

  // Takes the turn only when nobody holds it or waits for it; never blocks.
  bool TryLock() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (serving_ != next_ticket_) return false;
    ++next_ticket_;
    Take(std::this_thread::get_id());
    return true;
  }

  void Unlock() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (t_turns_passed_by > 0 && !(depth_ > 0 && owner_ == std::this_thread::get_id())) {
      --t_turns_passed_by;
      return;
    }
    if (--depth_ > 0) return;
    owner_ = std::thread::id();
    PassOn();
  }

 private:
  // A thread's place in line while it waits. A signal handler that runs as
  // it waits (inside check) and calls the API waits for the same place: the
  // turn then counts for both calls.
  struct Waiting {
    StepLock* lock;
    uint64_t ticket;
    bool taken;  // by a call nested in check(), for this one too
  };

  template <class Check>
  void WaitForTurn(Check& check, bool always) {
    const std::thread::id me = std::this_thread::get_id();
    Waiting* const outer = t_waiting;
    const bool nested = outer != nullptr && outer->lock == this;
    Waiting waiting{this, 0, false};
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (depth_ > 0 && owner_ == me) {
        ++depth_;
        return;
      }
      if (serving_ == next_ticket_) {  // nobody holds it or waits for it
        ++next_ticket_;
        Take(me);
        return;
      }
      if (IsExitingThread()) {  // the holder may be parked for good
        ++t_turns_passed_by;
        return;
      }
      waiting.ticket = nested ? outer->ticket : next_ticket_++;
    }
    if (!nested) t_waiting = &waiting;
    const bool checking = always || HoldsPythonLock();
    bool taken = false;
    try {
      while (!waiting.taken) {
        WithoutPythonLock([&] {
          std::unique_lock<std::mutex> guard(mutex_);
          const auto mine = [&] { return serving_ == waiting.ticket; };
          if (checking) {
            turn_.wait_for(guard, kCheckEvery, mine);
          } else {
            turn_.wait(guard, mine);
          }
          if (!mine()) return;
          Take(me);
          if (nested) {  // the waiting call below holds it as well
            ++depth_;
            outer->taken = true;
          }
          taken = true;
        });
        if (taken) break;
        check();
      }
    } catch (...) {
      // Ctrl+C, or Python, finalizing, ends this thread as it takes the
      // Python lock back (a forced unwind, which must go on): the turn or
      // the place in line goes on to the next thread.
      if (!nested) t_waiting = outer;
      if (taken || waiting.taken) {
        Unlock();
      } else if (!nested) {
        Leave(waiting.ticket);
      }
      throw;
    }
    if (!nested) t_waiting = outer;
  }

  // A waiting thread gives up its place; if its turn came meanwhile, the
  // next one's comes now.
  void Leave(uint64_t ticket) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (serving_ == ticket) {
      PassOn();
    } else {
      left_.push_back(ticket);
    }
  }

  // The next waiting thread's turn (mutex_ held), past the places given up.
  void PassOn() {
    ++serving_;
    for (auto it = std::find(left_.begin(), left_.end(), serving_); it != left_.end();
         it = std::find(left_.begin(), left_.end(), serving_)) {
      left_.erase(it);
      ++serving_;
    }
    turn_.notify_all();
  }

  void Take(std::thread::id me) {
    owner_ = me;
    depth_ = 1;
  }

  std::mutex mutex_;
  std::condition_variable turn_;
  uint64_t next_ticket_ = 0;    // tickets handed out
  uint64_t serving_ = 0;        // the ticket whose turn it is
  std::vector<uint64_t> left_;  // tickets of threads that left the line
  std::thread::id owner_;
  int depth_ = 0;
  // Turns the exiting thread went on without, innermost last (scopes nest).
  static inline thread_local int t_turns_passed_by = 0;
  // This thread's place in line while it waits (and checks), else null.
  static inline thread_local Waiting* t_waiting = nullptr;
};

class StepTurn {
 public:
  explicit StepTurn(StepLock& lock) : lock_(lock) { lock_.Lock(); }
  ~StepTurn() { lock_.Unlock(); }
  StepTurn(const StepTurn&) = delete;
  StepTurn& operator=(const StepTurn&) = delete;

 private:
  StepLock& lock_;
};

}  // namespace lumora2
