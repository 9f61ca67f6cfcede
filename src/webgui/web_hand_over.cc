/*
 * Passes snapshots from the script's thread to the server thread under one mutex. Push drops any
 * snapshot still waiting, so at most one waits for Take, and also records it as the newest for
 * pages that connect later. The atomic flags are read without the lock. CatchUp runs the callback
 * that SetCatchUp stored.
 */
#include "webgui/web_hand_over.h"

#include <utility>

namespace lumora2 {

int WebHandOver::Push(std::shared_ptr<const WebData> data) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A snapshot the server has not taken yet is replaced, so this always returns 1.
  queue_.clear();
  // Copied before the move, so the queue and newest_ share the same object.
  newest_ = data;
  queue_.push_back(std::move(data));
  return static_cast<int>(queue_.size());
}

void WebHandOver::SetNewest(std::shared_ptr<const WebData> data) {
  std::lock_guard<std::mutex> lock(mutex_);
  newest_ = std::move(data);
}

std::shared_ptr<const WebData> WebHandOver::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (queue_.empty()) return nullptr;
  auto data = std::move(queue_.front());
  queue_.pop_front();
  return data;
}

int WebHandOver::Waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(queue_.size());
}

std::shared_ptr<const WebData> WebHandOver::Newest() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return newest_;
}

void WebHandOver::AddEquity(std::int64_t time, double balance, bool day_end) {
  std::lock_guard<std::mutex> lock(mutex_);
  equity_.Add(time, balance, day_end);
}

bool WebHandOver::EquityChanges(EquityHistory::Mark* mark, std::size_t* from,
                                std::vector<EquityPoint>* points) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return equity_.ChangesSince(mark, from, points);
}

void WebHandOver::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.clear();
  newest_.reset();
  equity_.Clear();
  client_messaged = false;
  final_data_sent = false;
  stale = false;
}

void WebHandOver::SetCatchUp(std::function<void()> catch_up) {
  std::lock_guard<std::mutex> lock(mutex_);
  catch_up_ = std::move(catch_up);
}

void WebHandOver::CatchUp() {
  // The flag is read without the mutex, so an idle timer tick stays cheap.
  if (!stale) return;
  std::function<void()> catch_up;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The callback is copied under the lock but called outside it, since it may call Push, which
    // takes the same non-recursive mutex.
    catch_up = catch_up_;
  }
  if (catch_up) catch_up();
}

}  // namespace lumora2
