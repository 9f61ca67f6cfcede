#pragma once

#include <cstddef>
#include <tuple>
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
//
// Most values are a member of the record, named by its member pointer; only
// a computed value takes a reading function.
template <class Record, class Value>
class RecordField {
 public:
  using Reader = Value (*)(const Record&);

  RecordField(Value Record::* member) : RecordField(member, Missing()) {}
  RecordField(Value Record::* member, std::type_identity_t<Value> fallback)
      : member_(member), fallback_(std::move(fallback)) {}

  // A function of the record, e.g. one element of an array member.
  explicit RecordField(Reader read) : RecordField(read, Missing()) {}
  RecordField(Reader read, std::type_identity_t<Value> fallback)
      : read_(read), fallback_(std::move(fallback)) {}

  // A computed value: `read` is a lambda without captures taking the record;
  // what it returns is converted to Value.
  template <class Read>
    requires std::is_class_v<Read>
  explicit RecordField(Read read) : RecordField(read, Missing()) {}
  template <class Read>
    requires std::is_class_v<Read>
  RecordField(Read, std::type_identity_t<Value> fallback)
      : read_(&ReadAs<Read>), fallback_(std::move(fallback)) {}

  Value Read(const Record& record) const { return member_ ? record.*member_ : read_(record); }
  Value Latest(const corvlib::NodePtr<Record>& node) const { return Or(LatestOf(node)); }
  Value Twin(const corvlib::NodePtr<Record>& node, bool previous) const {
    return Or(TwinOf(node, previous));
  }
  const Value& fallback() const { return fallback_; }

 private:
  static Value Missing() {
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

  Value Or(const std::shared_ptr<Record>& record) const {
    return record ? Read(*record) : fallback_;
  }

  Value Record::* member_ = nullptr;
  Reader read_ = nullptr;
  Value fallback_;
};

// Element `index` of the array member `Array` of a record (levels of a book).
template <auto Array, std::size_t index, class Record>
auto ElementOf(const Record& record) {
  return (record.*Array)[index];
}

// Where a field of a record table shows: as a Python property (with its
// twin), in the record's text (its repr), on the web page (futures records
// only), or in some of them. The texts and the page show the fields they do
// in the table's order.
enum class Shown : unsigned {
  kProperty = 1,
  kText = 2,
  kPage = 4,
  kPropertyOnly = kProperty,
  kTextOnly = kText,
  kNotOnPage = kProperty | kText,
  kNotInText = kProperty | kPage,
  kEverywhere = kProperty | kText | kPage,
};

// One field of a record table: the name Python and the texts know it by, how
// it is read, and its docstring. The table of a record lists its fields once,
// in the order Python lists them; the registrar makes the properties of it and
// the text and page writers walk it (ForEachShownField).
template <class Record, class Value>
struct Field {
  Field(const char* field_name, Value Record::* member, const char* docstring,
        Shown where = Shown::kEverywhere)
      : name(field_name), field(member), doc(docstring), shown(where) {}
  Field(const char* field_name, Value Record::* member, const char* docstring,
        std::type_identity_t<Value> fallback, Shown where = Shown::kEverywhere)
      : name(field_name), field(member, std::move(fallback)), doc(docstring), shown(where) {}
  Field(const char* field_name, RecordField<Record, Value> read, const char* docstring,
        Shown where = Shown::kEverywhere)
      : name(field_name), field(std::move(read)), doc(docstring), shown(where) {}

  bool ShownIn(Shown where) const {
    return (static_cast<unsigned>(shown) & static_cast<unsigned>(where)) != 0;
  }
  bool IsProperty() const { return ShownIn(Shown::kProperty); }

  const char* name;
  RecordField<Record, Value> field;
  const char* doc;
  Shown shown;
};

namespace record_field_detail {

template <class Each, class Member>
void CallIfShown(Shown, Each&, const Member&) {}

template <class Each, class Record, class Value>
void CallIfShown(Shown where, Each& each, const Field<Record, Value>& member) {
  if (member.ShownIn(where)) each(member);
}

}  // namespace record_field_detail

// Calls `each(field)` for each Field of `table` (a std::tuple) shown `where`,
// in order; members of other kinds are passed over.
template <class Table, class Each>
void ForEachShownField(const Table& table, Shown where, Each&& each) {
  std::apply(
      [&](const auto&... member) { (record_field_detail::CallIfShown(where, each, member), ...); },
      table);
}

// Calls `write(name, value)` for each field of `table` that the record's
// text shows, in order.
template <class Record, class Table, class Write>
void ForEachTextField(const Table& table, const Record& record, Write&& write) {
  ForEachShownField(table, Shown::kText,
                    [&](const auto& member) { write(member.name, member.field.Read(record)); });
}

}  // namespace lumora2
