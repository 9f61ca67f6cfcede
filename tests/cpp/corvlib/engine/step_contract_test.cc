// What one update step does to nodes and views: snapshot rotation, the
// `changing` map and the named callbacks.

#include <map>

#include "corvlib/records.h"
#include "engine_fixture.h"

namespace corvlib::testing {
namespace {

std::shared_ptr<future::Notice> Notice(const std::string& id, const std::string& content) {
  auto notice = std::make_shared<future::Notice>();
  notice->user_id = "u";
  notice->notice_id = id;
  notice->content = content;
  return notice;
}

class StepContract : public ::testing::Test {
 protected:
  void SetUp() override {
    api_ = MakeBacktestApi(At("2021/03/01 09:30:10"), At("2021/03/01 15:00:00"));
    db_ = api_->GetNodeDb();
    // Plain view holding notices whose content is not "hidden", and the cached view id 0.
    view_ = db_->CreateView<future::Notice>(
        [](std::shared_ptr<future::Notice> n) { return n->content != "hidden"; }, {});
    view_->AddCallback("count", [this](NodePtr<future::Notice> n) {
      ++plain_calls_[n->latest.load()->notice_id];
    });
    cached_ = db_->GetOrCreateView<future::Notice>(0, {}, {});
    cached_->AddCallback("count", [this](NodePtr<future::Notice>) { ++cached_calls_; });
    api_->RunOnce();
    plain_calls_.clear();
    cached_calls_ = 0;
  }

  std::shared_ptr<LumApi> api_;
  std::shared_ptr<NodeDb> db_;
  std::shared_ptr<NodeDbView<future::Notice>> view_;
  std::shared_ptr<NodeDbView<future::Notice>> cached_;
  std::map<std::string, int> plain_calls_;
  int cached_calls_ = 0;
};

TEST_F(StepContract, RotatesSnapshotsFillsChangingAndRunsCallbacksOnce) {
  struct Step {
    const char* what;
    const char* put;       // content put before the step, or nullptr
    const char* current;   // expected content of `current` after the step
    const char* previous;  // expected content of `previous`, "" = empty
    bool in_changing;      // the plain view reports the node
    int plain_calls;       // named callback runs of the plain view in the step
  };
  const Step steps[] = {
      {"put between steps", "a", "a", "", true, 1},
      {"idle step", nullptr, "a", "a", false, 0},
      {"second idle step", nullptr, "a", "a", false, 0},
      {"changed value", "b", "b", "a", true, 1},
      {"two puts in one step count once", "c", "c", "b", true, 1},
      {"idle after change", nullptr, "c", "c", false, 0},
      {"leaves the view: reported once", "hidden", "hidden", "c", true, 1},
      {"stays out: not reported", "hidden", "hidden", "hidden", false, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    plain_calls_.clear();
    cached_calls_ = 0;
    if (step.put) {
      if (std::string(step.what).find("two puts") != std::string::npos) {
        db_->PutNode(Notice("1", "intermediate"));
      }
      db_->PutNode(Notice("1", step.put));
      // Puts between steps only touch `latest`.
      EXPECT_EQ(db_->FindNode<future::Notice>("u|1")->latest.load()->content, step.put);
    }
    api_->RunOnce();
    auto node = db_->FindNode<future::Notice>("u|1");
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->current.load(), nullptr);
    EXPECT_EQ(node->current.load()->content, step.current);
    auto previous = node->previous.load();
    EXPECT_EQ(previous ? previous->content : "", step.previous);
    EXPECT_EQ(view_->impl()->changing.count("u|1"), step.in_changing ? 1u : 0u);
    EXPECT_EQ(plain_calls_["1"], step.plain_calls);
    // The cached view has no filter: every put counts.
    EXPECT_EQ(cached_calls_, step.put ? 1 : 0);
    EXPECT_EQ(cached_->impl()->changing.size(), step.put ? 1u : 0u);
  }
}

TEST_F(StepContract, ChangingHoldsOnlyThisStepsNodes) {
  db_->PutNode(Notice("1", "a"));
  api_->RunOnce();
  db_->PutNode(Notice("2", "b"));
  api_->RunOnce();
  EXPECT_EQ(view_->impl()->changing.size(), 1u);
  EXPECT_EQ(view_->impl()->changing.count("u|2"), 1u);
}

TEST_F(StepContract, DestroyedViewRunsNoCallbackAndNewPutsWaitForTheNextStep) {
  int late = 0;
  view_->AddCallback("put-more", [&](NodePtr<future::Notice> n) {
    // A put from inside a callback is rotated by the next step.
    if (n->latest.load()->notice_id == "1") db_->PutNode(Notice("2", "late"));
    ++late;
  });
  db_->PutNode(Notice("1", "a"));
  api_->RunOnce();
  EXPECT_EQ(late, 1);
  auto second = db_->FindNode<future::Notice>("u|2");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->current.load(), nullptr);
  plain_calls_.clear();
  view_.reset();
  api_->RunOnce();
  EXPECT_NE(second->current.load(), nullptr);
  EXPECT_EQ(late, 1);
  EXPECT_TRUE(plain_calls_.empty());
}

TEST_F(StepContract, UpdateNumberCountsSteps) {
  auto data = api_->GetDataManager();
  const int64_t before = data->update_number;
  api_->RunOnce();
  api_->RunOnce();
  EXPECT_EQ(data->update_number, before + 2);
}

TEST_F(StepContract, MarketDataSessionIsReadyAfterTheFirstStep) {
  auto node = db_->FindNode<md::Session>(md::kSessionKey);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->current.load(), nullptr);
  EXPECT_EQ(node->current.load()->status, 1);
}

}  // namespace
}  // namespace corvlib::testing
