#pragma once

#include <memory>
#include <string>

#include "corvlib/node_view.h"
#include "corvlib/record_factories.h"

// Grouped change handling: a record whose group key (the view's `key`) differs
// from its own key contributes to a group node that the view makes and files
// only in its own `nodes`. Groups of futures positions hold the side-by-side
// sum of their members; groups of other types keep their first value, renewed
// (a fresh copy) at each change so that readers see the group as changed.
namespace corvlib {

template <class T>
struct GroupOps {
  static std::shared_ptr<T> Default() { return std::make_shared<T>(); }
  static void Accumulate(T&, const T&, int) {}
};

template <>
struct GroupOps<future::Position> {
  static std::shared_ptr<future::Position> Default() { return MakeFuturePosition(); }
  // Sums the four sides (nodes/position_sides.h, private to the library).
  static void Accumulate(future::Position& target, const future::Position& source, int sign);
};

// Takes a value's contribution out of its group; empty when there is none.
template <class T>
NodePtr<T> RemoveFromGroup(NodeDbViewImpl<T>& view, const std::shared_ptr<T>& value,
                           const std::string& group_key) {
  auto it = view.nodes.find(group_key);
  if (it == view.nodes.end()) return nullptr;
  const NodePtr<T>& group = it->second;
  auto copy = std::make_shared<T>(*group->latest.load());
  GroupOps<T>::Accumulate(*copy, *value, -1);
  group->latest = std::move(copy);
  return group;
}

// Adds a value's contribution to its group, making the group when needed.
template <class T>
NodePtr<T> AddToGroup(NodeDbViewImpl<T>& view, const std::shared_ptr<T>& value,
                      const std::string& group_key) {
  NodePtr<T> group;
  std::shared_ptr<T> copy;
  auto it = view.nodes.find(group_key);
  if (it != view.nodes.end()) {
    group = it->second;
    copy = std::make_shared<T>(*group->latest.load());
  } else {
    group = std::make_shared<ContentNode<T>>();
    view.nodes.emplace(group_key, group);
    copy = GroupOps<T>::Default();
  }
  GroupOps<T>::Accumulate(*copy, *value, +1);
  group->latest = std::move(copy);
  return group;
}

namespace detail {
// Files changed groups under their group key (the aggregate's own key may be
// "-" merged or a default record's), the old group first.
template <class T>
void ReportGroups(NodeDbViewImpl<T>& view, const NodePtr<T>& old_group, const std::string& old_key,
                  const NodePtr<T>& new_group, const std::string& new_key) {
  if (old_group && old_group != new_group) {
    old_group->seen = old_group->latest.load();
    view.changed[old_key] = old_group;
  }
  if (new_group) {
    new_group->seen = new_group->latest.load();
    view.changed[new_key] = new_group;
  }
}

// Takes the contribution of the node's last reported value out of its group.
template <class T>
NodePtr<T> TakeOutSeen(NodeDbViewImpl<T>& view, const ContentNode<T>& node, const std::string& own,
                       std::string& group_key) {
  auto seen = node.seen.load();
  if (!seen || !view.key || (view.filter && !view.filter(seen))) return nullptr;
  group_key = view.key(seen);
  if (group_key == own) return nullptr;
  return RemoveFromGroup(view, seen, group_key);
}
}  // namespace detail

// Grouped change handling of one node whose `latest` is set. Runs no callback.
template <class T>
void OnGroupChanged(NodeDbViewImpl<T>& view, const NodePtr<T>& node) {
  auto latest = node->latest.load();
  const std::string own = RecordKey(*latest);
  std::string old_key, new_key;
  NodePtr<T> old_group = detail::TakeOutSeen(view, *node, own, old_key);
  NodePtr<T> new_group;

  if (view.filter && !view.filter(latest)) {
    if (!view.key || view.key(latest) == own) {
      view.nodes.erase(own);
      auto current = node->current.load();
      if (current && view.filter(current)) view.changed[own] = node;
    }
  } else if (!view.key || (new_key = view.key(latest)) == own) {
    view.nodes[own] = node;
    view.changed[own] = node;
  } else {
    new_group = AddToGroup(view, latest, new_key);
  }
  detail::ReportGroups(view, old_group, old_key, new_group, new_key);
}

// A node leaves the database: out of its group, or out of `nodes` when it
// stood alone (reported when it passed at the last update step).
template <class T>
void OnGroupNodeRemoved(NodeDbViewImpl<T>& view, const NodePtr<T>& node) {
  auto latest = node->latest.load();
  auto seen = node->seen.load();
  auto value = latest ? latest : seen;
  if (!value) return;
  const std::string own = RecordKey(*value);
  std::string old_key;
  NodePtr<T> old_group = detail::TakeOutSeen(view, *node, own, old_key);
  auto it = view.nodes.find(own);
  if (it != view.nodes.end() && it->second == node) {
    view.nodes.erase(it);
    auto current = node->current.load();
    if (!view.filter || (current && view.filter(current))) view.changed[own] = node;
  }
  detail::ReportGroups(view, old_group, old_key, NodePtr<T>(), std::string());
}

}  // namespace corvlib
