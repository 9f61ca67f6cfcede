/*
 * Tests for the instrument catalogue. Most tests share one catalogue obtained through
 * Catalogue::Get, while a few build their own through Catalogue::Build. Each lookup passes its own
 * instant, and the checks show that this instant decides whether a contract is listed, which year
 * a short CZCE code resolves to, and which contract a main symbol follows. The tests cover
 * futures, options, stocks, funds, and the synthetic main and index symbols. They also cover
 * InstrumentQuery filtering through Select, and one build with a clock outside the contract years
 * that also feeds a SimMarket.
 */
#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "corvlib/time.h"
#include "market/market.h"
#include "support/china_time.h"

namespace corvlib {
namespace {

using testing::At;

// The static is built once on first use, so every test below shares one catalogue made for this
// instant. Holding the shared_ptr in the static keeps every InstrumentSpec pointer handed out
// valid for the whole test run.
const Catalogue& Cat() {
  static auto cat = Catalogue::Get(At("2026-12-14 10:00:00"));
  return *cat;
}

TEST(Catalogue, RealContractDataOfAFuturesContract) {
  // The catalogue was got for the same instant as this lookup, and the contract has expired by
  // then. Find still returns it.
  const InstrumentSpec* cu = Cat().Find("SHFE.cu2201", At("2026-12-14 10:00:00"));
  ASSERT_NE(cu, nullptr);
  EXPECT_EQ(cu->exchange_id, "SHFE");
  EXPECT_EQ(cu->instrument_id, "cu2201");
  EXPECT_EQ(cu->product_id, "cu");
  EXPECT_EQ(cu->instrument_name, "铜2201");
  EXPECT_EQ(cu->ins_class, kInsFuture);
  EXPECT_EQ(cu->volume_multiple, 5);
  EXPECT_EQ(cu->price_tick, 10);
  EXPECT_EQ(cu->price_decs, 0);
  EXPECT_EQ(cu->delivery_year, 2022);
  EXPECT_EQ(cu->delivery_month, 1);
  EXPECT_GT(cu->margin, 0);
  EXPECT_GT(cu->commission, 0);
  // Three day periods and one night period whose end is written as 25:00:00. So the night session
  // runs past midnight, and that time is counted from the start of the trading evening.
  EXPECT_EQ(cu->day_periods().size(), 3u);
  ASSERT_EQ(cu->night_periods().size(), 1u);
  EXPECT_EQ(cu->night_periods()[0][1], "25:00:00");
  // Expires on 2022-01-17 (the 15th was a Saturday) at the day close.
  EXPECT_EQ(cu->expire_datetime, At("2022-01-17 15:00:00"));
  EXPECT_TRUE(cu->IsExpiredAt(At("2026-12-14 10:00:00")));
  EXPECT_FALSE(cu->IsExpiredAt(At("2021-06-01 10:00:00")));
  // Asking at an earlier time, when the contract is still live, gives back the very same spec
  // object. Expiry is judged at call time by IsExpiredAt, not by keeping separate copies.
  EXPECT_EQ(Cat().Find("SHFE.cu2201", At("2021-06-01 10:00:00")), cu);
  // Not listed yet in 2020.
  EXPECT_EQ(Cat().Find("SHFE.cu2201", At("2020-06-01 10:00:00")), nullptr);
}

TEST(Catalogue, TodaysCatalogueHoldsOldContractsAsExpired) {
  const int64_t now = NowAsEpochNano();
  // This uses the real clock instead of a fixed instant, so it checks that a catalogue built for
  // today still lists a contract from 2022.
  const InstrumentSpec* cu = Catalogue::Get(now)->Find("SHFE.cu2201", now);
  ASSERT_NE(cu, nullptr);
  EXPECT_TRUE(cu->IsExpiredAt(now));
}

TEST(Catalogue, ClockOutsideTheContractYears) {
  // A mocked clock may sit anywhere: before 2016 only stocks and funds listed by then remain.
  const int64_t early = At("1995-03-01 10:00:00");
  // Build makes a fresh catalogue instead of the shared one, so an out-of-range clock cannot
  // disturb the other tests.
  auto cat = Catalogue::Build(early);
  // Every spec selected in 1995 must be of stock, continuous or index class. No futures or options
  // may appear.
  for (const InstrumentSpec* s : cat->Select(InstrumentQuery{}, early)) {
    EXPECT_TRUE(s->ins_class == kInsStock || s->ins_class == kInsCont || s->ins_class == kInsIndex)
        << s->symbol;
  }
  EXPECT_NE(cat->Find("SZSE.000001", early), nullptr);
  // The main symbol itself still resolves, since it is dereferenced here, but it has no contract
  // to point at this early.
  EXPECT_EQ(cat->MainContract(*cat->Find("LUM.main@SHFE.cu", early), early), nullptr);
  // A market built on this early catalogue gives a valid quote for the stock. The main symbol has
  // no contract behind it, so its quote is invalid.
  SimMarket market(cat, MarketConfig{});
  EXPECT_TRUE(market.QuoteAt(*cat->Find("SZSE.000001", early), early).valid);
  EXPECT_FALSE(market.QuoteAt(*cat->Find("LUM.main@SHFE.cu", early), early).valid);
}

TEST(Catalogue, ProductsAndContractsFrom2016ToNextYear) {
  struct Case {
    const char* symbol;
    const char* name;
  };
  // Each case pairs a symbol with the exact name the catalogue must give it, across 2016 to 2027
  // and across all five futures exchanges.
  for (const Case& c :
       {Case{"SHFE.au1606", "黄金1606"}, Case{"SHFE.ag2712", "白银2712"},
        Case{"SHFE.rb2305", "螺纹钢2305"}, Case{"INE.sc2109", "原油2109"},
        Case{"DCE.m2109", "豆粕2109"}, Case{"DCE.i2201", "铁矿石2201"},
        Case{"CZCE.TA705", "PTA705"}, Case{"CZCE.MA109", "甲醇109"},
        Case{"CFFEX.IF2201", "沪深300股指2201"}, Case{"CFFEX.IH1601", "上证50股指1601"},
        Case{"CFFEX.IC2712", "中证500股指2712"}, Case{"CFFEX.T2112", "10年期国债2112"}}) {
    const InstrumentSpec* s = Cat().Find(c.symbol, At("2026-12-14 10:00:00"));
    ASSERT_NE(s, nullptr) << c.symbol;
    EXPECT_EQ(s->instrument_name, c.name);
  }
  // Months the exchange does not list, and years outside the catalogue.
  for (const char* symbol : {"CZCE.SR202", "DCE.m2102", "CFFEX.T2201", "SHFE.cu1512", "SHFE.cu2801",
                             "SHFE.xx2201", ""}) {
    // These must all be absent: unlisted delivery months, 2015 (before the catalogue), 2028 (after
    // it), an unknown product, and the empty string.
    EXPECT_EQ(Cat().Find(symbol, At("2026-12-14 10:00:00")), nullptr) << symbol;
  }
  // Stock index futures: no night, third Friday.
  const InstrumentSpec* index = Cat().Find("CFFEX.IF2201", At("2021-12-01 10:00:00"));
  EXPECT_TRUE(index->night_periods().empty());
  EXPECT_EQ(index->expire_datetime, At("2022-01-21 15:00:00"));
  // A bond future from the same exchange has no third-Friday rule. Its expiry falls on 2021-12-10
  // at 15:15, not at the 15:00 close.
  const InstrumentSpec* bond = Cat().Find("CFFEX.T2112", At("2021-12-01 10:00:00"));
  EXPECT_EQ(bond->expire_datetime, At("2021-12-10 15:15:00"));
}

TEST(Catalogue, CzceCodesMeanTheContractOfTheTenYearWindow) {
  // A three-digit CZCE code carries only the last digit of the year. Asked in 2021, SR201 means
  // January 2022.
  const InstrumentSpec* sr201 = Cat().Find("CZCE.SR201", At("2021-08-01 10:00:00"));
  ASSERT_NE(sr201, nullptr);
  EXPECT_EQ(sr201->delivery_year, 2022);
  EXPECT_EQ(sr201->delivery_month, 1);
  EXPECT_EQ(sr201->instrument_name, "白糖201");
  // The same code SR601 gives the 2026 contract when asked in 2026 and the 2016 contract when
  // asked in 2016. These are two distinct spec objects (checked below).
  const InstrumentSpec* sr601_now = Cat().Find("CZCE.SR601", At("2026-01-05 10:00:00"));
  ASSERT_NE(sr601_now, nullptr);
  EXPECT_EQ(sr601_now->delivery_year, 2026);
  const InstrumentSpec* sr601_then = Cat().Find("CZCE.SR601", At("2016-01-05 10:00:00"));
  ASSERT_NE(sr601_then, nullptr);
  EXPECT_EQ(sr601_then->delivery_year, 2016);
  EXPECT_NE(sr601_now, sr601_then);
  // A request for all CZCE sugar contracts shows one contract per code.
  InstrumentQuery q;
  q.exchange_ids = {"CZCE"};
  q.product_ids = {"SR"};
  q.classes = {kInsFuture};
  std::set<std::string> symbols;
  // Selecting at the end of 2026 must list each code only once, so the older contract sharing a
  // code is hidden. Every delivery year is 2021 or later.
  for (const InstrumentSpec* s : Cat().Select(q, At("2026-12-14 10:00:00"))) {
    EXPECT_TRUE(symbols.insert(s->symbol).second) << s->symbol;
    EXPECT_GE(s->delivery_year, 2021);
  }
  // Seven years from 2021 to 2027 with six odd months each gives 42 symbols.
  EXPECT_EQ(symbols.size(), 6u * 7u);  // odd months of 2021..2027
}

TEST(Catalogue, MainAndIndexSymbolsFollowTheirProduct) {
  // Time 0 is passed here, and the synthetic main symbol is still found, as is the index symbol
  // below.
  const InstrumentSpec* main = Cat().Find("LUM.main@SHFE.cu", 0);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->ins_class, kInsCont);
  EXPECT_EQ(main->exchange_id, "LUM");
  EXPECT_EQ(main->instrument_id, "main@SHFE.cu");
  // The text after the first dot in instrument_id is the product code, which matches product_id
  // for the index symbol below.
  EXPECT_EQ(main->instrument_id.substr(main->instrument_id.find('.') + 1), "cu");
  EXPECT_EQ(main->instrument_name, "铜主连");
  const InstrumentSpec* index = Cat().Find("LUM.index@DCE.m", 0);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->ins_class, kInsIndex);
  EXPECT_EQ(index->product_id, "m");

