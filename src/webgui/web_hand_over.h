#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "webgui/equity_history.h"
#include "webgui/web_data.h"

namespace lumora2 {

// The script's thread hands snapshots to the server thread here. At most one
// waits; the newest one built is also kept for pages that connect later, and
// the balance curve of every step for all pages, so the server thread never
// reads live records itself.
class WebHandOver {
 public:
  // Makes `data` the only waiting snapshot and the newest; returns how many
  // wait.
  int Push(std::shared_ptr<const WebData> data);
  // Only the newest, for a page that connects (nothing is queued).
  void SetNewest(std::shared_ptr<const WebData> data);
  // The waiting snapshot, or null.
  std::shared_ptr<const WebData> Take();
  // How many snapshots wait (0 or 1).
  int Waiting() const;
  std::shared_ptr<const WebData> Newest() const;
  // One step's balance (EquityHistory::Add).
  void AddEquity(std::int64_t time, double balance, bool day_end);
  // What a page at `mark` lacks of the balance curve of the steps since the
  // last Reset (EquityHistory::ChangesSince).
  bool EquityChanges(EquityHistory::Mark* mark, std::size_t* from,
                     std::vector<EquityPoint>* points) const;
  // Empty queue, no newest, no curve, both flags false.
  void Reset();

  // What builds the newest state when a step built none (empty: nothing).
  void SetCatchUp(std::function<void()> catch_up);
  // On the server's timer: when the last steps built no snapshot (the script
  // may have paused after them), asks for one so the page does not lag.
  void CatchUp();

  // A page sent a message (set by the server, cleared after each broadcast).
  std::atomic<bool> client_messaged{false};
  // The snapshot of the finished backtest has been broadcast.
  std::atomic<bool> final_data_sent{false};
  // A step since the last snapshot built none.
  std::atomic<bool> stale{false};

 private:
  mutable std::mutex mutex_;
  std::deque<std::shared_ptr<const WebData>> queue_;
  std::shared_ptr<const WebData> newest_;
  EquityHistory equity_;
  std::function<void()> catch_up_;
};

}  // namespace lumora2
