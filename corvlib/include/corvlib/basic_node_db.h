#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "corvlib/change_log.h"
#include "corvlib/error.h"
#include "corvlib/grouped_view.h"
#include "corvlib/node_view.h"

namespace corvlib {

// Thrown when a cached view id is asked for with another record type.
class BadViewType : public std::bad_variant_access {
 public:
  const char* what() const noexcept override { return "bad variant access"; }
};

// Position of T in a type list.
template <class T, class... Ts>
constexpr size_t TypeIndex() {
  constexpr bool same[] = {std::is_same_v<T, Ts>...};
  for (size_t i = 0; i < sizeof...(Ts); ++i) {
    if (same[i]) return i;
  }
  return sizeof...(Ts);
}

template <class T>
using ChangedSet = std::set<NodePtr<T>>;  // ordered by node address

// A view that can hold only the record filed under one key, with its place in
// the registration order of plain views.
template <class T>
struct KeyedView {
  uint64_t seq;
  std::weak_ptr<NodeDbViewImpl<T>> view;
};

// Keyed views by the key they select: a change of a record reaches only the
// views of its key, however many other records have one.
template <class T>
using KeyedViews = std::unordered_map<std::string, std::vector<KeyedView<T>>>;

// One replica of a node database: the nodes by type and key, what changed,
// and the views told of each change. Runs on one thread; no locks.
template <class... Ts>
class NodeDbImpl {
 public:
  using Record = ChangeRecord<Ts...>;
  using ViewHandle = std::variant<std::shared_ptr<NodeDbViewImpl<Ts>>...>;
  using WeakViewHandle = std::variant<std::weak_ptr<NodeDbViewImpl<Ts>>...>;
  struct PlainView {
    WeakViewHandle view;
    uint64_t seq;  // registration order, shared with keyed views
  };

  std::shared_ptr<Record> cursor;  // last change record applied
  std::tuple<NodeMap<Ts>...> maps;
  std::tuple<ChangedSet<Ts>...> changed_sets;
  // The key each changed node is filed under, for the keyed views.
  std::tuple<std::map<const ContentNode<Ts>*, std::string>...> changed_keys;
  std::map<uint32_t, ViewHandle> view_cache;
  std::list<PlainView> plain_views;
  std::tuple<KeyedViews<Ts>...> keyed_views;
  std::list<WeakViewHandle> grouped_views;
  uint64_t next_view_seq = 0;

  template <class T>
  NodeMap<T>& Map() {
    return std::get<NodeMap<T>>(maps);
  }
  template <class T>
  const NodeMap<T>& Map() const {
    return std::get<NodeMap<T>>(maps);
  }
  template <class T>
  ChangedSet<T>& Changed() {
    return std::get<ChangedSet<T>>(changed_sets);
  }
  template <class T>
  std::map<const ContentNode<T>*, std::string>& ChangedKeys() {
    return std::get<std::map<const ContentNode<T>*, std::string>>(changed_keys);
  }
  template <class T>
  KeyedViews<T>& Keyed() {
    return std::get<KeyedViews<T>>(keyed_views);
  }

  void AddPlainView(WeakViewHandle view) {
    plain_views.push_back({std::move(view), next_view_seq++});
  }

  // Files a keyed view under its key; dead keyed views are swept once as
  // many have been added as were alive at the last sweep.
  template <class T>
  void AddKeyedView(const std::string& key, std::weak_ptr<NodeDbViewImpl<T>> view) {
    auto& keyed = Keyed<T>();
    keyed[key].push_back({next_view_seq++, std::move(view)});
    auto& added = sweep_counts_[TypeIndex<T, Ts...>()];
    if (++added.first < std::max<size_t>(64, added.second)) return;
    size_t alive = 0;
    for (auto it = keyed.begin(); it != keyed.end();) {
      auto& views = it->second;
      views.erase(std::remove_if(views.begin(), views.end(),
                                 [](const KeyedView<T>& v) { return v.view.expired(); }),
                  views.end());
      alive += views.size();
      it = views.empty() ? keyed.erase(it) : std::next(it);
    }
    added = {0, alive};
  }

