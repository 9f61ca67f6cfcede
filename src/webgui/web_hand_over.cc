#include "webgui/web_hand_over.h"

#include <charconv>
#include <utility>

namespace lumora2 {
namespace {

// Adds the balance of each of the snapshot's "snapshots" entries (keyed by
// their epoch-nanosecond time) to the curve.
void AddEquity(const WebData& data, EquityHistory& equity) {
  for (const auto& [key, trade] : data.snapshots) {
    std::int64_t time = 0;
    const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), time);
    if (ec != std::errc() || end != key.data() + key.size() || trade == nullptr) continue;
    const auto account = trade->accounts.find("CNY");
    if (account == trade->accounts.end() || account->second == nullptr ||
        account->second->account == nullptr) {
      continue;
    }
    equity.Add(time, account->second->account->balance);
  }
}

}  // namespace

int WebHandOver::Push(std::shared_ptr<const WebData> data) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (data != nullptr) AddEquity(*data, equity_);
  queue_.clear();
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

std::vector<EquityPoint> WebHandOver::Equity() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return equity_.Points();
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
  if (!stale) return;
  std::function<void()> catch_up;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    catch_up = catch_up_;
  }
  if (catch_up) catch_up();
}

}  // namespace lumora2
