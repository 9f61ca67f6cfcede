// Rows honest trading writes pass the checks a paper store is opened with:
// the highest codes and units, an order filled by several trades.

#include "exchange/paper_checks.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "exchange/paper_db.h"
#include "exchange/settlement_clock.h"
#include "support/china_time.h"
#include "support/temp_home.h"

namespace corvlib::exchange {
namespace {

using corvlib::testing::At;

TEST(PaperChecks, AStoreOfTheHighestCodesAndAnOrderOfSeveralTradesOpens) {
  ::lumora2::testing::TempHome home;
  const std::string path = PaperDbPath("honest");
  PaperAccount made;
  made.key = "honest";
  made.last_settlement = LastSettlementAtOrBefore(At("2022-01-04 10:00:00"));
  FuturesBook book(10000000);
  // A close of today's volume, of the last trading unit, filled in two trades.
  SimOrder& o = book.orders["0"];
  o.order_id = "0";
  o.exchange_id = "SHFE";
  o.instrument_id = "cu2202";
  o.direction = kSell;
  o.offset = kCloseToday;
  o.unit_id = 99;
  o.volume_orign = 2;
  o.volume_left = 0;
  o.limit_price = 70000;
  o.status = kFinished;
  for (const char* id : {"0", "1"}) {
    SimTrade t;
    t.trade_id = id;
    t.order_id = "0";
    t.exchange_id = "SHFE";
    t.instrument_id = "cu2202";
    t.direction = kSell;
    t.offset = kCloseToday;
    t.unit_id = 99;
    t.volume = 1;
    t.price = 70000;
    book.trades.push_back(t);
  }
  book.order_seq = 1;
  book.trade_seq = 1;
  FuturePositionState& p = book.positions[FuturesBook::PositionKey(99, "SHFE.cu2202")];
  p.exchange_id = "SHFE";
  p.instrument_id = "cu2202";
  p.unit_id = 99;
  made.book = std::move(book);

  bool stored = false;
  PaperAccount empty;
  auto db = PaperDb::Open(path, empty, &stored);
  std::set<std::string> changed;
  db->Begin(made, changed);
  db->CommitAll(made);
  db.reset();

  PaperAccount read;
  StoreBounds bounds;
  bounds.now = At("2022-01-04 10:00:00");
  bounds.key = "honest";
  bounds.book = kFuturesBook;
  ASSERT_NO_THROW(db = PaperDb::Open(path, read, &stored, nullptr, bounds));
  EXPECT_TRUE(stored);
  EXPECT_EQ(read.trades().size(), 2u);
  EXPECT_EQ(read.orders().at("0").offset, kCloseToday);
}

}  // namespace
}  // namespace corvlib::exchange
