#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "corvlib/content_node.h"
#include "corvlib/node_view.h"

namespace lumora2 {

// The node filed under `key` in a view's map; std::out_of_range with the text
// std::map::at raises on other platforms (scripts may match on it) when the
// map holds none there.
template <class T>
corvlib::NodePtr<T> NodeUnderKey(const corvlib::NodeMap<T>& nodes, const std::string& key) {
  const auto it = nodes.find(key);
  if (it == nodes.end()) throw std::out_of_range("invalid map<K, T> key");
  return it->second;
}

// A default record's node. While the API object is open it is filed in the
// database, so the library may later fill it; once closed the database is
// read-only and the node stands alone, as a finished step would show it.
template <class T, class Db>
corvlib::NodePtr<T> FileDefaultRecord(Db& db, std::shared_ptr<T> record, bool closed) {
  if (!closed) return db.PutNode(std::move(record));
  auto node = std::make_shared<corvlib::ContentNode<T>>();
  node->latest = record;
  node->seen = record;
  node->current = std::move(record);
  return node;
}

}  // namespace lumora2
