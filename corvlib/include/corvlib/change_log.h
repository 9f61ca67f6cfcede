#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>

// The change log of a node database: one record per put, linked in order.
// Replicas follow it from their cursors; a record that every replica has
// passed is dropped, so the log holds only what some replica still needs.
namespace corvlib {

template <class... Ts>
struct ChangeRecord {
  using Value = std::variant<std::shared_ptr<Ts>...>;

  std::string key;
  Value value;
  std::atomic<int32_t> pending{0};  // replicas that have not moved past it
  std::shared_ptr<ChangeRecord> next;
};

template <class... Ts>
class ChangeLog {
 public:
  using Record = ChangeRecord<Ts...>;
  using RecordPtr = std::shared_ptr<Record>;

  ChangeLog() : start_(std::make_shared<Record>()) {}
  ChangeLog(const ChangeLog&) = delete;
  ChangeLog& operator=(const ChangeLog&) = delete;
  ~ChangeLog() {
    first_.reset();
    last_.reset();
    FreeChain(std::move(start_));
  }

  // Appends a record that `replicas` replicas have still to pass, and counts
  // the writing replica past the record before it.
  RecordPtr Append(std::string key, typename Record::Value value, int32_t replicas) {
    auto r = std::make_shared<Record>();
    r->key = std::move(key);
    r->value = std::move(value);
    r->pending.fetch_add(replicas, std::memory_order_acq_rel);
    const RecordPtr& before = last_ ? last_ : start_;
    before->pending.fetch_sub(1, std::memory_order_acq_rel);
    before->next = r;
    if (!first_) first_ = r;
    last_ = r;
    return r;
  }

  // Drops records every replica has passed; the newest stays as the place
  // replicas continue from. Iterative, so no chain is freed recursively.
  void Trim() {
    while (first_ && first_ != last_ && first_->pending.load(std::memory_order_acquire) <= 0) {
      RecordPtr passed = std::move(first_);
      first_ = passed->next;
      ReleaseValue(*passed);
      auto old_start = std::exchange(start_, std::move(passed));
      old_start->next.reset();
    }
  }

  // Once every replica has applied a record, its value is needed by no one;
  // the record stays only as the link replicas continue from.
  static void ReleaseValue(Record& r) {
    r.key.clear();
    r.value = typename Record::Value();
  }

  const RecordPtr& start() const { return start_; }
  const RecordPtr& first() const { return first_; }
  const RecordPtr& last() const { return last_; }

  // Number of records still linked from the start record (the start included).
  size_t size() const {
    size_t n = 0;
    for (const Record* r = start_.get(); r; r = r->next.get()) ++n;
    return n;
  }

  static void FreeChain(RecordPtr r) {
    while (r && r.use_count() == 1) r = std::move(r->next);
  }

 private:
  RecordPtr start_;  // stands before the first appended record
  RecordPtr first_;  // oldest appended record still kept
  RecordPtr last_;   // newest appended record
};

}  // namespace corvlib
