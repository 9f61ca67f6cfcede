#pragma once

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

}  // namespace lumora2
