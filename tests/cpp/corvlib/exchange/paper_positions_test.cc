// A paper store writes the positions and lots that changed and reads the
// same: two stores of one account, as two processes hold it, each see exactly
// what the other did, rows nobody changed keep their keys, and a store opened
// afresh reads back what both left.

#include "exchange/paper_positions.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "exchange/paper_db.h"
#include "exchange/settlement_clock.h"
#include "exchange/state_fields.h"
#include "fake_market.h"
#include "support/china_time.h"
#include "support/sqlite_query.h"
#include "support/temp_home.h"

namespace corvlib::exchange {
namespace {

using corvlib::testing::At;
using testing::FakeMarket;
using testing::Limit;

constexpr const char* kSymbol = "DCE.m2201";

using Lot = std::tuple<std::string, int, int32_t, int32_t, double, double, int64_t>;

// Every lot of every position: (key, list, open day, volume, prices, key in the store).
std::vector<Lot> LotsOf(const PaperAccount& a) {
  std::vector<Lot> lots;
  for (const auto& [key, p] : a.futures().positions) {
    int list = 0;
    for (const FutureSide* s : {&p.long_side, &p.short_side}) {
      for (const auto* l : {&s->his_lots, &s->today_lots}) {
        for (const FutureLot& lot : *l) {
          lots.emplace_back(key, list, lot.open_day, lot.volume, lot.open_price, lot.position_price,
                            lot.seq);
        }
        ++list;
      }
    }
  }
  return lots;
}

void ExpectSameAccount(const PaperAccount& seen, const PaperAccount& made, const char* where) {
  SCOPED_TRACE(where);
  EXPECT_EQ(LotsOf(seen), LotsOf(made));
  ASSERT_EQ(seen.futures().positions.size(), made.futures().positions.size());
  for (const auto& [key, p] : made.futures().positions) {
    const FuturePositionState& q = seen.futures().positions.at(key);
    EXPECT_TRUE(SameFields(kFuturePositionFields, q, p)) << key;
    EXPECT_TRUE(SameFields(kSideFields, q.long_side, p.long_side)) << key;
    EXPECT_TRUE(SameFields(kSideFields, q.short_side, p.short_side)) << key;
  }
}

// One process's account and its store.
struct Process {
  PaperAccount account;
  std::unique_ptr<PaperDb> db;
  std::set<std::string> changed;

  FuturesBook& book() { return account.futures(); }
};

class PaperPositions : public ::testing::Test {
 protected:
  void SetUp() override {
    market_.Terms(kSymbol, &terms_);
    bool stored = false;
    a_.db = PaperDb::Open(path_, a_.account, &stored);
    a_.account.key = "shared";
    a_.account.book = FuturesBook(10000000);
    a_.db->Begin(a_.account, a_.changed);
    a_.db->CommitAll(a_.account);
    b_.db = PaperDb::Open(path_, b_.account, &stored);
  }

  // A buy of `volume` filled at `price` in one lot, and a close of `volume`
  // taking the oldest lots, each committed by `p` at `when`.
  void Buy(Process& p, int32_t volume, double price, const char* when) {
    Fill(p, Limit(kSymbol, kBuy, kOpen, volume, price), price, when);
  }
  void Close(Process& p, int32_t volume, const char* when) {
    Fill(p, Limit(kSymbol, kSell, kClose, volume, 2900), 2950, when);
  }
  void Fill(Process& p, const OrderRequest& r, double price, const char* when) {
    p.db->Begin(p.account, p.changed);
    market_.SetQuote(kSymbol, price, price, price);
    const std::string id = p.book().Accept(r, terms_, At(when)).order_id;
    ASSERT_TRUE(p.book().Match(id, market_, At(when)).trade);
    p.book().Recompute(market_);
    p.db->Commit(p.account, {id});
  }
  // Buys filled at each of `prices`, one lot each, in one commit.
  void BuyAtOnce(Process& p, const std::vector<double>& prices, const char* when) {
    p.db->Begin(p.account, p.changed);
    std::set<std::string> ids;
    for (double price : prices) {
      market_.SetQuote(kSymbol, price, price, price);
      const std::string id =
          p.book().Accept(Limit(kSymbol, kBuy, kOpen, 1, price), terms_, At(when)).order_id;
      ASSERT_TRUE(p.book().Match(id, market_, At(when)).trade);
      ids.insert(id);
    }
    p.book().Recompute(market_);
    p.db->Commit(p.account, ids);
  }
  void Settle(Process& p, const char* when, double price = 3050) {
    p.db->Begin(p.account, p.changed);
    market_.SetQuote(kSymbol, price, price - 1, price + 1);
    p.book().Settle(market_);
    p.account.last_settlement = LastSettlementAtOrBefore(At(when));
    p.db->Commit(p.account, {});
  }
  std::vector<std::vector<std::string>> StoredLots() {
    return ::lumora2::testing::QueryRows(
        path_, "SELECT side, today, seq, volume, open_price FROM futures_lots ORDER BY 1, 2, 3");
  }

