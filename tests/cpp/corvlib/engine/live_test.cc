// Live mode with the clock fixed by MockDateTime: the market stands still at
// the mocked instant and moves only when the mock moves.

#include <cstdlib>

#include "corvlib/records.h"
#include "engine_fixture.h"

namespace corvlib::testing {
namespace {

class Live : public ::testing::Test {
 protected:
  void SetUp() override {
    // Short idle waits; the tick grid still divides a minute.
    ::setenv("LUMORA2_SIM_TICK_MS", "100", 1);
    MockDateTime(At("2021/03/01 09:30:10"));
    LumApiOptions options;
    options.enabled = true;
    api_ = LumApi::Create(options, nullptr);
  }
  void TearDown() override {
    api_->Stop();
    ClearMockDateTime();
    ::unsetenv("LUMORA2_SIM_TICK_MS");
  }
  std::shared_ptr<LumApi> api_;
};

TEST_F(Live, KlineGetsANewRowExactlyAtTheBarBoundary) {
  auto chart = Answered(api_, Chart("SHFE.cu2105", kNanosPerMinute, 10));
  ASSERT_EQ(chart->result_code, 0) << chart->result_message;
  auto serial = api_->GetDataManager()->md->FindKlines("SHFE.cu2105")->Find(kNanosPerMinute);
  const int32_t first = serial->NewestId();
  EXPECT_EQ(serial->FindRow(first)->datetime, At("2021/03/01 09:30:00"));

  MockDateTime(At("2021/03/01 09:30:59") + 900'000'000);
  api_->RunOnce();
  EXPECT_EQ(serial->NewestId(), first);

  MockDateTime(At("2021/03/01 09:31:00"));
  api_->RunOnce();
  ASSERT_EQ(serial->NewestId(), first + 1);
  EXPECT_EQ(serial->FindRow(first + 1)->datetime, At("2021/03/01 09:31:00"));
  EXPECT_EQ(serial->change_number, api_->GetDataManager()->update_number);
}

TEST_F(Live, FrozenClockFreezesTheMarket) {
  SyncRequest(api_, Quotes({"SHFE.cu2105"}));
  auto node = api_->GetNodeDb()->FindNode<md::Instrument>("SHFE.cu2105");
  auto first = node->current.load();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(api_->RunOnce(), 0);
  EXPECT_EQ(api_->RunOnce(), 0);
  EXPECT_EQ(node->current.load(), first);
  // Live trades around the clock: a Sunday night has a market too.
  MockDateTime(At("2021/03/07 03:00:00"));
  EXPECT_GT(api_->RunOnce(), 0);
  EXPECT_GT(node->current.load()->datetime, first->datetime);
}

}  // namespace
}  // namespace corvlib::testing
