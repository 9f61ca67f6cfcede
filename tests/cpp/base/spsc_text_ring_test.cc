#include "base/spsc_text_ring.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace lumora2 {
namespace {

// The texts are states: when the ring is full the oldest go, and the newest
// is always kept.
TEST(SpscTextRing, HoldsOneLessThanItsSlotsAndDropsTheOldestWhenFull) {
  SpscTextRing ring(10001);
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(ring.Push(std::to_string(i)));
  EXPECT_EQ(ring.dropped(), 0u);
  EXPECT_TRUE(ring.Push("newest"));
  EXPECT_EQ(ring.dropped(), 1u);
  for (int i = 1; i < 10000; ++i) ASSERT_EQ(ring.Pop(), std::to_string(i));
  EXPECT_EQ(ring.Pop(), "newest");
  EXPECT_FALSE(ring.Pop().has_value());
}

TEST(SpscTextRing, TheByteBoundDropsTheOldestTextsToMakeRoom) {
  SpscTextRing ring(100, 1000);
  ASSERT_TRUE(ring.Push(std::string(600, 'a')));
  EXPECT_TRUE(ring.Push(std::string(400, 'c')));  // exactly the bound
  EXPECT_EQ(ring.bytes(), 1000u);
  EXPECT_TRUE(ring.Push("d"));  // the 600 go
  EXPECT_EQ(ring.bytes(), 401u);
  EXPECT_FALSE(ring.Push(std::string(1001, 'f')));  // never fits: dropped, the rest kept
  EXPECT_TRUE(ring.Push(std::string(999, 'e')));    // the 400 go, "d" still fits
  EXPECT_EQ(ring.dropped(), 3u);
  EXPECT_EQ(ring.Pop(), "d");
  EXPECT_EQ(ring.Pop(), std::string(999, 'e'));
  EXPECT_FALSE(ring.Pop().has_value());
  EXPECT_EQ(ring.bytes(), 0u);
}

TEST(SpscTextRing, PopBeforeTakesOnlyWhatWasThereAtTheMark) {
  SpscTextRing ring(4);
  ring.Push("a");
  ring.Push("b");
  const auto mark = ring.pushed();
  ring.Push("c");
  EXPECT_EQ(ring.PopBefore(mark), "a");
  ring.Push("d");
  ring.Push("e");  // full: "b" goes, although it was before the mark
  EXPECT_EQ(ring.PopBefore(mark), std::nullopt);
  EXPECT_EQ(ring.Pop(), "c");
  EXPECT_EQ(ring.Pop(), "d");
  EXPECT_EQ(ring.Pop(), "e");
}

TEST(SpscTextRing, IndexesWrapToZero) {
  SpscTextRing ring(3);
  for (int round = 0; round < 4; ++round) {
    ASSERT_TRUE(ring.Push(std::string(100, 'a' + round)));  // beyond the small-text buffer
    ASSERT_EQ(ring.Pop(), std::string(100, 'a' + round));
  }
  EXPECT_EQ(ring.write_index(), 1u);
  EXPECT_EQ(ring.read_index(), 1u);
}

TEST(SpscTextRing, PendingTextsAreFreedWithTheRing) {
  SpscTextRing ring(4);
  ring.Push(std::string(1000, 'x'));  // LeakSanitizer reports it if it stays
}

TEST(SpscTextRing, OneProducerOneConsumerKeepOrderAndTheNewest) {
  SpscTextRing ring(16);
  constexpr int kCount = 20000;
  std::thread producer([&] {
    for (int i = 0; i < kCount; ++i) ASSERT_TRUE(ring.Push(std::to_string(i)));
  });
  int last = -1;
  int taken = 0;
  while (last != kCount - 1) {
    if (auto text = ring.Pop()) {
      const int value = std::stoi(*text);
      ASSERT_GT(value, last);  // what was dropped is skipped, never reordered
      last = value;
      ++taken;
    }
  }
  producer.join();
  EXPECT_EQ(taken + ring.dropped(), static_cast<std::uint64_t>(kCount));
}

}  // namespace
}  // namespace lumora2
