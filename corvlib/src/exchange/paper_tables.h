#pragma once

// The rows of a paper store: each table's columns, made from the field
// tables of state_fields.h, and the visitors that bind a row's fields to a
// statement and read them back, refusing a value of another type.

#include <climits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/utf8_text.h"
#include "exchange/paper_checks.h"
#include "exchange/sim_types.h"
#include "exchange/sqlite_db.h"
#include "exchange/state_fields.h"

namespace corvlib::exchange {

// Column names and SQL types of a field list.
struct Columns {
  std::string prefix;
  std::vector<std::pair<std::string, const char*>>* out;
  template <class T>
  void operator()(const char* name, T&) const {
    const char* type = std::is_same_v<T, double>        ? "REAL"
                       : std::is_same_v<T, std::string> ? "TEXT"
                                                        : "INTEGER";
    out->emplace_back(prefix + name, type);
  }
};

struct Binder {
  Statement& s;
  int* index;
  template <class T>
  void operator()(const char*, const T& v) const {
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, double>) {
      s.Bind((*index)++, v);
    } else {
      s.Bind((*index)++, static_cast<int64_t>(v));
    }
  }
};

// A stored value as a refusal quotes it: a text quoted, its bytes that are
// not UTF-8 shown as U+FFFD.
std::string StoredValueText(Statement& s, int column);

// "模拟账户数据库 <path> 无法使用: 已损坏: 表 <table> 的 <name> 为 <value> (<row>)",
// `row` left out when empty.
[[noreturn]] void RefuseStoredValue(const std::string& path, const char* table,
                                    const std::string& name, const std::string& value,
                                    const std::string& row);

// Reads fields in column order, refusing any value of another type or range,
// or a text that is not UTF-8. `row` names the row in the refusal.
struct Reader {
  Statement& s;
  int* index;
  const std::string& path;
  const char* table;
  std::string row = {};
  template <class T>
  void operator()(const char* name, T& v) const {
    const int column = (*index)++;
    const int type = s.Type(column);
    auto wrong = [&] { RefuseStoredValue(path, table, name, StoredValueText(s, column), row); };
    if constexpr (std::is_same_v<T, std::string>) {
      if (type != SQLITE_TEXT) wrong();
      v = s.Text(column);
      if (!utf8_text::IsWellFormed(v)) wrong();
    } else if constexpr (std::is_same_v<T, double>) {
      if (type == SQLITE_NULL) {
        v = kNaN;
      } else if (type == SQLITE_FLOAT || type == SQLITE_INTEGER) {
        v = s.Double(column);
      } else {
        wrong();
      }
    } else {
      if (type != SQLITE_INTEGER) wrong();
      const int64_t n = s.Int(column);
      if constexpr (std::is_same_v<T, bool>) {
        if (n != 0 && n != 1) wrong();
        v = n != 0;
      } else if constexpr (std::is_same_v<T, int32_t>) {
        if (n < INT32_MIN || n > INT32_MAX) wrong();
        v = static_cast<int32_t>(n);
      } else {
        v = n;
      }
    }
  }
};

// A key column read as text: refused, naming the table, when it is not UTF-8
// text.
std::string ReadKey(Statement& s, int column, const std::string& path, const char* table,
                    const char* name);

// Same field visitor, names prefixed (the two sides of a position).
template <class F>
struct Prefixed {
  const char* prefix;
  F& f;
  template <class T>
  void operator()(const char* name, T& v) const {
    f((std::string(prefix) + name).c_str(), v);
  }
};

template <class S, class F>
void VisitFuturesPositionRow(S& p, F&& f) {
  VisitFuturePosition(p, f);
  Prefixed<F> long_side{"long_", f};
  VisitSide(p.long_side, long_side);
  Prefixed<F> short_side{"short_", f};
  VisitSide(p.short_side, short_side);
}

// One table: its leading columns (kept by the store itself) and the fields
// of a visitor. SQL is made from these fixed names only.
struct Table {
  const char* name;
  std::vector<std::pair<std::string, const char*>> lead;
  std::vector<std::pair<std::string, const char*>> fields;
  const char* constraints;

  std::string Names() const {
    std::string s;
    for (const auto* list : {&lead, &fields}) {
      for (const auto& [n, t] : *list) s += (s.empty() ? "" : ",") + n;
    }
    return s;
  }
  std::string Create() const {
    std::string s = std::string("CREATE TABLE ") + name + "(";
    bool first = true;
    for (const auto* list : {&lead, &fields}) {
      for (const auto& [n, t] : *list) {
        s += (first ? "" : ",") + n + " " + t;
        first = false;
      }
    }
    return s + constraints + ") STRICT";
  }
  std::string Insert(const char* verb = "INSERT OR REPLACE") const {
    std::string marks;
    for (size_t i = 0; i < lead.size() + fields.size(); ++i) marks += i ? ",?" : "?";
    return std::string(verb) + " INTO " + name + "(" + Names() + ") VALUES(" + marks + ")";
  }
  // The index of a column in Names() order.
  int ColumnOf(const char* column) const;
  std::string Select(const char* where) const {
    return "SELECT " + Names() + " FROM " + name + " " + where;
  }
};

template <class Record, class Visit>
std::vector<std::pair<std::string, const char*>> FieldsOf(Visit visit) {
  std::vector<std::pair<std::string, const char*>> out;
  Record r;
  visit(r, Columns{"", &out});
  return out;
}

// The tables of the store besides the state row; SQL is made from their
// fixed names only.
const Table& FuturesAccountTable();
const Table& StockAccountTable();
const Table& FuturesPositionTable();
// The lots of each futures position, in the order they close: per side
// (0 long, 1 short) yesterday's lots (today 0) before today's, each by seq.
const Table& FuturesLotTable();
const Table& StockPositionTable();
const Table& OrderTable();
const Table& TradeTable();

}  // namespace corvlib::exchange
