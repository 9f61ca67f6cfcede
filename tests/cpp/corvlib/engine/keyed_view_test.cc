// A keyed view behaves as the plain view with the same filter that also asks
// for the key, through puts, removals and update steps; it is told only of
// its key, in registration order among the plain views.

#include <map>
#include <string>
#include <vector>

#include "corvlib/records.h"
#include "engine_fixture.h"

namespace corvlib::testing {
namespace {

// The record key is "user|id", matching the keys the views compare against below.
std::shared_ptr<future::Order> Order(const std::string& user, const std::string& id, int status) {
  auto order = MakeFutureOrder();
  order->user_id = user;
  order->order_id = id;
  order->status = status;
  return order;
}

bool Alive(const std::shared_ptr<future::Order>& o) { return o->status == future::kAlive; }

// What a view showed: its keys, what it reported and what the step filed.
struct Seen {
  // The keys of the view's nodes, changed and changing maps.
  std::vector<std::string> nodes, changed, changing;
  bool operator==(const Seen&) const = default;
};

template <class Map>
std::vector<std::string> Keys(const Map& map) {
  std::vector<std::string> keys;
  for (const auto& entry : map) keys.push_back(entry.first);
  return keys;
}

// Clears changed after reading it, so each call reports only what changed since the last one. Both
// views must be looked at equally often to stay comparable.
Seen Look(NodeDbView<future::Order>& view) {
  auto& impl = *view.impl();
  Seen seen{Keys(impl.nodes), Keys(impl.changed), Keys(impl.changing)};
  impl.changed.clear();
  return seen;
}

// A plain view filtered on the key "u|1" and the alive status is compared with a keyed view on
// "u|1", before and after each step.
TEST(KeyedView, ActsAsThePlainViewOfItsKey) {
  auto api = MakeBacktestApi(At("2021/03/01 09:30:10"), At("2021/03/01 15:00:00"));
  auto db = api->GetNodeDb();
  db->PutNode(Order("u", "1", future::kAlive));
  db->PutNode(Order("u", "2", future::kAlive));
  auto plain = db->CreateView<future::Order>(
      [](const std::shared_ptr<future::Order>& o) { return RecordKey(*o) == "u|1" && Alive(o); },
      nullptr);
  auto keyed = db->CreateKeyedView<future::Order>("u|1", Alive, nullptr);
  std::vector<std::string> calls;
  // The plain view registers first, so each pair of calls must come plain then keyed.
  for (auto* view : {&plain, &keyed}) {
    const std::string who = view == &plain ? "plain" : "keyed";
    (*view)->AddOnChange(
        "c", [&calls, who](NodePtr<future::Order>) { calls.push_back(who + ":change"); });
    (*view)->AddCallback("c",
                         [&calls, who](NodePtr<future::Order>) { calls.push_back(who + ":step"); });
  }

  // Rows: what is done before a step (put a status, remove, or nothing).
  struct Row {
    const char* what;
    const char* id;
    int status;  // -1: remove the key
  };
  const Row rows[] = {
      {"other key changes", "2", future::kFinished},
      {"nothing", nullptr, 0},
      {"own key stays in", "1", future::kAlive},
      {"own key leaves the filter", "1", future::kFinished},
      {"stays out", "1", future::kFinished},
      {"comes back", "1", future::kAlive},
      {"removed", "1", -1},
      {"filed again", "1", future::kAlive},
  };
  EXPECT_EQ(Look(*plain), Look(*keyed));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    calls.clear();
    if (row.id && row.status < 0) db->RemoveNode<future::Order>(std::string("u|") + row.id);
    if (row.id && row.status >= 0) db->PutNode(Order("u", row.id, row.status));
    // The views are compared both before the step and after it.
    EXPECT_EQ(Look(*plain), Look(*keyed));
    api->RunOnce();
    EXPECT_EQ(Look(*plain), Look(*keyed));
    // Each plain call is followed by the same call of the keyed view.
    ASSERT_EQ(calls.size() % 2, 0u);
    for (size_t i = 0; i < calls.size(); i += 2) {
      // substr(5) strips "plain", which leaves ":change" or ":step".
      EXPECT_EQ("keyed" + calls[i].substr(5), calls[i + 1]);
    }
  }
}

// Putting u|1 must tell first, keyed and last; putting u|2 must tell only first and last. The
// keyed filter runs once, for the u|1 put only; u|9's filter never runs.
TEST(KeyedView, IsToldOnlyOfItsKeyInRegistrationOrder) {
  NodeDb db;
  db.PutNode(Order("u", "1", future::kAlive));
  std::vector<std::string> told;
  int filtered = 0;
  auto counting = [&filtered](const std::shared_ptr<future::Order>&) {
    ++filtered;
    return true;
  };
  auto first = db.CreateView<future::Order>(nullptr, nullptr);
  auto keyed = db.CreateKeyedView<future::Order>("u|1", counting, nullptr);
  auto other = db.CreateKeyedView<future::Order>("u|9", counting, nullptr);
  auto last = db.CreateView<future::Order>(nullptr, nullptr);
  // The keyed view is filled when it is created, from the u|1 that already exists.
  EXPECT_EQ(keyed->nodes().size(), 1u);  // filled from the key alone
  EXPECT_TRUE(other->nodes().empty());
  for (auto* view : {&first, &keyed, &other, &last}) {
    const std::string name = view == &first   ? "first"
                             : view == &keyed ? "keyed"
                             : view == &other ? "other"
                                              : "last";
    (*view)->AddOnChange("t", [&told, name](NodePtr<future::Order>) { told.push_back(name); });
  }
  filtered = 0;
  db.PutNode(Order("u", "1", future::kFinished));
  db.PutNode(Order("u", "2", future::kAlive));
  EXPECT_EQ(told, (std::vector<std::string>{"first", "keyed", "last", "first", "last"}));
  EXPECT_EQ(filtered, 1);
}

// Each of the 1000 views is dropped as soon as it is made. The registry must keep fewer than 200
// of them, so dead ones are swept as new ones arrive, while the view still held for u|0 survives
// and receives its later put.
TEST(KeyedView, DeadKeyedViewsAreSweptAsNewOnesCome) {
  NodeDb db;
  auto kept = db.CreateKeyedView<future::Order>("u|0", nullptr, nullptr);
  for (int i = 1; i <= 1000; ++i) {
    db.CreateKeyedView<future::Order>("u|" + std::to_string(i), nullptr, nullptr);
  }
  EXPECT_LT(db.Replica().Keyed<future::Order>().size(), 200u);
  EXPECT_EQ(db.Replica().Keyed<future::Order>().count("u|0"), 1u);
  db.PutNode(Order("u", "0", future::kAlive));
  EXPECT_EQ(kept->nodes().size(), 1u);
}

}  // namespace
}  // namespace corvlib::testing
