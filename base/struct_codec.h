#pragma once

// One record <-> one JSON document, in either direction, through a field list
// written once per record type: each member item writes its field when the
// serializer is writing and reads it back otherwise.

#include <rapidjson/document.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>

namespace struct_codec {

// Enum value -> its JSON text. Passed by value: an item may extend its copy.
using EnumNameMap = std::map<int, const char*>;

// Text written for an enum value that its table lacks.
inline constexpr const char* kUnknownEnumText = "UNKNOWN";

// Compact JSON of a document: shortest round-trip doubles ("26000.0" for an
// integral one), NaN as the string "-", infinities as bare Infinity/-Infinity.
std::string WriteCompactJson(const rapidjson::Value& root);

// Deepest nesting of arrays and objects any reader accepts: deeper input is
// refused before parsing, since walking it would exhaust the stack.
inline constexpr int kMaxJsonDepth = 512;

// Strict parse after an optional UTF-8 byte-order mark; a text that does not
// parse, or nests deeper than kMaxJsonDepth, leaves the root null. Returns
// why it was refused, empty when it parsed. `full_precision` reads every
// number to the nearest double (stored state that must read back exactly).
std::string ParseJsonText(rapidjson::Document& document, std::string_view text,
                          bool full_precision = false);
// Whether ParseJsonText accepted the text.
bool ParseJson(rapidjson::Document& document, std::string_view text);

template <typename Derived>
class Serializer {
 public:
  Serializer() : owns_document_(true), document_(new rapidjson::Document) {}
  // Works on a document owned by the caller.
  explicit Serializer(rapidjson::Document* document) : owns_document_(false), document_(document) {}
  virtual ~Serializer() {
    if (owns_document_) delete document_;
  }
  Serializer(const Serializer&) = delete;
  Serializer& operator=(const Serializer&) = delete;

  bool IsWriting() const { return writing_; }
  bool HasError() const { return error_; }
  rapidjson::Document& Document() { return *document_; }
  rapidjson::Document::AllocatorType& Allocator() { return document_->GetAllocator(); }
  // The object that member items read from or add to; null outside a pass.
  rapidjson::Value* Current() { return current_; }
  void SetCurrent(rapidjson::Value* value) { current_ = value; }

  // Start of a writing pass: the root becomes an empty object, earlier
  // members removed, and items append to it.
  void BeginWrite() {
    writing_ = true;
    if (!document_->IsObject()) document_->SetObject();
    document_->RemoveAllMembers();
    current_ = document_;
  }

  // For a caller with no record to write: the text becomes "null".
  void WriteNull() {
    writing_ = true;
    document_->SetNull();
    current_ = nullptr;
  }

  bool ToJson(std::string& text) {
    text = WriteCompactJson(*document_);
    return true;
  }

  // Parses the text and starts a reading pass on its root object; a text that
  // is no JSON object reads nothing.
  void BeginRead(std::string_view text) {
    ParseJson(*document_, text);
    writing_ = false;
    error_ = false;
    current_ = document_->IsObject() ? static_cast<rapidjson::Value*>(document_) : nullptr;
  }

  // A whole writing pass of one record through Derived::DefineStruct.
  template <typename Record>
  std::string Write(Record& record) {
    BeginWrite();
    derived().DefineStruct(record);
    current_ = nullptr;
    std::string text;
    ToJson(text);
    return text;
  }

  // A whole reading pass; false when the text is no JSON object or any
  // member failed to read (the other members are read all the same).
  template <typename Record>
  bool Read(std::string_view text, Record& record) {
    BeginRead(text);
    if (current_ == nullptr) return false;
    derived().DefineStruct(record);
    current_ = nullptr;
    return !error_;
  }

  // ---- member items -------------------------------------------------------

  void MemberInt(int32_t& field, const char* name) {
    Member(name, [&](rapidjson::Value& v) { return ProcessInt(v, field); });
  }
  void MemberInt64(int64_t& field, const char* name) {
    Member(name, [&](rapidjson::Value& v) { return ProcessInt64(v, field); });
  }
  void MemberDouble(double& field, const char* name) {
    Member(name, [&](rapidjson::Value& v) { return ProcessDouble(v, field); });
  }
  void MemberString(std::string& field, const char* name) {
    Member(name, [&](rapidjson::Value& v) { return ProcessString(v, field); });
  }
  void MemberBool(bool& field, const char* name) {
    Member(name, [&](rapidjson::Value& v) { return ProcessBool(v, field); });
  }

  template <typename Enum>
  void MemberEnum(Enum& field, const char* name, EnumNameMap table) {
    static_assert(sizeof(Enum) == sizeof(int32_t), "enum items hold 32-bit values");
    Member(name, [&](rapidjson::Value& v) { return ProcessEnum(v, field, table); });
  }
  template <typename Enum>
  void MemberDirection(Enum& field, EnumNameMap table) {
    MemberEnum(field, "direction", std::move(table));
  }
  template <typename Enum>
  void MemberOffset(Enum& field, EnumNameMap table) {
    MemberEnum(field, "offset", std::move(table));
  }
  template <typename Enum>
  void MemberPriceType(Enum& field, EnumNameMap table) {
    MemberEnum(field, "price_type", std::move(table));
  }
  template <typename Enum>
  void MemberStatus(Enum& field, EnumNameMap table) {
    MemberEnum(field, "status", std::move(table));
  }

