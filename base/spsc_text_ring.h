#pragma once

// A bounded ring of texts between one producer thread and one consumer
// thread. Capacity slots hold at most capacity - 1 texts, and the texts
// waiting may also be bounded by their bytes. When a new text does not fit,
// the oldest texts go to make room: the texts are states, and only the newest
// counts. A text larger than the byte bound on its own is dropped.
//
// The producer may have to take the oldest text away under the consumer, so
// both sides take a short lock; it covers only moving a text in or out
// (copies and frees happen outside it).

#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumora2 {

class SpscTextRing {
 public:
  explicit SpscTextRing(std::size_t capacity,
                        std::size_t max_bytes = std::numeric_limits<std::size_t>::max())
      : capacity_(capacity), max_bytes_(max_bytes), slots_(capacity) {}
  SpscTextRing(const SpscTextRing&) = delete;
  SpscTextRing& operator=(const SpscTextRing&) = delete;

  // Producer only. False when the text could not be kept (larger than the
  // byte bound); older texts dropped to make room are counted in dropped().
  bool Push(const std::string& text) {
    if (text.size() > max_bytes_) {
      std::lock_guard<std::mutex> lock(mutex_);
      ++dropped_;
      return false;
    }
    std::string copy(text);
    std::vector<std::string> evicted;  // freed after the lock
    std::lock_guard<std::mutex> lock(mutex_);
    while (count_ > 0 && (count_ + 1 >= capacity_ || text.size() > max_bytes_ - bytes_)) {
      evicted.push_back(TakeOldest());
      ++dropped_;
    }
    slots_[(read_ + count_) % capacity_] = std::move(copy);
    ++count_;
    ++pushed_;
    bytes_ += text.size();
    return true;
  }

  // Consumer only. The oldest text, or nothing when the ring is empty.
  std::optional<std::string> Pop() { return PopBefore(std::numeric_limits<std::uint64_t>::max()); }

  // Consumer only. The oldest text when it was pushed before `mark` (a value
  // of pushed()), else nothing: a consumer takes what was there when it began.
  std::optional<std::string> PopBefore(std::uint64_t mark) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ == 0 || pushed_ - count_ >= mark) return std::nullopt;
    return TakeOldest();
  }

  // Texts pushed so far, kept or not yet dropped.
  std::uint64_t pushed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pushed_;
  }
  // Texts dropped so far: too large, or the oldest when the ring was full.
  std::uint64_t dropped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
  }
  std::uint64_t write_index() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return (read_ + count_) % capacity_;
  }
  std::uint64_t read_index() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return read_;
  }
  // Bytes of the texts waiting.
  std::size_t bytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }

 private:
  // Under the lock; the ring is not empty.
  std::string TakeOldest() {
    std::string text = std::move(slots_[read_]);
    slots_[read_] = std::string();  // a moved-from text may keep its storage
    read_ = (read_ + 1) % capacity_;
    --count_;
    bytes_ -= text.size();
    return text;
  }

  const std::size_t capacity_;
  const std::size_t max_bytes_;
  mutable std::mutex mutex_;
  std::vector<std::string> slots_;
  std::size_t read_ = 0;
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
  std::uint64_t pushed_ = 0;
  std::uint64_t dropped_ = 0;
};

}  // namespace lumora2
