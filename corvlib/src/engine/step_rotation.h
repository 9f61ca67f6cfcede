#pragma once

// The snapshot side of an update step for one node database: `current`
// becomes the value as of this step and `previous` the value as of the step
// before; plain and cached views learn which of their nodes changed.

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "corvlib/node_db.h"

namespace corvlib::engine {

class StepRotation {
 public:
  virtual ~StepRotation() = default;
  // Identity of the database, to avoid registering one twice.
  virtual const void* db() const = 0;
  // Start of a step: `changing` of every live view is emptied.
  virtual void BeginStep() = 0;
  // End of a step: every node put since the last call gets previous <-
  // current and current <- latest; a node rotated by the step before and not
  // put since gets previous <- current. Every live plain or cached view
  // files in `changing` the rotated nodes that belong to it now or belonged
  // at the last step. Returns the view callbacks to run, one per view and
  // changed node, in view order.
  virtual std::vector<std::function<void()>> EndStep() = 0;
};

template <class Db>
class StepRotationT;

template <class... Ts>
class StepRotationT<BasicNodeDb<Ts...>> final : public StepRotation {
 public:
  using Db = BasicNodeDb<Ts...>;
  using Impl = NodeDbImpl<Ts...>;

  explicit StepRotationT(std::shared_ptr<Db> db) : db_(std::move(db)) {}

  const void* db() const override { return db_.get(); }

  void BeginStep() override {
    // Only the views the last step filed hold anything.
    std::apply(
        [](auto&... filed) {
          auto clear = [](auto& views) {
            for (auto& weak : views) {
              if (auto view = weak.lock()) view->changing.clear();
            }
            views.clear();
          };
          (clear(filed), ...);
        },
        filed_);
  }

  std::vector<std::function<void()>> EndStep() override {
    std::vector<std::function<void()>> callbacks;
    Impl& impl = db_->Replica();
    // Most types neither changed in this step nor rotated in the last one.
    auto rotate = [&](auto tag) {
      using T = typename decltype(tag)::type;
      const bool rotated_last = !std::get<std::vector<NodePtr<T>>>(rotated_).empty();
      if (rotated_last || !impl.template Changed<T>().empty()) {
        Rotate<T>(callbacks);
      } else if (auto& keys = impl.template ChangedKeys<T>(); !keys.empty()) {
        keys.clear();
      }
    };
    (rotate(std::type_identity<Ts>{}), ...);
    return callbacks;
  }

 private:
  template <class T>
  using Filed = std::vector<std::weak_ptr<NodeDbViewImpl<T>>>;

  // Keyed views of the rotated keys, one entry per view with its nodes.
  template <class T>
  struct KeyedEntry {
    uint64_t seq;
    std::shared_ptr<NodeDbViewImpl<T>> view;
    std::vector<NodePtr<T>> nodes;
  };

  template <class T>
  void Rotate(std::vector<std::function<void()>>& callbacks) {
    Impl& impl = db_->Replica();
    auto& changed = impl.template Changed<T>();
    auto& last = std::get<std::vector<NodePtr<T>>>(rotated_);
    // Unchanged since the step before: previous catches up with current.
    for (const auto& node : last) {
      if (!changed.count(node)) node->previous = node->current.load();
    }
    last.assign(changed.begin(), changed.end());
    changed.clear();
    const std::vector<NodePtr<T>>& rotated = last;
    for (const auto& node : rotated) {
      node->previous = node->current.load();
      node->current = node->latest.load();
    }
    auto& keys = impl.template ChangedKeys<T>();
    if (rotated.empty()) {
      keys.clear();
      return;
    }
    auto& filed = std::get<Filed<T>>(filed_);
    auto file = [&](NodeDbViewImpl<T>& view, const std::shared_ptr<NodeDbViewImpl<T>>& owner,
                    const std::vector<NodePtr<T>>& nodes) {
      for (const auto& node : nodes) {
        auto latest = node->latest.load();
        if (!latest) continue;
        bool belongs = !view.filter || view.filter(latest);
        if (!belongs) {
          auto previous = node->previous.load();
          belongs = previous && view.filter(previous);
        }
        if (!belongs) continue;
        std::string key = view.key ? view.key(latest) : RecordKey(*latest);
        view.changing[key] = node;
      }
      if (view.changing.empty()) return;
      filed.push_back(owner);
      if (view.callbacks.empty()) return;
      for (const auto& [key, node] : view.changing) {
        callbacks.push_back([owner, node = node] { owner->RunCallbacks(node); });
      }
    };
    std::vector<KeyedEntry<T>> keyed;
    auto& keyed_views = impl.template Keyed<T>();
    if (!keyed_views.empty()) {
      for (const auto& node : rotated) {
        auto key = keys.find(node.get());
        if (key == keys.end()) continue;
        auto views = keyed_views.find(key->second);
        if (views == keyed_views.end()) continue;
        for (const auto& entry : views->second) {
          auto view = entry.view.lock();
          if (!view) continue;
          auto slot = std::find_if(keyed.begin(), keyed.end(),
                                   [&](const KeyedEntry<T>& e) { return e.seq == entry.seq; });
          if (slot == keyed.end()) {
            keyed.push_back({entry.seq, std::move(view), {}});
            slot = std::prev(keyed.end());
          }
          slot->nodes.push_back(node);
        }
      }
      std::sort(keyed.begin(), keyed.end(),
                [](const KeyedEntry<T>& a, const KeyedEntry<T>& b) { return a.seq < b.seq; });
    }
    keys.clear();
    auto next_keyed = keyed.begin();
    auto keyed_before = [&](uint64_t seq) {
      for (; next_keyed != keyed.end() && next_keyed->seq < seq; ++next_keyed) {
        file(*next_keyed->view, next_keyed->view, next_keyed->nodes);
      }
    };
    for (auto& plain : impl.plain_views) {
      if (auto* weak = std::get_if<std::weak_ptr<NodeDbViewImpl<T>>>(&plain.view)) {
        keyed_before(plain.seq);
        if (auto view = weak->lock()) file(*view, view, rotated);
      }
    }
    keyed_before(UINT64_MAX);
    for (auto& [id, handle] : impl.view_cache) {
      if (auto* view = std::get_if<std::shared_ptr<NodeDbViewImpl<T>>>(&handle)) {
        file(**view, *view, rotated);
      }
    }
  }

  std::shared_ptr<Db> db_;
  // Nodes rotated by the last step, per record type.
  std::tuple<std::vector<NodePtr<Ts>>...> rotated_;
  // Views whose `changing` the last step filled, per record type.
  std::tuple<Filed<Ts>...> filed_;
};

template <class Db>
std::unique_ptr<StepRotation> MakeStepRotation(std::shared_ptr<Db> db) {
  return std::make_unique<StepRotationT<Db>>(std::move(db));
}

}  // namespace corvlib::engine
