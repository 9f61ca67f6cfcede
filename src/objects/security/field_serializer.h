#pragma once

#include <string>

#include "base/struct_codec.h"
#include "corvlib/content_node.h"
#include "corvlib/security_records.h"
#include "objects/snapshot.h"

namespace lumora2 {

// Writes the compact JSON text of the stock records (the `__repr__` of the
// four stock classes): one field list per record, in the order of its keys.
// An enumeration value outside its two-value table is written "UNKNOWN", so
// the text is always whole.
class FieldSerializer : public struct_codec::Serializer<FieldSerializer> {
 public:
  void DefineSecurityOrder(corvlib::security::Order& r);
  void DefineSecurityTrade(corvlib::security::Trade& r);
  void DefineSecurityPosition(corvlib::security::Position& r);
  void DefineSecurityAccount(corvlib::security::Account& r);

  // What Serializer::Write runs for each record type.
  void DefineStruct(corvlib::security::Order& r) { DefineSecurityOrder(r); }
  void DefineStruct(corvlib::security::Trade& r) { DefineSecurityTrade(r); }
  void DefineStruct(corvlib::security::Position& r) { DefineSecurityPosition(r); }
  void DefineStruct(corvlib::security::Account& r) { DefineSecurityAccount(r); }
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