  // A JSON array of texts into any container of std::string with insert at
  // the end (std::vector, std::set). Any element that is no text fails the
  // whole member and leaves the field unchanged.
  template <typename Container>
  void MemberStringList(Container& field, const char* name) {
    Member(name, [&](rapidjson::Value& v) {
      if (writing_) {
        v.SetArray();
        for (const std::string& item : field) {
          v.PushBack(rapidjson::Value(item.data(), static_cast<rapidjson::SizeType>(item.size()),
                                      Allocator()),
                     Allocator());
        }
        return true;
      }
      if (!v.IsArray()) return false;
      Container read;
      for (rapidjson::Value& element : v.GetArray()) {
        std::string item;
        if (!ProcessString(element, item)) return false;
        read.insert(read.end(), std::move(item));
      }
      field = std::move(read);
      return true;
    });
  }

  // A JSON array of 32-bit integers, read with the rules of MemberInt.
  template <typename Container>
  void MemberIntList(Container& field, const char* name) {
    Member(name, [&](rapidjson::Value& v) {
      if (writing_) {
        v.SetArray();
        for (int32_t item : field) v.PushBack(rapidjson::Value(item), Allocator());
        return true;
      }
      if (!v.IsArray()) return false;
      Container read;
      for (rapidjson::Value& element : v.GetArray()) {
        int32_t item = 0;
        if (!ProcessInt(element, item)) return false;
        read.insert(read.end(), item);
      }
      field = std::move(read);
      return true;
    });
  }

  // ---- value-level steps: same rules as the items, failure returned -------

  bool ProcessInt(rapidjson::Value& v, int32_t& field) {
    if (writing_) {
      v.SetInt(field);
      return true;
    }
    int64_t wide = 0;
    if (!ReadInteger(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                     wide)) {
      return false;
    }
    field = static_cast<int32_t>(wide);
    return true;
  }

  bool ProcessInt64(rapidjson::Value& v, int64_t& field) {
    if (writing_) {
      v.SetInt64(field);
      return true;
    }
    return ReadInteger(v, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                       field);
  }

  // Reading never fails: any JSON number is taken whole, anything else is NaN.
  bool ProcessDouble(rapidjson::Value& v, double& field) {
    if (writing_) {
      v.SetDouble(field);
      return true;
    }
    field = v.IsNumber() ? v.GetDouble() : std::numeric_limits<double>::quiet_NaN();
    return true;
  }

  // A text is read up to its first NUL byte.
  bool ProcessString(rapidjson::Value& v, std::string& field) {
    if (writing_) {
      v.SetString(field.data(), static_cast<rapidjson::SizeType>(field.size()), Allocator());
      return true;
    }
    if (!v.IsString()) return false;
    field.assign(v.GetString());
    return true;
  }

  bool ProcessBool(rapidjson::Value& v, bool& field) {
    if (writing_) {
      v.SetBool(field);
      return true;
    }
    if (!v.IsBool()) return false;
    field = v.GetBool();
    return true;
  }

  // Reading takes the smallest key whose text matches; an unknown text leaves
  // the field unchanged without failing.
  template <typename Enum>
  bool ProcessEnum(rapidjson::Value& v, Enum& field, const EnumNameMap& table) {
    if (writing_) {
      auto found = table.find(static_cast<int>(field));
      const char* text = found != table.end() ? found->second : kUnknownEnumText;
      v.SetString(text, Allocator());  // tables may be built from temporaries
      return true;
    }
    if (!v.IsString()) return false;
    for (const auto& [key, text] : table) {
      if (text != nullptr && std::strcmp(text, v.GetString()) == 0) {
        field = static_cast<Enum>(key);
        return true;
      }
    }
    return true;
  }

  // Writes "CNY"; reading neither requires nor checks the member.
  bool ProcessConstCny(rapidjson::Value& v) {
    if (writing_) v.SetString(rapidjson::StringRef("CNY"));
    return true;
  }

 protected:
  Derived& derived() { return static_cast<Derived&>(*this); }

  // Writing appends the member (names are not checked for duplicates);
  // reading takes the first member of that name: absent leaves the field
  // alone, null or a failed conversion sets the sticky error flag.
  template <typename Process>
  void Member(const char* name, Process&& process) {
    if (current_ == nullptr || !current_->IsObject()) return;
    if (writing_) {
      rapidjson::Value value;
      process(value);
      current_->AddMember(rapidjson::Value(name, Allocator()), value, Allocator());
      return;
    }
    auto member = current_->FindMember(name);
    if (member == current_->MemberEnd()) return;
    if (member->value.IsNull() || !process(member->value)) error_ = true;
  }

  // Any JSON number that the target can hold exactly after dropping a
  // fraction; a number out of range fails rather than wrapping.
  static bool ReadInteger(const rapidjson::Value& v, int64_t low, int64_t high, int64_t& out) {
    int64_t value = 0;
    if (v.IsInt64()) {
      value = v.GetInt64();
    } else if (v.IsUint64()) {
      return false;  // above the signed 64-bit range
    } else if (v.IsDouble()) {
      const double d = std::trunc(v.GetDouble());
      // 2^63 is exact as a double; anything at or above it cannot be held.
      if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
      value = static_cast<int64_t>(d);
    } else {
      return false;
    }
    if (value < low || value > high) return false;
    out = value;
    return true;
  }

  bool owns_document_;
  rapidjson::Document* document_;
  rapidjson::Value* current_ = nullptr;
  bool writing_ = true;
  bool error_ = false;
};

}  // namespace struct_codec
