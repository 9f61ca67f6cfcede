#pragma once

#include <type_traits>
#include <utility>

#include "corvlib/content_node.h"
#include "objects/data_defaults.h"
#include "objects/snapshot.h"

namespace lumora2 {

// A value of a data object that one read of its record gives: the property
// reads the latest snapshot, the twin `_get_<name>(previous)` the previous
// (true) or current (false) one; a missing node or snapshot gives the
// fallback, which is kMissingNumber for a float and the empty value for the
// rest unless the field names its own.
template <class Record, class Value>
struct RecordField {
  // `read` is a lambda without captures taking the record; what it returns is
  // converted to Value.
  template <class Read>
  constexpr explicit RecordField(Read read) : RecordField(read, Missing()) {}
  template <class Read>
  constexpr RecordField(Read, Value fallback_value)
      : read(&ReadAs<Read>), fallback(std::move(fallback_value)) {}

  Value Latest(const corvlib::NodePtr<Record>& node) const {
    return FieldOr(LatestOf(node), read, fallback);
  }
  Value Twin(const corvlib::NodePtr<Record>& node, bool previous) const {
    return FieldOr(TwinOf(node, previous), read, fallback);
  }

  Value (*read)(const Record&);
  Value fallback;

 private:
  static constexpr Value Missing() {
    if constexpr (std::is_floating_point_v<Value>) {
      return kMissingNumber;
    } else {
      return Value{};
    }
  }

  template <class Read>
  static Value ReadAs(const Record& record) {
    return static_cast<Value>(Read{}(record));
  }
};

}  // namespace lumora2