  ::lumora2::testing::TempHome home_;
  const std::string path_ = PaperDbPath("shared");
  FakeMarket market_;
  InstrumentTerms terms_;
  Process a_, b_;
};

TEST_F(PaperPositions, EachProcessSeesExactlyWhatTheOtherChanged) {
  // Lots of several sizes, bought on Monday and carried over, more on Tuesday.
  for (int i = 0; i < 6; ++i) Buy(a_, i % 3 + 1, 3000 + i, "2022-01-03 10:00:00");
  Settle(a_, "2022-01-03 16:00:00");
  for (int i = 0; i < 4; ++i) Buy(a_, 1, 3100 + i, "2022-01-04 10:00:00");
  b_.db->Poll(b_.account, b_.changed);
  ExpectSameAccount(b_.account, a_.account, "bought and settled");

  // A close that takes four whole lots (1 + 2 + 3 + 1) and one of the fifth's
  // two, and an open that adds a lot: only those rows are written, the others
  // keep their keys.
  const auto before = StoredLots();
  Close(a_, 8, "2022-01-04 10:30:00");
  Buy(a_, 2, 3200, "2022-01-04 10:31:00");
  const auto after = StoredLots();
  ASSERT_EQ(after.size(), before.size() - 4 + 1);
  EXPECT_EQ(after[0][2], before[4][2]);  // the lot the close left partly, under its key
  EXPECT_EQ(before[4][3], "2");
  EXPECT_EQ(after[0][3], "1");
  EXPECT_EQ(std::vector(after.begin() + 1, after.end() - 1),
            std::vector(before.begin() + 5, before.end()));
  EXPECT_GT(std::stoll(after.back()[2]), std::stoll(before.back()[2]));
  b_.db->Poll(b_.account, b_.changed);
  ExpectSameAccount(b_.account, a_.account, "a close and an open");

  // The other way round, a close that leaves yesterday's lots partly, an open
  // that grows today's newest lot, then a settlement.
  Close(b_, 3, "2022-01-04 11:00:00");
  Buy(b_, 1, 3200, "2022-01-04 11:01:00");
  a_.db->Poll(a_.account, a_.changed);
  ExpectSameAccount(a_.account, b_.account, "closed and grown by the other");
  Settle(b_, "2022-01-04 16:00:00");
  a_.db->Poll(a_.account, a_.changed);
  ExpectSameAccount(a_.account, b_.account, "settled by the other");

  // Closes down to nothing, and an open into an empty list.
  Close(a_, 8, "2022-01-05 10:00:00");
  Buy(a_, 1, 3300, "2022-01-05 10:01:00");
  b_.db->Poll(b_.account, b_.changed);
  ExpectSameAccount(b_.account, a_.account, "closed out and bought again");

  // A store opened afresh reads back the same lots and positions.
  PaperAccount reopened;
  bool stored = false;
  auto c = PaperDb::Open(path_, reopened, &stored);
  ASSERT_TRUE(stored);
  ExpectSameAccount(reopened, a_.account, "reopened");
}

TEST_F(PaperPositions, ASettlementCarriesEveryLotOverInTheOtherProcess) {
  // Yesterday's lots only: the settlement moves none between lists, it only
  // reprices them all, the ones in the middle too.
  BuyAtOnce(a_, {3000, 3010, 3020, 3030}, "2022-01-03 10:00:00");
  Settle(a_, "2022-01-03 16:00:00", 3050);
  b_.db->Poll(b_.account, b_.changed);
  Settle(a_, "2022-01-04 16:00:00", 3070);
  b_.db->Poll(b_.account, b_.changed);
  ExpectSameAccount(b_.account, a_.account, "repriced");
  for (const Lot& lot : LotsOf(b_.account)) EXPECT_EQ(std::get<5>(lot), 3070);
}

TEST_F(PaperPositions, LotsRewrittenUnderTheSameFiguresAreReadByTheOther) {
  // A second settlement at the same price leaves the position's figures as
  // they were and gives its lots new keys: the other process must read them.
  BuyAtOnce(a_, {3000, 3010, 3020}, "2022-01-03 10:00:00");
  Settle(a_, "2022-01-03 16:00:00");
  b_.db->Poll(b_.account, b_.changed);
  Settle(a_, "2022-01-04 16:00:00");
  b_.db->Poll(b_.account, b_.changed);
  ExpectSameAccount(b_.account, a_.account, "keys renewed");
  // Its close then takes the lots the store holds.
  Close(b_, 1, "2022-01-05 10:00:00");
  a_.db->Poll(a_.account, a_.changed);
  ExpectSameAccount(a_.account, b_.account, "closed by the other");
  PaperAccount reopened;
  bool stored = false;
  auto c = PaperDb::Open(path_, reopened, &stored);
  ExpectSameAccount(reopened, b_.account, "reopened");
}

TEST_F(PaperPositions, NewLotsAreKeyedAboveEveryEarlierRevisionsKeys) {
  BuyAtOnce(a_, {3000, 3010, 3020}, "2022-01-03 10:00:00");
  const auto first = StoredLots();
  Buy(a_, 1, 3030, "2022-01-03 10:01:00");
  BuyAtOnce(a_, {3040, 3050}, "2022-01-03 10:02:00");
  const auto all = StoredLots();
  ASSERT_EQ(all.size(), 6u);
  for (size_t i = 1; i < all.size(); ++i) {
    EXPECT_GT(std::stoll(all[i][2]), std::stoll(all[i - 1][2])) << i;
  }
  EXPECT_EQ(std::vector(all.begin(), all.begin() + 3), first);
  b_.db->Poll(b_.account, b_.changed);
  ExpectSameAccount(b_.account, a_.account, "three commits");
}

}  // namespace
}  // namespace corvlib::exchange
