#include "api/instrument_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace lumora2 {
namespace {

using corvlib::md::Instrument;

Instrument Future(const std::string& exchange, const std::string& id, const std::string& product) {
  Instrument r;
  r.exchange_id = exchange;
  r.instrument_id = id;
  r.symbol = exchange + "." + id;
  r.product_id = product;
  r.ins_class = kInsFuture;
  return r;
}

Instrument Option(const std::string& underlying, int option_class, double strike,
                  const std::string& exercise_date, const std::string& code) {
  Instrument r = Future("SHFE", "cu2201C71000", "cu_o");
  r.ins_class = kInsOption;
  r.underlying_symbol = underlying;
  r.option_class = option_class;
  r.strike_price = strike;
  r.last_exercise_date = exercise_date;
  r.trading_code = code;
  return r;
}

TEST(QuoteQueryFilter, EachTestAlone) {
  Instrument cu = Future("SHFE", "cu2201", "cu");
  cu.trading_time_night = {{"21:00:00", "25:00:00"}};
  Instrument cont;
  cont.exchange_id = "KQ";
  cont.instrument_id = "KQ.m@SHFE.cu";
  cont.ins_class = kInsCont;
  cont.product_id = "other";
  Instrument expired_rb = Future("SHFE", "rb2001", "rb");
  expired_rb.expired = true;

  QuoteQuery q;
  EXPECT_TRUE(MatchesQuoteQuery(cu, q));
  EXPECT_TRUE(MatchesQuoteQuery(cont, q));  // no class test without a class

  q = {};
  q.ins_class = kInsFuture;
  EXPECT_TRUE(MatchesQuoteQuery(cu, q));
  EXPECT_FALSE(MatchesQuoteQuery(cont, q));

  q = {};
  q.exchange_id = "DCE";
  EXPECT_FALSE(MatchesQuoteQuery(cu, q));

  // Continuous instruments carry the product in their instrument id.
  q = {};
  q.product_id = "m@SHFE.cu";
  EXPECT_TRUE(MatchesQuoteQuery(cont, q));
  q.product_id = "other";
  EXPECT_FALSE(MatchesQuoteQuery(cont, q));
  q.product_id = "cu";
  EXPECT_TRUE(MatchesQuoteQuery(cu, q));

  q = {};
  q.expired = true;
  EXPECT_TRUE(MatchesQuoteQuery(expired_rb, q));
  EXPECT_FALSE(MatchesQuoteQuery(cu, q));
  q.expired = false;
  EXPECT_FALSE(MatchesQuoteQuery(expired_rb, q));

  q = {};
  q.has_night = true;
  EXPECT_TRUE(MatchesQuoteQuery(cu, q));
  EXPECT_FALSE(MatchesQuoteQuery(expired_rb, q));
  q.has_night = false;
  EXPECT_FALSE(MatchesQuoteQuery(cu, q));
  EXPECT_TRUE(MatchesQuoteQuery(expired_rb, q));
}

TEST(ContQuoteFilter, TestsTheUnderlyingExchangeAndSkipsMissingLinks) {
  auto underlying = std::make_shared<corvlib::ContentNode<Instrument>>();
  Instrument cont;
  cont.ins_class = kInsCont;
  cont.instrument_id = "KQ.m@SHFE.cu";
  cont.underlying_symbol = "SHFE.cu2201";
  cont.underlying = underlying;

  ContQuoteQuery q;
  // The underlying node has no value as of a step yet.
  EXPECT_FALSE(MatchesContQuoteQuery(cont, q));
  underlying->current = std::make_shared<Instrument>(Future("SHFE", "cu2201", "cu"));
  EXPECT_TRUE(MatchesContQuoteQuery(cont, q));
  q.exchange_id = "SHFE";
  EXPECT_TRUE(MatchesContQuoteQuery(cont, q));
  q.exchange_id = "DCE";
  EXPECT_FALSE(MatchesContQuoteQuery(cont, q));
  q = {};
  q.product_id = "m@SHFE.cu";
  EXPECT_TRUE(MatchesContQuoteQuery(cont, q));
  q.product_id = "cu";
  EXPECT_FALSE(MatchesContQuoteQuery(cont, q));

  Instrument unlinked = cont;
  unlinked.underlying = nullptr;
  EXPECT_FALSE(MatchesContQuoteQuery(unlinked, ContQuoteQuery{}));
  Instrument future = Future("SHFE", "cu2201", "cu");
  EXPECT_FALSE(MatchesContQuoteQuery(future, ContQuoteQuery{}));
}

TEST(OptionFilter, ClassDateStrikeExpiryAndLetter) {
  const Instrument call = Option("SHFE.cu2201", 1, 71000, "20211224", "cu2201C71000");
  const Instrument put_a = Option("SHFE.cu2201", 2, 72000, "20220125", "cu2201P72000A");

  OptionQuery q;
  EXPECT_TRUE(MatchesOptionQuery(call, q));
  EXPECT_FALSE(MatchesOptionQuery(Future("SHFE", "cu2201", "cu"), q));

  q.underlying_symbol = "SHFE.cu2202";
  EXPECT_FALSE(MatchesOptionQuery(call, q));

  q = {};
  q.option_class = "PUT";
  EXPECT_FALSE(MatchesOptionQuery(call, q));
  EXPECT_TRUE(MatchesOptionQuery(put_a, q));

  q = {};
  q.exercise_year = 2022;
  EXPECT_FALSE(MatchesOptionQuery(call, q));
  EXPECT_TRUE(MatchesOptionQuery(put_a, q));
  q.exercise_month = 12;
  EXPECT_FALSE(MatchesOptionQuery(put_a, q));

  q = {};
  q.strike_price = 71000.0000001;
  EXPECT_TRUE(MatchesOptionQuery(call, q));
  EXPECT_FALSE(MatchesOptionQuery(put_a, q));
  q.strike_price = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(MatchesOptionQuery(call, q));

  q = {};
  q.has_A = true;
  EXPECT_FALSE(MatchesOptionQuery(call, q));
  EXPECT_TRUE(MatchesOptionQuery(put_a, q));
  q.has_A = false;
  EXPECT_TRUE(MatchesOptionQuery(call, q));

  q = {};
  q.expired = true;
  EXPECT_FALSE(MatchesOptionQuery(call, q));
}

TEST(OptionFilter, RaisesForABadClassTextAndAMalformedExerciseDate) {
  const Instrument call = Option("SHFE.cu2201", 1, 71000, "20211224", "c");
  OptionQuery q;
  q.option_class = "call";
  EXPECT_THROW(MatchesOptionQuery(call, q), std::invalid_argument);

  struct Case {
    const char* date;
    const char* message;
  };
  const Case cases[] = {{"abcd1201", "invalid stoi argument"},
                        {"2021", "invalid stoi argument"},
                        {"202", "invalid string position"},
                        {"", "invalid stoi argument"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    try {
      MatchesOptionQuery(Option("SHFE.cu2201", 1, 71000, c.date, "c"), OptionQuery{});
      ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace lumora2
