#include "base/spsc_text_ring.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace lumora2 {
namespace {

TEST(SpscTextRing, HoldsOneLessThanItsSlotsAndAcceptsAgainAfterAPop) {
  SpscTextRing ring(10001);
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(ring.Push(std::to_string(i)));
  EXPECT_FALSE(ring.Push("dropped"));
  EXPECT_EQ(ring.Pop(), "0");
  EXPECT_TRUE(ring.Push("accepted"));
  for (int i = 1; i < 10000; ++i) ASSERT_EQ(ring.Pop(), std::to_string(i));
  EXPECT_EQ(ring.Pop(), "accepted");
  EXPECT_FALSE(ring.Pop().has_value());
}

TEST(SpscTextRing, TextsBeyondTheByteBoundAreDroppedUntilOthersAreTaken) {
  SpscTextRing ring(100, 1000);
  ASSERT_TRUE(ring.Push(std::string(600, 'a')));
  EXPECT_FALSE(ring.Push(std::string(401, 'b')));  // one byte too many
  EXPECT_TRUE(ring.Push(std::string(400, 'c')));   // exactly the bound
  EXPECT_EQ(ring.bytes(), 1000u);
  EXPECT_FALSE(ring.Push("d"));
  EXPECT_EQ(ring.Pop(), std::string(600, 'a'));
  EXPECT_EQ(ring.bytes(), 400u);
  EXPECT_TRUE(ring.Push(std::string(600, 'e')));
  EXPECT_FALSE(ring.Push(std::string(1001, 'f')));  // never fits
  EXPECT_EQ(ring.Pop(), std::string(400, 'c'));
  EXPECT_EQ(ring.Pop(), std::string(600, 'e'));
  EXPECT_EQ(ring.bytes(), 0u);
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

TEST(SpscTextRing, OneProducerOneConsumerKeepOrder) {
  SpscTextRing ring(16);
  constexpr int kCount = 20000;
  std::thread producer([&] {
    for (int i = 0; i < kCount; ++i) {
      while (!ring.Push(std::to_string(i))) std::this_thread::yield();
    }
  });
  for (int expected = 0; expected < kCount;) {
    if (auto text = ring.Pop()) {
      ASSERT_EQ(*text, std::to_string(expected));
      ++expected;
    }
  }
  producer.join();
}

}  // namespace
}  // namespace lumora2
