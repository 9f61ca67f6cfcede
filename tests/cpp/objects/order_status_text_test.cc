/*
 * Tests OrderStatusText, which takes an order node and a flag: false reads the status of the
 * latest snapshot, true reads the previous one. A status of 0 gives ALIVE, 1 gives FINISHED, and
 * any other code gives the fallback; the current snapshot is never read. A missing previous
 * snapshot or null node with true gives ALIVE. A missing latest snapshot or null node with false
 * gives empty text.
 */
#include "objects/order_status_text.h"

#include <gtest/gtest.h>

#include <memory>

#include "corvlib/record_factories.h"

namespace {

using corvlib::ContentNode;
using corvlib::future::Order;
using lumora2::OrderStatusText;

// Makes a new order record per call, so the snapshots of a node never share one object.
std::shared_ptr<Order> WithStatus(int32_t status) {
  auto order = corvlib::MakeFutureOrder();
  order->status = status;
  return order;
}

TEST(OrderStatusText, LatestAndPreviousSnapshots) {
  struct Case {
    int32_t status;
    const char* text;
  };
  const Case cases[] = {{0, "ALIVE"},
                        {1, "FINISHED"},
                        {2, "Unknown ORDER_STATUS_TYPE"},
                        {-1, "Unknown ORDER_STATUS_TYPE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    auto node = std::make_shared<ContentNode<Order>>();
    node->latest = WithStatus(c.status);
    node->previous = WithStatus(c.status);
    // Current holds the other status, so reading it by mistake would change the text.
    node->current = WithStatus(c.status == 0 ? 1 : 0);  // never the one read
    EXPECT_EQ(OrderStatusText(node, false), c.text);
    EXPECT_EQ(OrderStatusText(node, true), c.text);
  }
}

TEST(OrderStatusText, FreshlyPutOrderHasNoStepBefore) {
  // A refused insert's local order: latest only, finished at once.
  auto node = std::make_shared<ContentNode<Order>>();
  node->latest = WithStatus(corvlib::future::kFinished);
  // With true there is no previous snapshot, which reads as ALIVE; false reads the latest, already
  // finished.
  EXPECT_EQ(OrderStatusText(node, true), "ALIVE");
  EXPECT_EQ(OrderStatusText(node, false), "FINISHED");
}

TEST(OrderStatusText, MissingLatestGivesEmptyText) {
  auto node = std::make_shared<ContentNode<Order>>();
  node->previous = WithStatus(1);
  EXPECT_EQ(OrderStatusText(node, false), "");
  // A null node answers like a node without those snapshots: empty text for false, ALIVE for true.
  EXPECT_EQ(OrderStatusText(nullptr, false), "");
  EXPECT_EQ(OrderStatusText(nullptr, true), "ALIVE");
}

}  // namespace