  // The main contract moves with time: soybean meal rolls January -> May -> September.
  const InstrumentSpec* m = Cat().Find("LUM.main@DCE.m", 0);
  struct Case {
    const char* at;
    const char* contract;
  };
  for (const Case& c :
       {Case{"2021-06-01 10:00:00", "DCE.m2109"}, Case{"2021-08-20 10:00:00", "DCE.m2201"},
        Case{"2021-12-20 10:00:00", "DCE.m2205"}, Case{"2026-12-20 10:00:00", "DCE.m2705"}}) {
    // For each instant, the main contract must be the exact symbol listed in the case. These span
    // the roll from m2109 to m2201 in August and then to m2205.
    const InstrumentSpec* contract = Cat().MainContract(*m, At(c.at));
    ASSERT_NE(contract, nullptr) << c.at;
    EXPECT_EQ(contract->symbol, c.contract) << c.at;
  }
  EXPECT_EQ(Cat().MainContract(*m, At("2027-12-01 10:00:00")), nullptr);  // past the catalogue
  // An index symbol has no main contract, so MainContract returns null for it.
  EXPECT_EQ(Cat().MainContract(*index, 0), nullptr);
}

TEST(Catalogue, OptionsCarryTheirTextsAndUnderlying) {
  const int64_t now = At("2021-11-01 10:00:00");
  struct Case {
    const char* underlying;
    const char* symbol;
    double strike;
    int32_t option_class;
    const char* code;
  };
  // There is one case per futures option exchange, each with its own code layout: plain C/P after
  // the contract, or dashes around the class letter.
  for (const Case& c : {Case{"SHFE.cu2201", "SHFE.cu2201C60000", 60000, kCall, "cu2201C60000"},
                        Case{"DCE.m2201", "DCE.m2201-P-3200", 3200, kPut, "m2201-P-3200"},
                        Case{"CZCE.SR201", "CZCE.SR201C5100", 5100, kCall, "SR201C5100"}}) {
    const InstrumentSpec* o = Cat().Find(c.symbol, now);
    ASSERT_NE(o, nullptr) << c.symbol;
    EXPECT_EQ(o->ins_class, kInsOption);
    EXPECT_EQ(o->strike_price, c.strike);
    EXPECT_EQ(o->option_class, c.option_class);
    EXPECT_EQ(o->option_code, c.code);
    EXPECT_EQ(o->underlying_symbol, c.underlying);
    ASSERT_NE(o->underlying, nullptr);
    EXPECT_EQ(o->underlying->symbol, c.underlying);
    EXPECT_EQ(o->exercise_type, kAmerican);
    EXPECT_EQ(o->exercise_date.size(), 8u);
    // exercise_date is eight characters in YYYYMMDD form. For a contract delivering in January
    // 2022, it must fall in December 2021.
    EXPECT_EQ(o->exercise_date.substr(0, 6), "202112");  // the month before delivery
    // The option stops trading before its underlying does.
    EXPECT_LT(o->expire_datetime, o->underlying->expire_datetime);
    // Each underlying has 22 options at this time, written as 2 × (2 × 5 + 1).
    EXPECT_EQ(Cat().OptionsOf(c.underlying, now).size(), 2u * (2 * 5 + 1));
  }
  const auto etf = Cat().OptionsOf("SSE.510050", now);
  ASSERT_FALSE(etf.empty());
  int adjusted = 0;
  for (const InstrumentSpec* o : etf) {
    EXPECT_EQ(o->exchange_id, "SSE");
    EXPECT_EQ(o->exercise_type, kEuropean);
    EXPECT_EQ(o->volume_multiple, 10000);
    // ETF option codes are 17 characters and begin with the underlying's six-digit code. Counting
    // codes that contain 'A' checks that some adjusted contracts appear among them.
    EXPECT_EQ(o->option_code.size(), 17u) << o->option_code;
    EXPECT_EQ(o->option_code.substr(0, 6), "510050");
    if (o->option_code.find('A') != std::string::npos) ++adjusted;
  }
  EXPECT_GT(adjusted, 0);
  const InstrumentSpec* first = Cat().Find("SSE.10000001", now);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->option_code, "510050C1601M02500");
  // The first ETF option, looked up by its numeric symbol, carries a fixed code and exercise date.
  EXPECT_EQ(first->exercise_date, "20160127");  // fourth Wednesday
  // Before the futures contract is listed, it has no options. A product without options (rb) also
  // returns an empty list.
  EXPECT_TRUE(Cat().OptionsOf("SHFE.cu2201", At("2020-06-01 10:00:00")).empty());  // not listed
  EXPECT_TRUE(Cat().OptionsOf("SHFE.rb2201", now).empty());
}

