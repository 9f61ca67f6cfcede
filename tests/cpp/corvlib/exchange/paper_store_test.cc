/*
 * Tests the paper-account store and the settlement clock. A futures account is built against a
 * fake market with one filled buy and one resting close. It is saved at the path derived from its
 * key, read back, and compared by its serialized text and by key fields. Keys are escaped so files
 * stay in the paper folder, and a missing file loads as empty while a truncated one throws. The
 * clock tests step across a weekday and a weekend.
 */
#include "exchange/paper_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "corvlib/error.h"
#include "exchange/settlement_clock.h"
#include "fake_market.h"
#include "support/temp_home.h"

namespace corvlib::exchange {
namespace {

class PaperStoreTest : public ::testing::Test {
 protected:
  ::lumora2::testing::TempHome home_;
  // Declared after home_, so the temporary home already exists when its path is read here.
  std::string dir = home_.path().string();
};

TEST_F(PaperStoreTest, StateSurvivesAWriteAndARead) {
  testing::FakeMarket market;
  PaperAccount a;
  a.key = "user-1";
  a.last_settlement = 123;
  a.book = FuturesBook(10000000);
  InstrumentTerms terms;
  QuoteView quote;
  market.Terms("DCE.m2201", &terms);
  market.Quote("DCE.m2201", &quote);
  a.futures().Accept(testing::Limit("DCE.m2201", kBuy, kOpen, 2, 3001), terms, 5);
  a.futures().Match("0", market, 6);
  // The close of 1 lot at 3100 rests: it freezes 1 of the 2 lots bought today, stays alive as
  // order "1", and leaves order_seq at 2.
  a.futures().Accept(testing::Limit("DCE.m2201", kSell, kClose, 1, 3100), terms, 7);
  a.futures().Recompute(market);

  std::string path = PaperAccountPath(a.key);
  EXPECT_EQ(path, dir + "/.lumora2/paper/user-1.json");
  SavePaperAccount(a, path);
  auto b = LoadPaperAccount(path);
  ASSERT_TRUE(b);
  EXPECT_EQ(SerializePaperAccount(*b), SerializePaperAccount(a));
  EXPECT_EQ(b->futures().positions.at("0|DCE.m2201").long_side.volume_today, 2);
  EXPECT_EQ(b->futures().positions.at("0|DCE.m2201").long_side.volume_frozen_today, 1);
  EXPECT_EQ(b->futures().orders.at("1").status, kAlive);
  EXPECT_EQ(b->futures().trades.size(), 1u);
  EXPECT_EQ(b->futures().order_seq, 2);
  EXPECT_EQ(b->futures().account.balance, a.futures().account.balance);
  // No temporary file is left behind.
  int files = 0;
  // The save must leave only the account file in the folder, so the count is 1.
  for (auto& e : std::filesystem::directory_iterator(dir + "/.lumora2/paper")) ++files, (void)e;
  EXPECT_EQ(files, 1);
}

TEST_F(PaperStoreTest, KeysNeverLeaveThePaperFolder) {
  // Characters that could form a path are percent-escaped, and an empty key still gets a file
  // name.
  EXPECT_EQ(PaperAccountPath("../x/y"), dir + "/.lumora2/paper/%2E%2E%2Fx%2Fy.json");
  EXPECT_EQ(PaperAccountPath(""), dir + "/.lumora2/paper/%.json");
}

TEST_F(PaperStoreTest, MissingAndDamagedFiles) {
  std::string path = PaperAccountPath("nobody");
  EXPECT_FALSE(LoadPaperAccount(path));
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << "{\"version\":1,";
  // A truncated file throws instead of loading as empty, so damage is told apart from absence.
  EXPECT_THROW(LoadPaperAccount(path), corvlib::Error);
}

TEST(SettlementClock, BusinessDaysAt1600China) {
  // 2022-01-04 (Tuesday) 16:00 China = 08:00 UTC.
  const int64_t tue = 1641283200LL * kNanosPerSecond;
  EXPECT_EQ(LastSettlementAtOrBefore(tue), tue);
  // One nanosecond before 16:00 still belongs to Monday's settlement.
  EXPECT_EQ(LastSettlementAtOrBefore(tue - 1), tue - kNanosPerDay);
  EXPECT_EQ(NextSettlementAfter(tue), tue + kNanosPerDay);
  EXPECT_EQ(TradingDayText(tue), "20220104");
  EXPECT_EQ(TradingDayText(tue + 1), "20220105");  // the night session
  // Friday's night session belongs to Monday; the weekend has no settlement.
  const int64_t fri = tue + 3 * kNanosPerDay;
  EXPECT_EQ(NextSettlementAfter(fri), fri + 3 * kNanosPerDay);
  // Sunday maps back to Friday's settlement.
  EXPECT_EQ(LastSettlementAtOrBefore(fri + 2 * kNanosPerDay), fri);
  EXPECT_EQ(TradingDayText(fri + 1), "20220110");
}

}  // namespace
}  // namespace corvlib::exchange
