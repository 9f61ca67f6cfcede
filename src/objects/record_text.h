#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "objects/data_defaults.h"
#include "objects/dict_text_writer.h"
#include "objects/record_field.h"

namespace lumora2 {

// Adds the fields of `table` that the record's one-line text shows, in the
// table's order, all read from the one snapshot `latest`: texts as they are,
// numbers (counts too) in fixed notation. Without a snapshot every key is
// still written: texts their field's fallback, numbers nan.
template <class Record, class Table>
void AddTextFields(DictTextWriter& w, const Table& table, const std::shared_ptr<Record>& latest) {
  ForEachShownField(table, Shown::kText, [&](const auto& member) {
    const auto value = latest ? member.field.Read(*latest) : member.field.fallback();
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) {
      w.AddText(member.name, value);
    } else {
      w.AddNumber(member.name, latest ? static_cast<double>(value) : kMissingNumber);
    }
  });
}

}  // namespace lumora2
