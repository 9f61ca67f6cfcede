#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "corvlib/content_node.h"
#include "corvlib/record_keys.h"

namespace corvlib {

template <class T>
using NodeMap = std::map<std::string, NodePtr<T>>;

// A named function that runs with a changed node; switched off by the view
// that registered it, never erased while someone may still walk the map.
template <class T>
struct NamedCallback {
  bool active = true;
  std::function<void(NodePtr<T>)> fn;
};

template <class T>
using CallbackMap = std::map<std::string, NamedCallback<T>>;

// Shared state of a view: a filtered, re-keyed index over the nodes of one
// record type, kept up to date by every put of the database. A grouped view
// uses the same state with `key` giving the group key.
template <class T>
class NodeDbViewImpl : public std::enable_shared_from_this<NodeDbViewImpl<T>> {
 public:
  using Filter = std::function<bool(std::shared_ptr<T>)>;
  using KeyFn = std::function<std::string(std::shared_ptr<T>)>;

  NodeDbViewImpl(Filter f, KeyFn k) : filter(std::move(f)), key(std::move(k)) {}
  NodeDbViewImpl(const NodeDbViewImpl&) = delete;
  NodeDbViewImpl& operator=(const NodeDbViewImpl&) = delete;

  Filter filter;             // empty: every record belongs
  KeyFn key;                 // empty: the record's own key
  NodeMap<T> nodes;          // what Python sees as Orders / Trades / Positions
  NodeMap<T> changed;        // reported since last cleared (by the library)
  NodeMap<T> changing;       // changed in the current update step (the library fills it)
  CallbackMap<T> on_change;  // run at once by change handling
  CallbackMap<T> callbacks;  // run by the library's update step

  // Initial fill from the database's map; reports nothing.
  void Fill(const NodeMap<T>& db) {
    nodes.clear();
    changed.clear();
    on_change.clear();
    callbacks.clear();
    for (const auto& [db_key, node] : db) {
      auto v = node->latest.load();
      std::string view_key = key ? key(v) : db_key;
      if (filter && !filter(v)) continue;
      nodes[view_key] = node;
    }
  }

  // Plain change handling of one node whose `latest` is set.
  void OnNodeChanged(const NodePtr<T>& node) {
    auto latest = node->latest.load();
    std::string view_key = key ? key(latest) : RecordKey(*latest);
    bool member = !filter || filter(latest);
    if (member) {
      nodes[view_key] = node;
    } else {
      nodes.erase(view_key);
    }
    if (!member && !CurrentPassed(*node)) return;
    changed[view_key] = node;
    RunActive(on_change, node, /*erase_inactive=*/true);
  }

  // A node leaves the database: take it out as a put that fails the filter
  // would, reporting it when it was filed here or passed at the last step.
  void OnNodeRemoved(const NodePtr<T>& node) {
    std::string view_key;
    bool was_member = false;
    for (auto it = nodes.begin(); it != nodes.end();) {
      if (it->second == node) {
        view_key = it->first;
        was_member = true;
        it = nodes.erase(it);
      } else {
        ++it;
      }
    }
    if (!was_member) {
      auto current = node->current.load();
      auto latest = node->latest.load();
      if (!filter || !current || !latest || !filter(current)) return;
      view_key = key ? key(latest) : RecordKey(*latest);
    }
    changed[view_key] = node;
    RunActive(on_change, node, /*erase_inactive=*/true);
  }

  void AddCallback(const std::string& name, std::function<void(NodePtr<T>)> fn) {
    callbacks[name] = NamedCallback<T>{true, std::move(fn)};
  }
  void AddOnChange(const std::string& name, std::function<void(NodePtr<T>)> fn) {
    on_change[name] = NamedCallback<T>{true, std::move(fn)};
  }

  // For the library's update step: every active named callback with the node.
  void RunCallbacks(const NodePtr<T>& node) { RunActive(callbacks, node, false); }

  // `nodes` kept alive by a share of this view, for readers that may outlive
  // every owner (a Python map object kept after its API object is gone).
  std::shared_ptr<NodeMap<T>> SharedNodes() {
    return std::shared_ptr<NodeMap<T>>(this->shared_from_this(), &nodes);
  }

 private:
  bool CurrentPassed(const ContentNode<T>& node) const {
    if (!filter) return true;
    auto current = node.current.load();
    return current && filter(current);
  }

  // Walks by name so that a callback may add or switch off entries safely.
  static void RunActive(CallbackMap<T>& map, const NodePtr<T>& node, bool erase_inactive) {
    std::vector<std::string> names;
    names.reserve(map.size());
    for (const auto& entry : map) names.push_back(entry.first);
    for (const auto& name : names) {
      auto it = map.find(name);
      if (it == map.end()) continue;
      if (!it->second.active) {
        if (erase_inactive) map.erase(it);
        continue;
      }
      auto fn = it->second.fn;  // the entry may be replaced while it runs
      if (!fn) throw std::bad_function_call();
      fn(node);
    }
  }
};

// The owner of a view share; switches off, when destroyed, the entries that
// were registered through it.
template <class T>
class NodeDbView {
 public:
  explicit NodeDbView(std::shared_ptr<NodeDbViewImpl<T>> impl) : impl_(std::move(impl)) {}
  NodeDbView(const NodeDbView&) = delete;
  NodeDbView& operator=(const NodeDbView&) = delete;

  virtual ~NodeDbView() {
    for (const auto& name : on_change_names_) {
      auto it = impl_->on_change.find(name);
      if (it != impl_->on_change.end()) it->second.active = false;
    }
    for (const auto& name : callback_names_) {
      auto it = impl_->callbacks.find(name);
      if (it != impl_->callbacks.end()) it->second.active = false;
    }
  }

  const std::shared_ptr<NodeDbViewImpl<T>>& impl() const { return impl_; }
  NodeMap<T>& nodes() const { return impl_->nodes; }
  std::shared_ptr<NodeMap<T>> SharedNodes() const { return impl_->SharedNodes(); }

  // Named callback run by the library's update step; switched off with this view.
  void AddCallback(const std::string& name, std::function<void(NodePtr<T>)> fn) {
    impl_->AddCallback(name, std::move(fn));
    callback_names_.insert(name);
  }
  // Named function run at once by change handling; switched off with this view.
  void AddOnChange(const std::string& name, std::function<void(NodePtr<T>)> fn) {
    impl_->AddOnChange(name, std::move(fn));
    on_change_names_.insert(name);
  }

 private:
  std::shared_ptr<NodeDbViewImpl<T>> impl_;
  std::set<std::string> on_change_names_;
  std::set<std::string> callback_names_;
};

}  // namespace corvlib
