// The quotes of an API object show the per-lot rates its account pays: the
// account's own once set, else the instrument's.

#include <cmath>

#include "corvlib/future_commands.h"
#include "corvlib/records.h"
#include "engine_fixture.h"

namespace corvlib::testing {
namespace {

class AccountRates : public ::testing::Test {
 protected:
  void SetUp() override {
    api_ = MakeBacktestApi(At("2021/03/01 09:30:10"), At("2021/03/02 15:00:00"), {}, &service_);
    auto login = std::make_shared<future::ReqLogin>("sim");
    login->backend_kind = future::kBackendLocalSim;
    ASSERT_EQ(Answered(api_, login)->result_code, 0) << login->result_message;
  }
  std::shared_ptr<md::Instrument> Latest(const std::string& symbol) {
    auto node = api_->GetNodeDb()->FindNode<md::Instrument>(symbol);
    return node ? node->latest.load() : nullptr;
  }
  std::shared_ptr<md::Instrument> Load(const std::string& symbol) {
    EXPECT_EQ(Answered(api_, ObjectInfo({symbol}))->result_code, 0);
    return Latest(symbol);
  }
  template <class Command>
  void Set(const std::string& key, const std::string& instrument_id, double value) {
    auto command = std::make_shared<Command>();
    command->user_key = key;
    command->instrument_id = instrument_id;
    command->value = value;
    EXPECT_EQ(Answered(api_, command)->result_code, 0) << command->result_message;
  }

  std::shared_ptr<md::BackTestService> service_;
  std::shared_ptr<LumApi> api_;
};

TEST_F(AccountRates, QuotesShowTheRatesInForce) {
  const auto own = Load("SHFE.cu2105");
  ASSERT_TRUE(own);
  ASSERT_FALSE(std::isnan(own->margin));
  ASSERT_NE(own->margin, 26000);

  Set<future::SetMarginRate>("sim", "cu2105", 26000);
  EXPECT_EQ(Latest("SHFE.cu2105")->margin, 26000);
  EXPECT_EQ(Latest("SHFE.cu2105")->commission, own->commission) << "not set: the instrument's";
  Set<future::SetCommissionRate>("sim", "cu2105", 2.5);
  EXPECT_EQ(Latest("SHFE.cu2105")->margin, 26000) << "kept";
  EXPECT_EQ(Latest("SHFE.cu2105")->commission, 2.5);

  // Quote data refreshes the record step after step and keeps the rates.
  ASSERT_EQ(Answered(api_, Quotes({"SHFE.cu2105"}))->result_code, 0);
  for (int i = 0; i < 20; ++i) StepClock(*api_, *service_);
  const auto stepped = Latest("SHFE.cu2105");
  EXPECT_NE(stepped->datetime, 0);
  EXPECT_EQ(stepped->margin, 26000);
  EXPECT_EQ(stepped->commission, 2.5);

  // NaN: not set, the instrument's own again.
  Set<future::SetMarginRate>("sim", "cu2105", NAN);
  EXPECT_EQ(Latest("SHFE.cu2105")->margin, own->margin);
  EXPECT_EQ(Latest("SHFE.cu2105")->commission, 2.5);
}

TEST_F(AccountRates, AnInstrumentLoadedAfterTheRateShowsIt) {
  Set<future::SetMarginRate>("sim", "m2105", 1234);
  const auto loaded = Load("DCE.m2105");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->margin, 1234);
}

// Rates filed for a key that did not log in here are not this API object's.
TEST_F(AccountRates, AnotherKeysRatesLeaveTheQuotes) {
  const auto own = Load("SHFE.cu2105");
  ASSERT_TRUE(own);
  Set<future::SetMarginRate>("elsewhere", "cu2105", 26000);
  EXPECT_EQ(Latest("SHFE.cu2105")->margin, own->margin);
  EXPECT_EQ(Latest("SHFE.cu2105"), own) << "not put again";
}

}  // namespace
}  // namespace corvlib::testing
