#pragma once

#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "accounts/broker_lookup.h"
#include "base/struct_codec.h"

namespace lumora2 {

// Reads (or writes) the package that a broker file holds under the broker's
// id: {"<key>": {"category": [...], "url": "..."}}. Reading never throws: a
// failed read sets the error flag.
class HttpPackageSerializer : public struct_codec::Serializer<HttpPackageSerializer> {
 public:
  explicit HttpPackageSerializer(std::string key) : key_(std::move(key)) {}

  // The whole record: the package under the key.
  void DefineStruct(HttpPackage& package) { MemberHttpPackage(package); }

  // The member named by the key. Reading: absent, nothing; null, an error;
  // an object, the package's fields; anything else, nothing.
  void MemberHttpPackage(HttpPackage& package);
  void DefineHttpPackage(HttpPackage& package);
  // Reading: one text per array element, an empty text for an element that
  // is no text; never an error. A value that is no array reads as no texts.
  void ProcessStringList(std::vector<std::string>& list, rapidjson::Value& value);

 private:
  std::string key_;
};

}  // namespace lumora2
