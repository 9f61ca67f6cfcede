#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "corvlib/node_db.h"
#include "node_test_util.h"

namespace corvlib {
namespace {

// Library steps replace handles with the Python lock released while another
// thread reads a data object: every read must give a whole record.
TEST(NodeHandles, ReaderCopiesWhileWriterReplaces) {
  NodeDb db;
  auto node = db.PutNode(testing::Order("acc", "0"));
  std::atomic<bool> done{false};
  std::atomic<long> reads{0};
  std::thread reader([&] {
    long bad = 0;
    while (!done.load()) {
      auto latest = node->latest.load();
      std::shared_ptr<future::Order> current = node->current;
      if (!latest || latest->user_id != "acc") ++bad;
      if (current && current->order_id.empty()) ++bad;
      reads.fetch_add(1);
    }
    EXPECT_EQ(bad, 0);
  });
  for (int i = 0; i < 20000; ++i) {
    auto o = testing::Order("acc", "0");
    o->last_msg = std::string(40, static_cast<char>('a' + i % 26));
    db.PutNode(o);
    node->previous = node->current.exchange(node->latest.load());
  }
  while (reads.load() == 0) std::this_thread::yield();
  done = true;
  reader.join();
}

}  // namespace
}  // namespace corvlib
