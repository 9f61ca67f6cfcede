#include "corvlib/backtest_service.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "corvlib/error.h"

namespace corvlib::md {
namespace {

constexpr int64_t kSecond = 1'000'000'000;

TEST(BackTestService, KeepsWindowAndStartsNotReadyAtStart) {
  auto service = BackTestService::Create(10 * kSecond, 20 * kSecond);
  EXPECT_EQ(service->start_dt, 10 * kSecond);
  EXPECT_EQ(service->end_dt, 20 * kSecond);
  EXPECT_EQ(service->GetStatus(), BackTestService::kDataNotReady);
  EXPECT_EQ(service->GetCurrentDateTime(), 10 * kSecond);
  // The window's instants are the first two 64-bit members.
  const auto* raw = reinterpret_cast<const int64_t*>(service.get());
  EXPECT_EQ(raw[0], 10 * kSecond);
  EXPECT_EQ(raw[1], 20 * kSecond);
}

TEST(BackTestService, RefusesAnEndBeforeTheStart) {
  EXPECT_THROW(BackTestService::Create(2, 1), corvlib::Error);
}

TEST(BackTestService, JumpsEventToEventAndNeverBackwardsOrPastTheEnd) {
  auto service = BackTestService::Create(0, 100);
  // A source that answers a time in the past, then a regular one, then one past the end.
  std::vector<int64_t> answers = {-5, 40, 500};
  size_t i = 0;
  service->SetEventSource([&](int64_t) { return answers[i++]; });
  std::vector<int64_t> seen;
  for (int k = 0; k < 4; ++k) {
    service->UpdateDateTime();
    seen.push_back(service->GetCurrentDateTime());
  }
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 40, 100, 100}));
  EXPECT_TRUE(service->AtEnd());
}

TEST(BackTestService, WithoutEventSourceGoesToTheEnd) {
  auto service = BackTestService::Create(0, 100);
  service->UpdateDateTime();
  EXPECT_EQ(service->GetCurrentDateTime(), 100);
}

TEST(BackTestService, StatusAndClockReadableFromAnotherThread) {
  auto service = BackTestService::Create(0, 1000);
  service->SetEventSource([](int64_t now) { return now + 1; });
  std::thread reader([&] {
    int64_t last = 0;
    for (int k = 0; k < 2000; ++k) {
      int64_t now = service->GetCurrentDateTime();
      EXPECT_GE(now, last);
      last = now;
      (void)service->GetStatus();
    }
  });
  for (int k = 0; k < 1000; ++k) service->UpdateDateTime();
  reader.join();
  EXPECT_EQ(service->GetCurrentDateTime(), 1000);
}

}  // namespace
}  // namespace corvlib::md
