/*
 * Tests the layout of DataManager, the bounded bar series KlineSerial and the defaults of
 * LumApiOptions. The series keeps consecutive ids and a revision that tells which newest rows
 * changed.
 */
#include "corvlib/serial_store.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "corvlib/corvant_id.h"
#include "corvlib/lum_api.h"
#include "engine/engine_extension.h"

namespace corvlib {
namespace {

TEST(DataManager, UpdateNumberIsTheFirstField) {
  DataManager manager;
  manager.update_number = 42;
  // Reading the object's first bytes as int64_t gives 42 only if update_number sits at offset
  // zero.
  EXPECT_EQ(*reinterpret_cast<const int64_t*>(&manager), 42);
}

md::KlineRow Bar(double close) {
  md::KlineRow row;
  row.close = close;
  return row;
}

TEST(Serial, KeepsConsecutiveIdsAndDropsTheOldestBeyondTheLimit) {
  md::KlineSerial serial;
  EXPECT_EQ(serial.NewestId(), -1);
  EXPECT_EQ(serial.FindRow(0), nullptr);
  // Five appends under a limit of 3 get ids 0 to 4 and drop ids 0 and 1.
  for (int i = 0; i < 5; ++i) serial.Append(Bar(i), 3);
  EXPECT_EQ(serial.NewestId(), 4);
  EXPECT_EQ(serial.OldestId(), 2);
  EXPECT_EQ(serial.FindRow(1), nullptr);
  ASSERT_NE(serial.FindRow(2), nullptr);
  EXPECT_EQ(serial.FindRow(2)->close, 2.0);
  EXPECT_EQ(serial.FindRow(4)->close, 4.0);
  EXPECT_EQ(serial.FindRow(5), nullptr);
  EXPECT_EQ(serial.FindRow(-1), nullptr);
}

TEST(Serial, TellsWhichNewestRowsWereWrittenAfterARevision) {
  md::KlineSerial serial;
  EXPECT_EQ(serial.FirstChangedAfter(serial.revision()), 0);
  serial.Append(Bar(1), 10);
  serial.Append(Bar(2), 10);
  const int64_t seen = serial.revision();
  EXPECT_EQ(serial.FirstChangedAfter(seen), 2);  // nothing since
  serial.ReplaceNewest(Bar(2.5));
  // ReplaceNewest rewrote id 1, so the first changed index falls from 2 to 1. The append that
  // follows keeps it at 1.
  EXPECT_EQ(serial.FirstChangedAfter(seen), 1);
  EXPECT_EQ(serial.FindRow(1)->close, 2.5);
  serial.Append(Bar(3), 10);
  EXPECT_EQ(serial.FirstChangedAfter(seen), 1);
  // Revision 0 comes before every write, so all rows count as changed.
  EXPECT_EQ(serial.FirstChangedAfter(0), 0);
}

TEST(LumApiOptions, DefaultsAreOffAndEmpty) {
  LumApiOptions options;
  EXPECT_FALSE(options.enabled);
  EXPECT_FALSE(options.auto_connect);
  EXPECT_EQ(options.backtest, nullptr);
  EXPECT_TRUE(options.access_token.empty());
  EXPECT_TRUE(options.trading_unit_path.empty());
}

}  // namespace
}  // namespace corvlib
