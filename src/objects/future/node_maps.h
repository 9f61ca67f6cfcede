#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "corvlib/content_node.h"
#include "corvlib/records.h"
#include "objects/snapshot.h"

namespace lumora2 {

// The key-to-node maps of the order, trade and position views, which Python
// sees as Orders, Trades and Positions.
template <class T>
using NodeMap = std::map<std::string, corvlib::NodePtr<T>>;
using OrderMap = NodeMap<corvlib::future::Order>;
using TradeMap = NodeMap<corvlib::future::Trade>;
using PositionMap = NodeMap<corvlib::future::Position>;

// The trading unit of a map: that of its first entry's latest value; 0 for an
// empty map, an empty entry, a missing snapshot or the unit -1.
template <class T>
std::int32_t MapUnitId(const NodeMap<T>& map) {
  if (map.empty()) return 0;
  const auto record = LatestOf(map.begin()->second);
  if (!record || record->unit_id == -1) return 0;
  return record->unit_id;
}

// "{'key': <element text>, ...}" in key order; keys are copied unescaped.
template <class T, class Format>
std::string FormatNodeMap(const NodeMap<T>& map, Format format_element) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, node] : map) {
    if (!first) out += ", ";
    first = false;
    out += '\'';
    out += key;
    out += "': ";
    out += format_element(node);
  }
  out += '}';
  return out;
}

}  // namespace lumora2
