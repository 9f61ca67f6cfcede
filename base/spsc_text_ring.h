#pragma once

// A lock-free ring of texts between exactly one producer thread and one
// consumer thread. Capacity slots hold at most capacity - 1 texts: one slot
// stays free so that full and empty differ. A slot holds a constructed text
// only between its push and its pop. The texts waiting may also be bounded by
// their bytes; a text beyond either bound is dropped.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace lumora2 {

class SpscTextRing {
 public:
  explicit SpscTextRing(std::size_t capacity,
                        std::size_t max_bytes = std::numeric_limits<std::size_t>::max())
      : capacity_(capacity), max_bytes_(max_bytes), slots_(std::make_unique<Slot[]>(capacity)) {}
  ~SpscTextRing() {
    while (Pop()) {
    }
  }
  SpscTextRing(const SpscTextRing&) = delete;
  SpscTextRing& operator=(const SpscTextRing&) = delete;

  // Producer only. False (the text dropped) when the ring is full.
  bool Push(const std::string& text) {
    const std::uint64_t w = write_.load(std::memory_order_relaxed);
    const std::uint64_t next = Next(w);
    if (next == read_.load(std::memory_order_acquire)) return false;
    // Only this thread adds: the bytes can only have gone down since.
    if (text.size() > max_bytes_ - bytes_.load(std::memory_order_relaxed)) return false;
    bytes_.fetch_add(text.size(), std::memory_order_relaxed);
    new (slots_[w].bytes) std::string(text);
    write_.store(next, std::memory_order_release);
    return true;
  }

  // Consumer only. The oldest text, or nothing when the ring is empty.
  std::optional<std::string> Pop() {
    const std::uint64_t r = read_.load(std::memory_order_relaxed);
    if (write_.load(std::memory_order_acquire) == r) return std::nullopt;
    std::string* slot = std::launder(reinterpret_cast<std::string*>(slots_[r].bytes));
    std::optional<std::string> text(std::move(*slot));
    slot->~basic_string();
    bytes_.fetch_sub(text->size(), std::memory_order_relaxed);
    read_.store(Next(r), std::memory_order_release);
    return text;
  }

  std::uint64_t write_index() const { return write_.load(std::memory_order_acquire); }
  std::uint64_t read_index() const { return read_.load(std::memory_order_acquire); }
  // Bytes of the texts waiting.
  std::size_t bytes() const { return bytes_.load(std::memory_order_relaxed); }

 private:
  struct Slot {
    alignas(std::string) unsigned char bytes[sizeof(std::string)];
  };

  std::uint64_t Next(std::uint64_t i) const { return i + 1 == capacity_ ? 0 : i + 1; }

  const std::size_t capacity_;
  const std::size_t max_bytes_;
  std::unique_ptr<Slot[]> slots_;
  std::atomic<std::size_t> bytes_{0};
  // Each index on its own cache line: the two threads never share one.
  alignas(64) std::atomic<std::uint64_t> write_{0};
  alignas(64) std::atomic<std::uint64_t> read_{0};
};

}  // namespace lumora2