  template <class T>
  NodePtr<T> Find(const std::string& key) const {
    const auto& map = Map<T>();
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second;
  }

  // Applies one change record: files the value under the key, tells every
  // view of T, then marks the value as seen. An empty value removes the key.
  template <class T>
  NodePtr<T> Apply(std::shared_ptr<Record> r, const std::string& key, std::shared_ptr<T> v) {
    cursor = std::move(r);
    if (!v) {
      Remove<T>(key);
      return nullptr;
    }
    auto& map = Map<T>();
    auto it = map.find(key);
    if (it == map.end()) it = map.emplace(key, std::make_shared<ContentNode<T>>()).first;
    NodePtr<T> node = it->second;
    Changed<T>().insert(node);
    ChangedKeys<T>()[node.get()] = key;
    node->latest = v;
    NotifyViews(key, node);
    node->seen = std::move(v);
    return node;
  }

  // Takes a node out of the map and out of every view, which are told without
  // ever seeing an empty `latest`; the node keeps its last value for readers
  // that still hold it.
  template <class T>
  NodePtr<T> Remove(const std::string& key) {
    auto& map = Map<T>();
    auto it = map.find(key);
    if (it == map.end()) return nullptr;
    NodePtr<T> node = it->second;
    map.erase(it);
    Changed<T>().insert(node);
    ChangedKeys<T>()[node.get()] = key;
    WalkPlain<T>(&key, [&](NodeDbViewImpl<T>& v) { v.OnNodeRemoved(node); });
    for (auto& [id, handle] : view_cache) {
      if (auto* view = std::get_if<std::shared_ptr<NodeDbViewImpl<T>>>(&handle)) {
        (*view)->OnNodeRemoved(node);
      }
    }
    WalkWeak<T>(grouped_views, [&](NodeDbViewImpl<T>& v) { OnGroupNodeRemoved(v, node); });
    node->seen.reset();
    return node;
  }

  // Change handling of every view of T that can hold the node filed under
  // `key`, whose `latest` is set: plain views and the keyed views of `key` in
  // registration order, cached views by id, then grouped views. Dead entries
  // of any type are dropped on the way.
  template <class T>
  void NotifyViews(const std::string& key, const NodePtr<T>& node) {
    WalkPlain<T>(&key, [&](NodeDbViewImpl<T>& v) { v.OnNodeChanged(node); });
    for (auto& [id, handle] : view_cache) {
      if (auto* view = std::get_if<std::shared_ptr<NodeDbViewImpl<T>>>(&handle)) {
        (*view)->OnNodeChanged(node);
      }
    }
    WalkWeak<T>(grouped_views, [&](NodeDbViewImpl<T>& v) { OnGroupChanged(v, node); });
  }

  // fn(NodeDbViewImpl<T>&) for every live view of T: plain and keyed,
  // cached, grouped.
  template <class T, class Fn>
  void ForEachView(Fn&& fn) {
    WalkPlain<T>(nullptr, fn);
    for (auto& [id, handle] : view_cache) {
      if (auto* view = std::get_if<std::shared_ptr<NodeDbViewImpl<T>>>(&handle)) fn(**view);
    }
    WalkWeak<T>(grouped_views, fn);
  }

  // fn(std::type_identity<T>{}) for every record type, in type order: how the
  // library's update step reaches each type's map, changed set and views.
  template <class Fn>
  static void ForEachType(Fn&& fn) {
    (fn(std::type_identity<Ts>{}), ...);
  }

  // fn(ChangedSet<T>&) for every record type, in type order.
  template <class Fn>
  void ForEachChangedSet(Fn&& fn) {
    (fn(Changed<Ts>()), ...);
  }
  void ClearChanged() { ((Changed<Ts>().clear(), ChangedKeys<Ts>().clear()), ...); }

