/*
 * Table-tests the parsers that turn API argument texts into codes, the trading-unit resolver and
 * the string helpers. Each parser accepts only exact texts: upper case, plus the k-prefixed forms
 * for offsets. For any other text it raises std::invalid_argument, with the text inserted verbatim
 * into a fixed message, even when empty or space-padded. ResolveTradingUnitFor checks the range
 * first, then the local-sim case, then whether a default unit exists. The number and substring
 * helpers raise the standard library's own exception texts.
 */
#include "api/argument_parsers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "base/error.h"

namespace lumora2 {
namespace {

using Parser = std::int32_t (*)(const std::string&);

struct ParserCase {
  Parser parse;
  std::string text;
  // -1 marks a refusal case; every accepted code here is non-negative, so the marker never
  // clashes.
  std::int32_t value;  // -1: refused
  std::string message;
};

TEST(ArgumentParsers, AcceptsExactTextsAndRefusesOthersWithTheTextInserted) {
  const ParserCase cases[] = {
      {ParseDirection, "BUY", 0, ""},
      {ParseDirection, "SELL", 1, ""},
      {ParseDirection, "buy", -1, "下单方向 buy 错误, 请检查 direction 参数是否填写正确."},
      {ParseOffset, "OPEN", 0, ""},
      {ParseOffset, "kOpen", 0, ""},
      {ParseOffset, "CLOSE", 1, ""},
      {ParseOffset, "kClose", 1, ""},
      {ParseOffset, "CLOSETODAY", 2, ""},
      {ParseOffset, "kCloseToday", 2, ""},
      {ParseOffset, "closetoday", -1, "开平标志 closetoday 错误, 请检查 offset 是否填写正确."},
      {ParseOffset, "", -1, "开平标志  错误, 请检查 offset 是否填写正确."},
      {ParseOptionClass, "CALL", 1, ""},
      {ParseOptionClass, "PUT", 2, ""},
      {ParseOptionClass, "call", -1, "期权类型 call 错误, 请检查 option_class 参数是否填写正确."},
      {ParseInsClass, "CONT", 1, ""},
      {ParseInsClass, "FUTURE", 2, ""},
      {ParseInsClass, "OPTION", 4, ""},
      {ParseInsClass, "COMBINE", 8, ""},
      {ParseInsClass, "INDEX", 16, ""},
      {ParseInsClass, "STOCK", 64, ""},
      {ParseInsClass, "FUND", 256, ""},
      {ParseInsClass, "BOND", -1, "合约类型 BOND 错误, 请检查 ins_class 参数是否填写正确."},
      {ParseInsClass, "FUTURE ", -1, "合约类型 FUTURE  错误, 请检查 ins_class 参数是否填写正确."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Accepted cases compare the code; refused cases expect the exception with its exact text.
    if (c.value >= 0) {
      EXPECT_EQ(c.parse(c.text), c.value);
      continue;
    }
    try {
      c.parse(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(ResolveTradingUnit, ChecksRangeThenLocalSimThenDefaultUnit) {
  const std::string range = "交易单元指定错误, 交易单元仅支持 1 - 99 中的数字类型.";
  const std::string not_enabled = "交易单元功能未启用, 请在初始化账户实例时指定默认交易单元.";
  const std::string local_sim = "本地模拟账户 LumSim 暂不支持交易单元功能.";
  struct Case {
    std::int32_t unit;
    bool local_sim;
    std::int32_t default_unit;
    std::int32_t result;  // used when message is empty
    std::string message;
  };
  // Traced: unit 5 with default 0 means the feature is off; unit 0 returns the default (0 or 2); 7
  // with default 2 gives 7; 300 on a local sim hits the range text before the local-sim text.
  const Case cases[] = {
      {0, false, 0, 0, ""},     {5, false, 0, 0, not_enabled}, {100, false, 0, 0, range},
      {-1, false, 0, 0, range}, {0, false, 2, 2, ""},          {7, false, 2, 7, ""},
      {99, false, 2, 99, ""},   {0, true, 0, 0, ""},           {3, true, 0, 0, local_sim},
      {300, true, 0, 0, range},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    if (c.message.empty()) {
      EXPECT_EQ(ResolveTradingUnitFor(c.unit, c.local_sim, c.default_unit), c.result);
      continue;
    }
    try {
      ResolveTradingUnitFor(c.unit, c.local_sim, c.default_unit);
      ADD_FAILURE() << "accepted";
    } catch (const TradingUnitError& e) {  // the one type every call passes on as it is
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(SymbolTexts, SplitAtTheFirstDot) {
  EXPECT_EQ(SplitSymbol("SHFE.cu2201"), std::make_pair(std::string("SHFE"), std::string("cu2201")));
  EXPECT_EQ(SplitSymbol("KQ.m@SHFE.cu"),
            std::make_pair(std::string("KQ"), std::string("m@SHFE.cu")));
  // With no dot, both halves are the whole text.
  EXPECT_EQ(SplitSymbol("cu2201"), std::make_pair(std::string("cu2201"), std::string("cu2201")));
  EXPECT_EQ(TextAfterFirstDot("KQ.m@SHFE.cu"), "m@SHFE.cu");
  EXPECT_EQ(TextAfterFirstDot("cu"), "cu");
}

TEST(StoiChecked, ReadsLeadingDigitsAndRaisesTheKnownTexts) {
  EXPECT_EQ(StoiChecked("2022"), 2022);
  EXPECT_EQ(StoiChecked("07"), 7);
  // Trailing non-digits are ignored and a leading space is allowed, as std::stoi reads them.
  EXPECT_EQ(StoiChecked("12ab"), 12);
  EXPECT_EQ(StoiChecked(" -3"), -3);
  try {
    StoiChecked("ab");
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "invalid stoi argument");
  }
  try {
    StoiChecked("");
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "invalid stoi argument");
  }
  try {
    // 99999999999 is outside the 32-bit int range.
    StoiChecked("99999999999");
    ADD_FAILURE();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "stoi argument out of range");
  }
  // A start equal to the length gives an empty result; a start past it raises, as
  // std::string::substr does.
  EXPECT_EQ(SubstrChecked("2022", 4, 2), "");
  try {
    SubstrChecked("202", 4, 2);
    ADD_FAILURE();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid string position");
  }
}

}  // namespace
}  // namespace lumora2
