// What orders may still close of a position: TakeClose's arithmetic and
// ClosableNow over the frozen figures and the agents' own orders.

#include "agents/position_volumes.h"

#include <gtest/gtest.h>

#include "agents/own_orders.h"
#include "corvlib/record_keys.h"
#include "support/fake_library.h"

namespace corvlib::testing {
namespace {

using extension::Closable;
using extension::ClosableNow;
using extension::OwnOrders;
using extension::TakeClose;

TEST(TakeClose, TakesTheLotsACloseFreezes) {
  struct Case {
    int yesterday, today;
    bool splits;
    int32_t offset;
    int volume;
    int left_yesterday, left_today;
  };
  const Case cases[] = {
      // Where a CLOSE cannot choose it takes yesterday's lots, then today's.
      {3, 2, false, future::kClose, 4, 0, 1},
      {3, 2, false, future::kClose, 2, 1, 2},
      {3, 2, false, future::kCloseToday, 4, 0, 1},
      {1, 1, false, future::kClose, 5, 0, 0},
      // SHFE and INE: CLOSE is yesterday's, CLOSETODAY today's.
      {3, 2, true, future::kClose, 2, 1, 2},
      {3, 2, true, future::kCloseToday, 1, 3, 1},
      {3, 2, true, future::kCloseToday, 4, 3, 0},
      // An open takes nothing.
      {3, 2, false, future::kOpen, 4, 3, 2},
      {3, 2, true, future::kOpen, 4, 3, 2},
  };
  for (const Case& c : cases) {
    Closable closable{.today = c.today, .yesterday = c.yesterday};
    TakeClose(closable, c.splits, c.offset, c.volume);
    EXPECT_EQ(closable.yesterday, c.left_yesterday)
        << c.yesterday << "/" << c.today << " splits " << c.splits << " offset " << c.offset
        << " volume " << c.volume;
    EXPECT_EQ(closable.today, c.left_today)
        << c.yesterday << "/" << c.today << " splits " << c.splits << " offset " << c.offset
        << " volume " << c.volume;
  }
}

// A long position of 3 lots from yesterday and 2 from today on DCE, one of
// yesterday's frozen by a resting SELL CLOSE that is filed: what may still
// close is the free lots less the closes not in the frozen figures yet.
TEST(ClosableNow, CountsEachCloseOnceAndOnlyOnItsOwnSide) {
  auto library = std::make_shared<lumora2::testing::FakeLibrary>();
  const std::string symbol = "DCE.m2205";
  auto position = std::make_shared<future::Position>();
  position->user_id = "a";
  position->exchange_id = "DCE";
  position->instrument_id = "m2205";
  position->sides[future::Position::kLong1].volume_his = 3;
  position->sides[future::Position::kLong1].volume_today = 2;
  position->sides[future::Position::kLong1].volume_frozen_his = 1;
  position->sides[future::Position::kShort1].volume_today = 4;
  library->File(position);
  ASSERT_NE(library->GetNodeDb()->FindNode<future::Position>(FuturePositionKey("a", 0, symbol)),
            nullptr);
  int ids = 0;
  auto* fake = library.get();
  library->answer = [&ids, fake](UserCommand& command) {
    auto* insert = dynamic_cast<future::InsertOrder*>(&command);
    if (insert == nullptr) return;
    insert->order_id = std::to_string(++ids);
    // Filed at once: its lots are in the position's frozen figures.
    auto order = std::make_shared<future::Order>();
    order->user_id = "a";
    order->order_id = insert->order_id;
    order->direction = insert->direction;
    order->offset = insert->offset;
    order->volume_orign = order->volume_left = insert->volume;
    fake->File(order);
  };

  OwnOrders orders(library, "a", 0, symbol);
  orders.Insert(future::kSell, future::kClose, 1, 3000);  // the filed one
  library->RunOnce();
  auto closable = ClosableNow(*library, "a", 0, symbol, future::kBuy);
  EXPECT_EQ(closable.yesterday, 2);
  EXPECT_EQ(closable.today, 2);

  orders.Insert(future::kSell, future::kClose, 1, 3000);  // sent, not answered yet
  orders.Insert(future::kBuy, future::kClose, 3, 2990);   // closes the short side
  closable = ClosableNow(*library, "a", 0, symbol, future::kBuy);
  EXPECT_EQ(closable.yesterday, 1);
  EXPECT_EQ(closable.today, 2);
  closable = ClosableNow(*library, "a", 0, symbol, future::kSell);
  EXPECT_EQ(closable.yesterday, 0);
  EXPECT_EQ(closable.today, 1);
}

}  // namespace
}  // namespace corvlib::testing
