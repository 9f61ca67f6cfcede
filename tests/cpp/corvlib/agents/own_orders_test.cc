// Orders of two agents of one account on one contract never rest crossed.

#include "agents/own_orders.h"

#include <gtest/gtest.h>

#include "support/fake_library.h"

namespace corvlib::testing {
namespace {

using extension::Crosses;
using extension::OwnOrders;

TEST(Crosses, ABuyAtOrAboveASell) {
  EXPECT_TRUE(Crosses(future::kBuy, 3001, future::kSell, 3001));
  EXPECT_TRUE(Crosses(future::kBuy, 3002, future::kSell, 3001));
  EXPECT_TRUE(Crosses(future::kSell, 3001, future::kBuy, 3001.0000000001));
  EXPECT_FALSE(Crosses(future::kBuy, 3000, future::kSell, 3001));
  EXPECT_FALSE(Crosses(future::kSell, 3001, future::kBuy, 3000));
  EXPECT_FALSE(Crosses(future::kBuy, 3001, future::kBuy, 3000));
}

// A task's buy at 3001 meets a maker's resting sell there: the sell is
// cancelled, the buy waits, and meanwhile the maker sees it to keep clear of;
// once the sell has ended the buy may go. Other accounts, trading units and
// contracts are no concern.
TEST(OwnOrders, AnOrderCrossingAnotherAgentsCancelsItAndWaits) {
  auto library = std::make_shared<lumora2::testing::FakeLibrary>();
  int ids = 0;
  library->answer = [&ids](UserCommand& command) {
    if (auto* insert = dynamic_cast<future::InsertOrder*>(&command)) {
      insert->order_id = std::to_string(++ids);
    }
  };
  OwnOrders task(library, "a", 0, "DCE.m2205");
  OwnOrders maker(library, "a", 0, "DCE.m2205");
  OwnOrders elsewhere(library, "a", 0, "DCE.m2209");
  OwnOrders other_account(library, "b", 0, "DCE.m2205");
  OwnOrders other_unit(library, "a", 2, "DCE.m2205");
  maker.Insert(future::kSell, future::kOpen, 1, 3001);
  maker.Insert(future::kSell, future::kOpen, 1, 3003);
  elsewhere.Insert(future::kSell, future::kOpen, 1, 3000);
  other_account.Insert(future::kSell, future::kOpen, 1, 3000);
  other_unit.Insert(future::kSell, future::kOpen, 1, 3000);
  library->RunOnce();

  int cancels = 0;
  EXPECT_FALSE(task.ClearOthersCrossing(future::kBuy, 3001, &cancels));
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(maker.orders().front().cancel);
  EXPECT_FALSE(maker.orders().back().cancel);
  EXPECT_FALSE(elsewhere.orders().front().cancel);
  EXPECT_FALSE(other_account.orders().front().cancel);
  EXPECT_FALSE(other_unit.orders().front().cancel);
  ASSERT_EQ(library->Sent<future::CancelOrder>().size(), 1u);
  EXPECT_EQ(library->Sent<future::CancelOrder>()[0]->order_id, "1");
  // The waiting buy is there for the maker to keep clear of.
  EXPECT_TRUE(maker.CrossesOthers(future::kSell, 3001));
  EXPECT_FALSE(maker.CrossesOthers(future::kSell, 3002));
  // Still out: the task waits, sending no second cancel.
  cancels = 0;
  EXPECT_FALSE(task.ClearOthersCrossing(future::kBuy, 3001, &cancels));
  EXPECT_EQ(cancels, 0);

  maker.orders().pop_front();  // the cancelled sell has ended
  EXPECT_TRUE(task.ClearOthersCrossing(future::kBuy, 3001, &cancels));
  EXPECT_FALSE(maker.CrossesOthers(future::kSell, 3001));
  task.Insert(future::kBuy, future::kOpen, 1, 3001);
  EXPECT_TRUE(maker.CrossesOthers(future::kSell, 3001));
  std::vector<std::pair<int32_t, double>> seen;
  maker.ForEachOthersOrder(
      [&](int32_t direction, double price) { seen.emplace_back(direction, price); });
  EXPECT_EQ(seen, (std::vector<std::pair<int32_t, double>>{{future::kBuy, 3001}}));
}

}  // namespace
}  // namespace corvlib::testing
