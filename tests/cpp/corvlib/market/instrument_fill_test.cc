/*
 * Tests that copy catalogue contracts and market quotes into md::Instrument records.
 * FillContractFields takes a spec, the catalogue and an instant, and writes the static fields:
 * class, expired flag, underlying, trading code and trading hours. FillQuoteFields takes a
 * MarketQuote from SimMarket and writes the moving fields; an invalid quote leaves the record as
 * it was.
 */
#include "catalogue/instrument_fill.h"

#include <gtest/gtest.h>

#include <cmath>

#include "corvlib/time.h"
#include "support/china_time.h"

namespace corvlib {
namespace {

using testing::At;

TEST(InstrumentFill, ContractFieldsOfEachKind) {
  const int64_t now = At("2026-12-14 10:00:00");
  auto cat = Catalogue::Get(now);
  struct Case {
    const char* symbol;
    int32_t ins_class;
    bool expired;
    const char* underlying;
    const char* code;
    bool night;
  };
  // There is one case per instrument class. The expected underlying of the gold main symbol at the
  // end of 2026 is the contract it follows then. Index and stock symbols have no trading code
  // beyond their own id or none at all.
  for (const Case& c :
       {Case{"SHFE.cu2201", kInsFuture, true, "", "cu2201", true},
        Case{"CZCE.SR701", kInsFuture, false, "", "SR701", true},
        Case{"LUM.main@SHFE.au", kInsCont, false, "SHFE.au2706", "", true},
        Case{"LUM.index@CFFEX.IF", kInsIndex, false, "", "", false},
        Case{"DCE.m2705-C-3200", kInsOption, false, "DCE.m2705", "m2705-C-3200", true},
        Case{"SSE.600519", kInsStock, false, "", "600519", false}}) {
    const InstrumentSpec* spec = cat->Find(c.symbol, now);
    ASSERT_NE(spec, nullptr) << c.symbol;
    md::Instrument r;
    // The instant passed here decides the expired flag, so cu2201 is reported expired as of 2026.
    FillContractFields(*spec, *cat, now, r);
    EXPECT_EQ(r.symbol, c.symbol);
    EXPECT_EQ(r.symbol, r.exchange_id + "." + r.instrument_id);
    EXPECT_EQ(r.ins_class, c.ins_class) << c.symbol;
    EXPECT_EQ(r.expired, c.expired) << c.symbol;
    EXPECT_EQ(r.underlying_symbol, c.underlying) << c.symbol;
    EXPECT_EQ(r.trading_code, c.code) << c.symbol;
    EXPECT_EQ(!r.trading_time_night.empty(), c.night) << c.symbol;
    EXPECT_FALSE(r.trading_time_day.empty());
    EXPECT_EQ(r.price_tick, spec->price_tick);
    EXPECT_FALSE(r.instrument_name.empty());
    if (c.ins_class == kInsOption) {
      EXPECT_EQ(r.strike_price, 3200);
      EXPECT_EQ(r.option_class, kCall);
      EXPECT_EQ(r.exercise_type, kAmerican);
      // An option on m2705 has its last exercise date in April 2027.
      EXPECT_EQ(r.last_exercise_date.substr(0, 6), "202704");
      // The last exercise moment comes after the option's expire_datetime.
      EXPECT_GT(r.last_exercise_datetime, r.expire_datetime);
    } else {
      // Fields that do not apply to a class stay NaN, not zero.
      EXPECT_TRUE(std::isnan(r.strike_price));
    }
  }
}

TEST(InstrumentFill, QuoteFieldsComeFromTheMarket) {
  const int64_t now = At("2021-06-01 10:00:00");
  auto cat = Catalogue::Get(now);
  SimMarket market(cat, MarketConfig{});
  const InstrumentSpec& spec = *cat->Find("SHFE.rb2110", now);
  md::Instrument r;
  // A quote from before the contract is listed is not valid. Filling from it must leave datetime
  // at 0 and last_price at NaN, as a fresh record holds them.
  FillQuoteFields(market.QuoteAt(spec, At("2020-01-01 00:00:00")), r);  // not listed: untouched
  EXPECT_EQ(r.datetime, 0);
  EXPECT_TRUE(std::isnan(r.last_price));

  const MarketQuote q = market.QuoteAt(spec, now);
  FillQuoteFields(q, r);
  EXPECT_EQ(r.datetime, now);
  EXPECT_EQ(r.last_price, q.tick.last_price);
  EXPECT_EQ(r.bid_price[0], q.tick.bid_price[0]);
  EXPECT_EQ(r.ask_volume[4], q.tick.ask_volume[4]);
  // The record has more book levels than the quote fills. The sixth ask stays NaN.
  EXPECT_TRUE(std::isnan(r.ask_price[5]));  // room nothing reads
  EXPECT_EQ(r.volume, q.tick.volume);
  EXPECT_EQ(r.open_interest, q.tick.open_interest);
  EXPECT_EQ(r.upper_limit, q.upper_limit);
  EXPECT_EQ(r.pre_settlement, q.pre_settlement);
  // Close and settlement are NaN at 10:00, because the day has not ended.
  EXPECT_TRUE(std::isnan(r.close));
  EXPECT_TRUE(std::isnan(r.settlement));
}

}  // namespace
}  // namespace corvlib
