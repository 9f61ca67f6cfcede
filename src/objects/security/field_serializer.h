#pragma once

#include <cstdint>
#include <string>

#include "base/struct_codec.h"
#include "corvlib/content_node.h"
#include "corvlib/security_records.h"
#include "objects/snapshot.h"

namespace lumora2 {

// Writes the compact JSON text of the stock records (the `__repr__` of the
// four stock classes): the fields of each record's table, in its order.
// An enumeration value outside its two-value table is written "UNKNOWN", so
// the text is always whole.
class FieldSerializer : public struct_codec::Serializer<FieldSerializer> {
 public:
  // What Serializer::Write runs for each record type: the text fields of
  // the record's table, then what the table leaves out.
  void DefineStruct(corvlib::security::Order& r);
  void DefineStruct(corvlib::security::Trade& r);
  void DefineStruct(corvlib::security::Position& r);
  void DefineStruct(corvlib::security::Account& r);

  // One member of the text, by the type of its value.
  void Put(const char* name, std::string value) { MemberString(value, name); }
  void Put(const char* name, std::int32_t value) { MemberInt(value, name); }
  void Put(const char* name, std::int64_t value) { MemberInt64(value, name); }
  void Put(const char* name, double value) { MemberDouble(value, name); }
};

// The JSON text of a stock node's latest snapshot; "null" without one.
template <class Record>
std::string StockJson(const corvlib::NodePtr<Record>& node) {
  const auto latest = LatestOf(node);
  FieldSerializer serializer;
  if (!latest) {
    serializer.WriteNull();
    std::string text;
    serializer.ToJson(text);
    return text;
  }
  // The writer takes its record by reference; snapshots are never changed.
  Record copy = *latest;
  return serializer.Write(copy);
}

}  // namespace lumora2
