#include "corvlib/serial_store.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "corvlib/corvant_id.h"
#include "corvlib/engine_extension.h"
#include "corvlib/lum_api.h"

namespace corvlib {
namespace {

TEST(DataManager, UpdateNumberIsTheFirstField) {
  DataManager manager;
  manager.update_number = 42;
  EXPECT_EQ(*reinterpret_cast<const int64_t*>(&manager), 42);
}

TEST(Serial, LooksRowsUpInBothIndexesAndPrefersThePreferredSlot) {
  md::KlineSerial serial;
  EXPECT_EQ(serial.NewestId(), -1);
  auto old_row = std::make_shared<md::KlineRow>();
  old_row->close = 1.0;
  auto new_row = std::make_shared<md::KlineRow>();
  new_row->close = 2.0;
  auto node = std::make_shared<md::SerialNode<md::KlineRow>>();
  node->fallback = old_row;
  serial.recent[7] = node;
  ASSERT_NE(serial.FindRow(7), nullptr);
  EXPECT_EQ(serial.FindRow(7)->Get()->close, 1.0);
  node->preferred = new_row;
  EXPECT_EQ(serial.FindRow(7)->Get()->close, 2.0);
  EXPECT_EQ(serial.FindRow(8), nullptr);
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