  // fn(view, keyed) for every live plain view of T and the keyed views of
  // `key` (of every key when null), in registration order.
  template <class T, class Fn>
  void WalkPlain(const std::string* key, Fn&& fn) {
    std::vector<KeyedView<T>> keyed = KeyedFor<T>(key);
    size_t next = 0;
    auto keyed_before = [&](uint64_t seq) {
      for (; next < keyed.size() && keyed[next].seq < seq; ++next) {
        if (auto view = keyed[next].view.lock()) fn(*view);
      }
    };
    for (auto it = plain_views.begin(); it != plain_views.end();) {
      auto alive = std::visit([](auto& weak) -> bool { return !weak.expired(); }, it->view);
      if (!alive) {
        it = plain_views.erase(it);
        continue;
      }
      if (auto* weak = std::get_if<std::weak_ptr<NodeDbViewImpl<T>>>(&it->view)) {
        keyed_before(it->seq);
        if (auto view = weak->lock()) fn(*view);  // held while it runs
      }
      ++it;
    }
    keyed_before(UINT64_MAX);
  }

  // The live keyed views of `key` (of every key when null), by registration.
  template <class T>
  std::vector<KeyedView<T>> KeyedFor(const std::string* key) {
    std::vector<KeyedView<T>> out;
    auto& keyed = Keyed<T>();
    auto take = [&out](const std::vector<KeyedView<T>>& views) {
      for (const auto& v : views) {
        if (!v.view.expired()) out.push_back(v);
      }
    };
    if (key) {
      auto it = keyed.find(*key);
      if (it != keyed.end()) take(it->second);
    } else {
      for (const auto& [k, views] : keyed) take(views);
      std::sort(out.begin(), out.end(),
                [](const KeyedView<T>& a, const KeyedView<T>& b) { return a.seq < b.seq; });
    }
    return out;
  }

 private:
  // Per type: keyed views added since the last sweep, and alive after it.
  std::pair<size_t, size_t> sweep_counts_[sizeof...(Ts)] = {};

  template <class T, class Fn>
  static void WalkWeak(std::list<WeakViewHandle>& list, Fn&& fn) {
    for (auto it = list.begin(); it != list.end();) {
      auto alive = std::visit([](auto& weak) -> bool { return !weak.expired(); }, *it);
      if (!alive) {
        it = list.erase(it);
        continue;
      }
      if (auto* weak = std::get_if<std::weak_ptr<NodeDbViewImpl<T>>>(&*it)) {
        if (auto view = weak->lock()) fn(*view);  // held while it runs
      }
      ++it;
    }
  }
};

// The handle of a node database over an ordered list of record types (the
// position in the list is the type index): the change log and the replicas,
// of which the first is the one of the script's thread.
template <class... Ts>
class BasicNodeDb {
 public:
  using Impl = NodeDbImpl<Ts...>;
  using Log = ChangeLog<Ts...>;

  template <class T>
  static constexpr size_t kTypeIndex = TypeIndex<T, Ts...>();

  BasicNodeDb() { replicas.push_back(std::make_shared<Impl>()); }
  BasicNodeDb(const BasicNodeDb&) = delete;
  BasicNodeDb& operator=(const BasicNodeDb&) = delete;

  Log log;
  std::vector<std::shared_ptr<Impl>> replicas;

  Impl& Replica() { return *replicas.front(); }
  const Impl& Replica() const { return *replicas.front(); }

  // The node filed under exactly this key, or an empty handle.
  template <class T>
  NodePtr<T> FindNode(const std::string& key) const {
    return Replica().template Find<T>(key);
  }

  // Files a record under its RecordKey and tells the views; returns its node.
  template <class T>
  NodePtr<T> PutNode(std::shared_ptr<T> value) {
    if (!value) throw corvlib::Error("PutNode: an empty record has no key");
    std::string key = RecordKey(*value);
    return PutNode<T>(std::move(key), std::move(value));
  }

