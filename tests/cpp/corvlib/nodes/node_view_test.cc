/*
 * Tests plain views over futures orders. A view keeps the database nodes that pass its filter
 * under its own key and records each reported change in changed. on_change entries run on reported
 * changes, while callbacks entries run only through RunCallbacks. Entries carry an active flag
 * that is cleared when the registering view goes away, and inactive on_change entries are later
 * erased.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvlib/node_db.h"
#include "node_test_util.h"

namespace corvlib {
namespace {

using testing::Order;

// Passes only orders still alive.
bool Alive(std::shared_ptr<future::Order> o) { return o->status == future::kAlive; }

TEST(NodeView, WithoutFilterOrKeyHoldsEveryNodeAndReportsEveryChange) {
  NodeDb db;
  db.PutNode(Order("acc", "1"));
  auto view = db.CreateView<future::Order>(nullptr, nullptr);
  EXPECT_EQ(view->nodes().size(), 1u);
  db.PutNode(Order("acc", "2"));
  db.PutNode(Order("acc", "2", future::kFinished));
  EXPECT_EQ(view->nodes().size(), 2u);
  // Made after the first put, the view is filled with acc|1 without reporting it. Two puts of
  // acc|2 leave one changed entry.
  EXPECT_EQ(view->impl()->changed.size(), 1u);
  EXPECT_EQ(view->nodes().count("acc|2"), 1u);
}

TEST(NodeView, FillUsesFilterAndKeyAndReportsNothing) {
  NodeDb db;
  db.PutNode(Order("acc", "1"));
  db.PutNode(Order("acc", "2", future::kFinished));
  db.PutNode(Order("acc", "3"));
  auto view = db.CreateView<future::Order>(
      Alive, [](std::shared_ptr<future::Order> o) { return "#" + o->order_id; });
  EXPECT_EQ(view->nodes().size(), 2u);
  EXPECT_EQ(view->nodes().count("#1"), 1u);
  EXPECT_EQ(view->nodes().count("#3"), 1u);
  EXPECT_TRUE(view->impl()->changed.empty());

  // Fill empties the callback maps but keeps `changing` (the library's).
  auto impl = view->impl();
  int runs = 0;
  impl->AddOnChange("n", [&](NodePtr<future::Order>) { ++runs; });
  impl->changing["x"] = nullptr;
  impl->Fill(db.Replica().Map<future::Order>());
  EXPECT_TRUE(impl->on_change.empty());
  EXPECT_EQ(impl->changing.size(), 1u);
  EXPECT_EQ(runs, 0);
}

// Filter: alive orders. Rows: status now, status at the last update step
// (-1: no current value), whether the node is kept and whether it is reported.
struct LeaveCase {
  int now;
  int at_last_step;
  bool kept;
  bool reported;
};

TEST(NodeView, ARecordLeavingTheFilterIsReportedOnceWhenItPassedAtTheLastStep) {
  // Kept records report their change. A record leaving the filter is dropped either way, but is
  // reported only when its current value, from the last update step, was alive.
  const LeaveCase cases[] = {
      {future::kAlive, -1, true, true},
      {future::kFinished, future::kAlive, false, true},
      {future::kFinished, future::kFinished, false, false},
      {future::kFinished, -1, false, false},
  };
  for (const auto& c : cases) {
    NodeDb db;
    auto view = db.CreateView<future::Order>(Alive, nullptr);
    int calls = 0;
    view->AddOnChange("count", [&](NodePtr<future::Order>) { ++calls; });
    auto node = db.PutNode(Order("acc", "1"));
    // Sets current as the update step would after rotating.
    if (c.at_last_step >= 0) node->current = Order("acc", "1", c.at_last_step);
    view->impl()->changed.clear();
    calls = 0;
    db.PutNode(Order("acc", "1", c.now));
    SCOPED_TRACE(::testing::Message() << "now " << c.now << " last step " << c.at_last_step);
    EXPECT_EQ(view->nodes().count("acc|1"), c.kept ? 1u : 0u);
    EXPECT_EQ(view->impl()->changed.count("acc|1"), c.reported ? 1u : 0u);
    EXPECT_EQ(calls, c.reported ? 1 : 0);
  }
}

TEST(NodeView, ReRegisteringReplacesAndDestroyingTheViewSwitchesOff) {
  NodeDb db;
  std::vector<std::string> calls;
  auto view = db.CreateView<future::Order>(nullptr, nullptr);
  auto impl = view->impl();
  view->AddOnChange("n", [&](NodePtr<future::Order>) { calls.push_back("old"); });
  // Registering under an existing name replaces the entry, so only "new" runs. The callbacks entry
  // is not run by the put.
  view->AddOnChange("n", [&](NodePtr<future::Order>) { calls.push_back("new"); });
  view->AddCallback("cb", [&](NodePtr<future::Order>) { calls.push_back("cb"); });
  db.PutNode(Order("acc", "1"));
  EXPECT_EQ(calls, std::vector<std::string>{"new"});

  auto node = db.FindNode<future::Order>("acc|1");
  impl->RunCallbacks(node);
  EXPECT_EQ(calls.back(), "cb");

  // A second owner keeps the impl alive after the registering view is gone.
  db.Replica().view_cache.emplace(9, impl);
  view.reset();
  // Resetting the view clears active on each entry it registered instead of erasing them.
  EXPECT_FALSE(impl->callbacks.at("cb").active);
  EXPECT_FALSE(impl->on_change.at("n").active);
  calls.clear();
  impl->RunCallbacks(node);
  // The reported change erases the inactive on_change entry without calling it. RunCallbacks skips
  // the inactive cb.
  db.PutNode(Order("acc", "1", future::kFinished));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(impl->on_change.count("n"), 0u);   // erased by the reported change
  EXPECT_EQ(impl->callbacks.count("cb"), 1u);  // never erased

  // Adding under the same name replaces the inactive entry with an active one.
  impl->AddCallback("cb", [&](NodePtr<future::Order>) { calls.push_back("again"); });
  impl->RunCallbacks(node);
  EXPECT_EQ(calls, std::vector<std::string>{"again"});
}

TEST(NodeView, TwoViewsOnACachedImplSwitchOffOnlyTheirOwnNames) {
  NodeDb db;
  auto a = db.GetOrCreateView<future::Order>(0, nullptr, nullptr);
  auto b = db.GetOrCreateView<future::Order>(0, nullptr, nullptr);
  std::vector<std::string> calls;
  a->AddCallback("a", [&](NodePtr<future::Order>) { calls.push_back("a"); });
  b->AddCallback("b", [&](NodePtr<future::Order>) { calls.push_back("b"); });
  auto impl = a->impl();
  // Resetting a clears only the entries a registered, so b's stays active on the shared impl.
  a.reset();
  auto node = db.PutNode(Order("acc", "1"));
  impl->RunCallbacks(node);
  EXPECT_EQ(calls, std::vector<std::string>{"b"});
}

TEST(NodeView, CallbacksMayAddAndSwitchOffEntriesWhileChangeHandlingRuns) {
  NodeDb db;
  auto view = db.CreateView<future::Order>(nullptr, nullptr);
  auto impl = view->impl();
  std::vector<std::string> calls;
  // The first run switches off b, adds c and replaces a. The walk uses the names taken before it
  // began, so only a runs and b is skipped, then erased. The next put runs the new a and c.
  impl->AddOnChange("a", [&](NodePtr<future::Order>) {
    calls.push_back("a");
    impl->on_change.at("b").active = false;
    impl->AddOnChange("c", [&](NodePtr<future::Order>) { calls.push_back("c"); });
    impl->AddOnChange("a", [&](NodePtr<future::Order>) { calls.push_back("a2"); });
  });
  impl->AddOnChange("b", [&](NodePtr<future::Order>) { calls.push_back("b"); });
  db.PutNode(Order("acc", "1"));
  EXPECT_EQ(calls, std::vector<std::string>{"a"});  // names taken before the walk
  EXPECT_EQ(impl->on_change.count("b"), 0u);
  db.PutNode(Order("acc", "1"));
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "a2", "c"}));
}

TEST(NodeView, ActiveEntryWithoutFunctionThrows) {
  NodeDb db;
  auto view = db.CreateView<future::Order>(nullptr, nullptr);
  // A null function registered as active throws std::bad_function_call out of PutNode when the
  // change is reported.
  view->AddOnChange("empty", nullptr);
  EXPECT_THROW(db.PutNode(Order("acc", "1")), std::bad_function_call);
}

TEST(NodeView, SharedNodesOutliveTheViewAndTheDatabase) {
  std::shared_ptr<NodeMap<future::Order>> map;
  {
    NodeDb db;
    db.PutNode(Order("acc", "1"));
    auto view = db.CreateView<future::Order>(nullptr, nullptr);
    // The caller shares ownership of the view's map, which keeps its nodes after the view and
    // database are gone.
    map = view->SharedNodes();
  }
  ASSERT_EQ(map->size(), 1u);
  EXPECT_EQ(map->begin()->second->latest.load()->order_id, "1");
}

TEST(NodeView, SameViewKeyKeepsTheLastHandledRecord) {
  NodeDb db;
  auto by_account = db.CreateView<future::Order>(
      Alive, [](std::shared_ptr<future::Order> o) { return o->user_id; });
  auto n1 = db.PutNode(Order("acc", "1"));
  auto n2 = db.PutNode(Order("acc", "2"));
  // Both orders share view key acc, so the later put takes the slot.
  EXPECT_EQ(by_account->nodes().at("acc"), n2);
  // The entry is erased by view key, even though it now holds n2 while order 1 is the one leaving.
  db.PutNode(Order("acc", "1", future::kFinished));
  EXPECT_EQ(by_account->nodes().count("acc"), 0u);  // whichever record it held
}

}  // namespace
}  // namespace corvlib
