/*
 * Tests TradingUnit::SetUnitId inside a temporary home folder. An accepted unit from 1 to 99
 * creates .lumora2/data under home and sets one fixed database path. Any refusal, whether an
 * out-of-range unit or a folder that cannot be made, leaves unit 0 and an empty path.
 */
#include "accounts/trading_unit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/error.h"
#include "support/temp_home.h"

namespace lumora2 {
namespace {

TEST(TradingUnitTest, AcceptsOneToNinetyNine) {
  testing::TempHome home;
  // The path is the same for every unit: the unit id is not part of it.
  const std::string expected = (home.path() / ".lumora2/data/trade_unit.db").string();
  for (int32_t unit : {1, 99}) {
    TradingUnit trading_unit;
    trading_unit.SetUnitId(unit);
    EXPECT_EQ(trading_unit.unit(), unit);
    EXPECT_EQ(trading_unit.path(), expected);
  }
  // Accepting a unit creates the data folder.
  EXPECT_TRUE(std::filesystem::is_directory(home.path() / ".lumora2/data"));
}

TEST(TradingUnitTest, RefusesOthersAndKeepsTheOldUnit) {
  testing::TempHome home;
  TradingUnit trading_unit;
  // 0 and 100 sit just outside the range; INT32_MIN is the most negative input.
  for (int32_t unit : {0, 100, -1, INT32_MIN}) {
    try {
      trading_unit.SetUnitId(unit);
      ADD_FAILURE() << unit << " was accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "交易单元指定错误, 交易单元仅支持 1 - 99 中的数字类型.");
    }
    // With no unit ever accepted, the kept unit is the default 0 and the path stays empty.
    EXPECT_EQ(trading_unit.unit(), 0);
    EXPECT_EQ(trading_unit.path(), "");
  }
  // The range check runs before any folder is made.
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".lumora2")) << "nothing made for a refusal";
}

TEST(TradingUnitTest, SecondUnitKeepsThePath) {
  testing::TempHome home;
  TradingUnit trading_unit;
  trading_unit.SetUnitId(3);
  const std::string first_path = trading_unit.path();
  trading_unit.SetUnitId(7);
  EXPECT_EQ(trading_unit.unit(), 7);
  // A second accepted unit changes the unit but not the path set by the first.
  EXPECT_EQ(trading_unit.path(), first_path);
}

TEST(TradingUnitTest, FolderThatCannotBeMadeRaisesAndStoresNothing) {
  testing::TempHome home;
  // ".lumora2" taken by a plain file: no folder can be made below it, even by root.
  {
    // The stream is a temporary, so the file is written and closed before SetUnitId runs.
    std::ofstream(home.path() / ".lumora2") << "x";
  }
  TradingUnit trading_unit;
  try {
    trading_unit.SetUnitId(5);
    ADD_FAILURE() << "no folder was made, yet it was accepted";
  } catch (const Error& e) {
    // Named as the stores name a folder they cannot make.
    EXPECT_EQ(std::string(e.what()).rfind("无法创建交易单元数据目录: 创建目录 " +
                                              (home.path() / ".lumora2").string() + " 失败: ",
                                          0),
              0u)
        << e.what();
  }
  // The failed folder leaves the default state, not a half-set unit.
  EXPECT_EQ(trading_unit.unit(), 0);
  EXPECT_EQ(trading_unit.path(), "");
}

}  // namespace
}  // namespace lumora2