TEST(Catalogue, StocksAndFunds) {
  const int64_t now = At("2021-11-01 10:00:00");
  InstrumentQuery stocks;
  stocks.classes = {kInsStock};
  // There are 12 stocks and 2 funds in the catalogue at this date. Both counts are exact, so
  // adding or removing one breaks the test.
  EXPECT_EQ(Cat().Select(stocks, now).size(), 12u);
  InstrumentQuery funds;
  funds.classes = {kInsFund};
  EXPECT_EQ(Cat().Select(funds, now).size(), 2u);
  const InstrumentSpec* maotai = Cat().Find("SSE.600519", now);
  ASSERT_NE(maotai, nullptr);
  EXPECT_EQ(maotai->instrument_name, "贵州茅台");
  EXPECT_EQ(maotai->volume_multiple, 1);
  // This is an exact floating-point comparison, so the catalogue must store 0.01 as written.
  EXPECT_EQ(maotai->price_tick, 0.01);
  EXPECT_FALSE(maotai->IsExpiredAt(now));
  EXPECT_TRUE(maotai->night_periods().empty());
  // Looked up before its listing date in mid-2018, the stock is absent.
  EXPECT_EQ(Cat().Find("SZSE.300750", At("2018-01-02 10:00:00")), nullptr);  // listed mid-2018
}

