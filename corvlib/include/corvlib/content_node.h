#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>

namespace corvlib {

// One handle of a node. Library steps run with the Python lock released while
// another Python thread may read a data object, so a handle is read and
// replaced atomically: a reader always gets a whole, counted value. A tiny
// lock guards only the pointer copy; an old value is released outside it.
template <class T>
class NodeHandle {
 public:
  using Value = std::shared_ptr<T>;

  NodeHandle() = default;
  NodeHandle(const NodeHandle&) = delete;
  NodeHandle& operator=(const NodeHandle&) = delete;

  Value load() const {
    Guard g(lock_);
    return value_;
  }
  void store(Value v) { exchange(std::move(v)); }  // the old value dies here, unlocked
  Value exchange(Value v) {
    Guard g(lock_);
    value_.swap(v);
    return v;
  }
  void reset() { store(nullptr); }

  operator Value() const { return load(); }  // NOLINT: reads like a plain handle
  NodeHandle& operator=(Value v) {
    store(std::move(v));
    return *this;
  }
  explicit operator bool() const {
    Guard g(lock_);
    return static_cast<bool>(value_);
  }

 private:
  class Guard {
   public:
    explicit Guard(std::atomic_flag& f) : flag_(f) {
      while (flag_.test_and_set(std::memory_order_acquire)) {
        while (flag_.test(std::memory_order_relaxed)) std::this_thread::yield();
      }
    }
    ~Guard() { flag_.clear(std::memory_order_release); }

   private:
    std::atomic_flag& flag_;
  };

  mutable std::atomic_flag lock_ = ATOMIC_FLAG_INIT;
  Value value_;
};

// The node of one record. The node object stays the same while its key is
// filed; a change replaces its handles, never the record a handle points to.
// Members are destroyed in reverse order: `extra` first, `latest` last.
template <class T>
struct ContentNode {
  using Record = T;

  NodeHandle<T> latest;    // newest value: database puts, library, grouped views
  NodeHandle<T> seen;      // value last reported to the views
  NodeHandle<T> current;   // value as of the last update step (library only)
  NodeHandle<T> previous;  // value as of the step before (library only)
  NodeHandle<T> extra;     // the library's own
};

template <class T>
using NodePtr = std::shared_ptr<ContentNode<T>>;

// A text and a node handle: how one record refers to another.
template <class T>
struct NodeRef {
  std::string key;
  NodePtr<T> node;
};

}  // namespace corvlib
