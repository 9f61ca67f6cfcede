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
// At exit, the thread that finalizes takes a turn without waiting for it:
// another thread may hold it parked for good (pyglue/exit_gate.h).

#include <cxxabi.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "pyglue/wait.h"

namespace lumora2 {

class StepLock {
 public:
  void Lock() {
    const std::thread::id me = std::this_thread::get_id();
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
    }
    bool taken = false;
    try {
      WithoutPythonLock([&] {
        std::unique_lock<std::mutex> guard(mutex_);
        const uint64_t ticket = next_ticket_++;
        turn_.wait(guard, [&] { return serving_ == ticket; });
        Take(me);
        taken = true;
      });
    } catch (const abi::__forced_unwind&) {
      // Python, finalizing, ends this thread as it takes the Python lock
      // back: the turn goes on to the next thread.
      if (taken) Unlock();
      throw;
    }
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
    ++serving_;
    turn_.notify_all();
  }

 private:
  void Take(std::thread::id me) {
    owner_ = me;
    depth_ = 1;
  }

  std::mutex mutex_;
  std::condition_variable turn_;
  uint64_t next_ticket_ = 0;  // tickets handed out
  uint64_t serving_ = 0;      // the ticket whose turn it is
  std::thread::id owner_;
  int depth_ = 0;
  // Turns the exiting thread went on without, innermost last (scopes nest).
  static inline thread_local int t_turns_passed_by = 0;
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
