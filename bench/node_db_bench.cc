// Figures of the node database: puts into plain and grouped views, handle
// reads with and without a competing writer, resident memory over many puts.
// Prints, asserts nothing.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "corvlib/node_db.h"

namespace {

using Clock = std::chrono::steady_clock;
using corvlib::future::Order;
using corvlib::future::Position;

// Wall time since `since` in seconds, as a double, from the steady clock.
double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Scans /proc/self/status for the line "VmRSS:", whose value is in kB. substr(6) drops the label,
// and stol skips the padding and stops at the unit. Returns -1 when the file or the line is
// missing.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

std::shared_ptr<Order> MakeOrder(int i) {
  auto o = corvlib::MakeFutureOrder();
  o->user_id = "account";
  // Only 1000 distinct order ids (i % 1000), so later puts reuse ids already seen. Every third
  // order is finished, the rest alive.
  o->order_id = std::to_string(i % 1000);
  o->status = i % 3 == 0 ? corvlib::future::kFinished : corvlib::future::kAlive;
  // Long enough to leave the small-string buffer, so each order also pays a heap allocation for
  // its message.
  o->last_msg = "a message long enough to leave the small-string buffer";
  return o;
}

void Puts() {
  corvlib::NodeDb db;
  // Three views of Order are open: unfiltered, alive only, and cached under id 0. Each put is
  // handed to all of them, so the figure includes view upkeep.
  auto all = db.CreateView<Order>(nullptr, nullptr);
  auto alive = db.CreateView<Order>(
      [](std::shared_ptr<Order> o) { return o->status == corvlib::future::kAlive; }, nullptr);
  auto cached = db.GetOrCreateView<Order>(0, nullptr, nullptr);
  const int n = 1000000;
  auto t = Clock::now();
  for (int i = 0; i < n; ++i) db.PutNode(MakeOrder(i));
  double s = Seconds(t);
  // Total seconds over n gives ns per put: 0.4 s for 1,000,000 puts prints 400.
  std::printf("order puts, 1000 keys, 3 views:      %8.0f ns/put\n", s / n * 1e9);
}

void GroupedPuts() {
  corvlib::NodeDb db;
  // Every position has exchange "SHFE", so all puts go to one group. Instrument ids cycle through
  // 100 values.
  auto grouped = db.CreateGroupedView<Position>(
      nullptr, [](std::shared_ptr<Position> p) { return p->exchange_id; });
  const int n = 300000;
  auto t = Clock::now();
  for (int i = 0; i < n; ++i) {
    auto p = corvlib::MakeFuturePosition();
    p->user_id = "account";
    p->exchange_id = "SHFE";
    p->instrument_id = "cu22" + std::to_string(i % 100);
    p->sides[0].volume_today = i % 7;
    p->sides[0].open_price = 100 + i % 13;
    db.PutNode(p);
  }
  double s = Seconds(t);
  std::printf("position puts into a grouped view:   %8.0f ns/put\n", s / n * 1e9);
}

void HandleReads() {
  corvlib::ContentNode<Order> node;
  node.latest = MakeOrder(1);
  const int n = 10000000;
  auto t = Clock::now();
  long sum = 0;
  // Only the atomic load of the node's latest handle is measured, with no database involved.
  for (int i = 0; i < n; ++i) sum += node.latest.load()->status;
  std::printf("handle read, uncontended:            %8.1f ns/read\n", Seconds(t) / n * 1e9);

  std::atomic<bool> done{false};
  std::thread writer([&] {
    auto a = MakeOrder(1), b = MakeOrder(2);
    // The writer alternates latest between two prebuilt orders, so reads race with stores. A
    // relaxed flag suffices because it only stops the loop.
    for (long i = 0; !done.load(std::memory_order_relaxed); ++i) node.latest = (i & 1) ? a : b;
  });
  t = Clock::now();
  for (int i = 0; i < n; ++i) sum += node.latest.load()->status;
  std::printf("handle read, writer replacing:       %8.1f ns/read\n", Seconds(t) / n * 1e9);
  done = true;
  writer.join();
  // Gives sum an observable use, so the read loops cannot be optimized away.
  if (sum == 42) std::printf(" ");
}

void Memory() {
  corvlib::NodeDb db;
  auto view = db.CreateView<Order>(nullptr, nullptr);
  // Warms the database before the baseline, so the later figure shows growth under repeated puts
  // alone.
  for (int i = 0; i < 100000; ++i) db.PutNode(MakeOrder(i));
  long before = ResidentKiB();
  for (int i = 0; i < 3000000; ++i) db.PutNode(MakeOrder(i));
  long after = ResidentKiB();
  std::printf("resident memory over 3M more puts:   %ld KiB -> %ld KiB (log holds %zu records)\n",
              before, after, db.log.size());
}

}  // namespace

int main() {
  Puts();
  GroupedPuts();
  HandleReads();
  Memory();
}
