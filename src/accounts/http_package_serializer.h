#pragma once

#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "accounts/broker_lookup.h"

namespace lumora2 {

// Reads (or writes) the package that a broker file holds under the broker's
// id. Reading never throws: a failed read sets the error flag.
class HttpPackageSerializer {
 public:
  explicit HttpPackageSerializer(std::string key) : key_(std::move(key)) {}

  // Parses `text` (a leading byte-order mark is skipped) and reads the package
  // under the key; returns false when an error was met.
  bool FromJson(const std::string& text, HttpPackage& package);
  // The package as {"<key>": {"category": [...], "url": "..."}}.
  std::string ToJson(const HttpPackage& package);

  void MemberHttpPackage(HttpPackage& package);
  void DefineHttpPackage(HttpPackage& package);
  void ProcessStringList(std::vector<std::string>& list, rapidjson::Value& value);
  void MemberString(std::string& field, const char* name);

  bool error() const { return error_; }

 private:
  std::string key_;
  rapidjson::Document document_;
  rapidjson::Value* current_ = nullptr;
  bool writing_ = false;
  bool error_ = false;
};

}  // namespace lumora2