TEST(Catalogue, SelectAppliesEveryFilter) {
  const int64_t now = At("2021-11-01 10:00:00");
  InstrumentQuery q;
  q.classes = {kInsFuture};
  q.exchange_ids = {"SHFE"};
  q.product_ids = {"cu"};
  // With expiry set to 1, only contracts still live at now are returned. Setting it to 2 must
  // strictly widen the result, which shows the expired copper contracts join in.
  q.expiry = 1;
  const auto live = Cat().Select(q, now);
  ASSERT_FALSE(live.empty());
  for (const InstrumentSpec* s : live) EXPECT_FALSE(s->IsExpiredAt(now)) << s->symbol;
  q.expiry = 2;
  EXPECT_GT(Cat().Select(q, now).size(), live.size());

  InstrumentQuery no_night;
  no_night.classes = {kInsCont};
  no_night.night = 1;
  // Continuous symbols selected with night set to 1 must all belong to CFFEX products.
  for (const InstrumentSpec* s : Cat().Select(no_night, now))
    EXPECT_EQ(s->product->exchange_id, "CFFEX");
  InstrumentQuery cont_of_shfe;
  cont_of_shfe.classes = {kInsCont, kInsIndex};
  cont_of_shfe.exchange_ids = {"SHFE"};
  EXPECT_EQ(Cat().Select(cont_of_shfe, now).size(), 8u);  // cu au ag rb, main and index
  InstrumentQuery by_symbol;
  // An unknown symbol in the list is dropped without error. Both found contracts deliver in 2022,
  // so checking found[1] holds whichever order they come in.
  by_symbol.symbols = {"SHFE.cu2201", "SHFE.nope", "CZCE.SR201"};
  const auto found = Cat().Select(by_symbol, now);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1]->delivery_year, 2022);
}

TEST(Catalogue, SymbolsAreUniqueAtAnyTime) {
  // A fresh build is walked whole: symbols never repeat, names are never empty, and every price
  // tick is positive.
  auto cat = Catalogue::Build(At("2026-12-14 10:00:00"));
  InstrumentQuery all;
  std::set<std::string> seen;
  for (const InstrumentSpec* s : cat->Select(all, At("2026-12-14 10:00:00"))) {
    EXPECT_TRUE(seen.insert(s->symbol).second) << s->symbol;
    EXPECT_FALSE(s->instrument_name.empty()) << s->symbol;
    EXPECT_GT(s->price_tick, 0) << s->symbol;
  }
  EXPECT_GT(seen.size(), 5000u);
  // Get returns the same catalogue object for two instants eleven months apart in 2026, so it does
  // not build a new one for each instant.
  EXPECT_EQ(Catalogue::Get(At("2026-01-01 00:00:00")), Catalogue::Get(At("2026-12-31 10:00:00")));
}

}  // namespace
}  // namespace corvlib
