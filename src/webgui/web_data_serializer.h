#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backtest/profit_report.h"
#include "base/struct_codec.h"
#include "corvlib/future_records.h"
#include "webgui/subscribed.h"
#include "webgui/web_data.h"

namespace lumora2 {

// The message around the snapshots: {"aid": ..., "data": [...]}.
struct RtnDataPackage {
  std::string aid;
  std::vector<WebData> data;
};

// Writes the web messages, one item function per record; writing only.
// A number that is NaN or infinite is left out with its key: the page's
// JSON.parse would drop the whole message over a bare NaN or Infinity.
class WebDataSerializer : public struct_codec::Serializer<WebDataSerializer> {
 public:
  // Each adds the record's members to the current object.
  void DefineStruct(const RtnDataPackage& r);
  void DefineStruct(const WebData& r);
  void DefineStruct(const Action& r);
  void DefineStruct(const WebBacktest& r);
  void DefineStruct(const Subscribed& r);
  void DefineStruct(const WebTrade& r);
  void DefineStruct(const WebAccount& r);
  void DefineStruct(const ProfitReport& r);
  void DefineStruct(const corvlib::future::Position& r);
  void DefineStruct(const corvlib::future::Order& r);
  void DefineStruct(const corvlib::future::Trade& r);

 private:
  void Add(const char* key, rapidjson::Value& value);
  void Text(const char* key, const std::string& value);
  void Bool(const char* key, bool value);
  void Int(const char* key, std::int32_t value);
  void Int64(const char* key, std::int64_t value);
  void Number(const char* key, double value);
  void Enum(const char* key, std::int32_t value, const struct_codec::EnumNameMap& table);
  // One member by the type of its value.
  void Put(const char* key, const std::string& value) { Text(key, value); }
  void Put(const char* key, std::int32_t value) { Int(key, value); }
  void Put(const char* key, std::int64_t value) { Int64(key, value); }
  void Put(const char* key, double value) { Number(key, value); }
  // The fields of a record table that the page shows, in the table's order.
  template <class Table, class Record>
  void PageFields(const Table& table, const Record& record);

  // `out` becomes the record's object, or null for an empty handle.
  template <class Record>
  void Fill(rapidjson::Value& out, const Record& record) {
    out.SetObject();
    rapidjson::Value* outer = Current();
    SetCurrent(&out);
    DefineStruct(record);
    SetCurrent(outer);
  }
  template <class Record>
  void Fill(rapidjson::Value& out, const std::shared_ptr<Record>& record) {
    if (record) {
      Fill(out, *record);
    } else {
      out.SetNull();
    }
  }

  template <class Record>
  void Nested(const char* key, const Record& record) {
    rapidjson::Value value;
    Fill(value, record);
    Add(key, value);
  }

  // An object keyed by the map's keys, in the map's order.
  template <class Map>
  void MapObject(const char* key, const Map& map) {
    rapidjson::Value object(rapidjson::kObjectType);
    for (const auto& [name, record] : map) {
      rapidjson::Value value;
      Fill(value, record);
      object.AddMember(
          rapidjson::Value(name.data(), static_cast<rapidjson::SizeType>(name.size()), Allocator()),
          value, Allocator());
    }
    Add(key, object);
  }

  template <class List>
  void Array(const char* key, const List& list) {
    rapidjson::Value array(rapidjson::kArrayType);
    for (const auto& record : list) {
      rapidjson::Value value;
      Fill(value, record);
      array.PushBack(value, Allocator());
    }
    Add(key, array);
  }
};

}  // namespace lumora2