  // The same under a given key; an empty value removes the key (RemoveNode).
  template <class T>
  NodePtr<T> PutNode(std::string key, std::shared_ptr<T> value) {
    auto record =
        log.Append(key, typename Log::Record::Value(value), static_cast<int32_t>(replicas.size()));
    std::shared_ptr<Impl> replica = replicas.front();
    NodePtr<T> node = replica->template Apply<T>(record, key, std::move(value));
    if (replicas.size() == 1) Log::ReleaseValue(*record);
    log.Trim();
    return node;
  }

  // Takes the node out of the database and its views; returns it (empty when
  // the key was not filed).
  template <class T>
  NodePtr<T> RemoveNode(const std::string& key) {
    auto node = FindNode<T>(key);
    if (node) PutNode<T>(key, std::shared_ptr<T>());
    return node;
  }

  template <class T>
  std::shared_ptr<NodeDbView<T>> CreateView(typename NodeDbViewImpl<T>::Filter filter,
                                            typename NodeDbViewImpl<T>::KeyFn key) {
    auto impl = MakeFilled<T>(std::move(filter), std::move(key));
    Replica().AddPlainView(std::weak_ptr<NodeDbViewImpl<T>>(impl));
    return std::make_shared<NodeDbView<T>>(std::move(impl));
  }

  // A plain view that can hold only the record filed under `db_key` (the
  // filter may narrow that further): filled from that key and told only of
  // its changes, so its cost does not grow with the other records.
  template <class T>
  std::shared_ptr<NodeDbView<T>> CreateKeyedView(const std::string& db_key,
                                                 typename NodeDbViewImpl<T>::Filter filter,
                                                 typename NodeDbViewImpl<T>::KeyFn key) {
    auto impl = std::make_shared<NodeDbViewImpl<T>>(std::move(filter), std::move(key));
    NodeMap<T> filed;
    if (auto node = FindNode<T>(db_key)) filed.emplace(db_key, std::move(node));
    impl->Fill(filed);
    Replica().template AddKeyedView<T>(db_key, impl);
    return std::make_shared<NodeDbView<T>>(std::move(impl));
  }

  // A view whose state is shared through the cache under `id`; a used id
  // keeps its first functions and is not filled again.
  template <class T>
  std::shared_ptr<NodeDbView<T>> GetOrCreateView(uint32_t id,
                                                 typename NodeDbViewImpl<T>::Filter filter,
                                                 typename NodeDbViewImpl<T>::KeyFn key) {
    auto& cache = Replica().view_cache;
    auto it = cache.find(id);
    if (it == cache.end()) {
      auto impl = MakeFilled<T>(std::move(filter), std::move(key));
      it = cache.emplace(id, typename Impl::ViewHandle(impl)).first;
    }
    auto* impl = std::get_if<std::shared_ptr<NodeDbViewImpl<T>>>(&it->second);
    if (!impl) throw BadViewType();
    return std::make_shared<NodeDbView<T>>(*impl);
  }

  // A grouped view: `key` gives the group key of a record (the library's).
  template <class T>
  std::shared_ptr<NodeDbView<T>> CreateGroupedView(typename NodeDbViewImpl<T>::Filter filter,
                                                   typename NodeDbViewImpl<T>::KeyFn key) {
    auto impl = std::make_shared<NodeDbViewImpl<T>>(std::move(filter), std::move(key));
    // Members already filed join their groups as if each had just been put.
    for (const auto& [db_key, node] : Replica().template Map<T>()) {
      auto seen = node->seen.exchange(nullptr);
      OnGroupChanged(*impl, node);
      node->seen = std::move(seen);
    }
    impl->changed.clear();
    Replica().grouped_views.emplace_back(std::weak_ptr<NodeDbViewImpl<T>>(impl));
    return std::make_shared<NodeDbView<T>>(std::move(impl));
  }

 private:
  template <class T>
  std::shared_ptr<NodeDbViewImpl<T>> MakeFilled(typename NodeDbViewImpl<T>::Filter filter,
                                                typename NodeDbViewImpl<T>::KeyFn key) {
    auto impl = std::make_shared<NodeDbViewImpl<T>>(std::move(filter), std::move(key));
    impl->Fill(Replica().template Map<T>());
    return impl;
  }
};

}  // namespace corvlib
