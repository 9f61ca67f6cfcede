#pragma once

#include <memory>

#include "corvlib/content_node.h"

namespace lumora2 {

// The snapshots a data object reads. Each returns a counted copy that keeps
// the record alive for the read; empty when the node or the snapshot is.

template <class T>
std::shared_ptr<T> LatestOf(const corvlib::NodePtr<T>& node) {
  return node ? node->latest.load() : nullptr;
}

template <class T>
std::shared_ptr<T> CurrentOf(const corvlib::NodePtr<T>& node) {
  return node ? node->current.load() : nullptr;
}

// What a twin `_get_<field>(previous)` reads: the step before the last when
// `previous`, else the last step. Never falls back to another snapshot.
template <class T>
std::shared_ptr<T> TwinOf(const corvlib::NodePtr<T>& node, bool previous) {
  if (!node) return nullptr;
  return previous ? node->previous.load() : node->current.load();
}

// A field of a snapshot, or `fallback` when the snapshot is empty.
template <class T, class Read, class Value>
auto FieldOr(const std::shared_ptr<T>& record, Read read, Value fallback) -> Value {
  return record ? static_cast<Value>(read(*record)) : fallback;
}

}  // namespace lumora2
