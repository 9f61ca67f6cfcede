#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

#include "corvlib/content_node.h"
#include "corvlib/node_view.h"
#include "corvlib/records.h"
#include "objects/snapshot.h"

namespace lumora2 {

// The key-to-node maps of the order, trade and position views, which Python
// sees as Orders, Trades and Positions.
using OrderMap = corvlib::NodeMap<corvlib::future::Order>;
using TradeMap = corvlib::NodeMap<corvlib::future::Trade>;
using PositionMap = corvlib::NodeMap<corvlib::future::Position>;

}  // namespace lumora2

// Each map is a bound class shared with the view that owns it, never copied
// into a dict by pybind11's STL casters: every file that names a map sees
// this, because the alias and the declaration are one header.
PYBIND11_MAKE_OPAQUE(lumora2::OrderMap)
PYBIND11_MAKE_OPAQUE(lumora2::TradeMap)
PYBIND11_MAKE_OPAQUE(lumora2::PositionMap)

namespace lumora2 {

// The trading unit of a map: that of its first entry's latest value; 0 for an
// empty map, an empty entry, a missing snapshot or the unit -1.
template <class T>
std::int32_t MapUnitId(const corvlib::NodeMap<T>& map) {
  if (map.empty()) return 0;
  const auto record = LatestOf(map.begin()->second);
  if (!record || record->unit_id == -1) return 0;
  return record->unit_id;
}

// "{'key': <element text>, ...}" in key order; keys are copied unescaped.
template <class T, class Format>
std::string FormatNodeMap(const corvlib::NodeMap<T>& map, Format format_element) {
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
