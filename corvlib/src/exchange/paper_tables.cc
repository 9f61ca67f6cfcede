/*
 * Renders stored values for refusal messages, refuses bad keys and values through RefuseStore, and
 * builds each table of the store once, as a function-local static. A table's trailing columns come
 * from FieldsOf, which runs a record's field visitor over a default record with Columns. Their
 * order is therefore the order in which Binder and Reader walk the same visitor. The hand-listed
 * leading columns always come first in Names(), Create(), Insert() and ColumnOf.
 */
#include "exchange/paper_tables.h"

#include <cstdio>
#include <cstring>

#include "base/utf8_text.h"

namespace corvlib::exchange {

// Each storage class is shown as stored, so a refusal reveals a wrong type: integer 7 reads 7,
// real 0.5 reads 0.5 (%.10g drops trailing zeros), and NULL reads the word NULL.
std::string StoredValueText(Statement& s, int column) {
  switch (s.Type(column)) {
    case SQLITE_NULL:
      return "NULL";
    case SQLITE_INTEGER:
      return std::to_string(s.Int(column));
    case SQLITE_FLOAT: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.10g", s.Double(column));
      return buf;
    }
    case SQLITE_TEXT:
      return "'" + utf8_text::Repaired(s.Text(column)) + "'";
    default:
      // Any other type, a blob, is shown only by its length in bytes, never its content.
      return "BLOB (" + std::to_string(sqlite3_column_bytes(s.raw(), column)) + " 字节)";
  }
}

void RefuseStoredValue(const std::string& path, const char* table, const std::string& name,
                       const std::string& value, const std::string& row) {
  std::string what = std::string("已损坏: 表 ") + table + " 的 " + name + " 为 " + value;
  if (!row.empty()) what += " (" + utf8_text::Repaired(row) + ")";
  RefuseStore(path, what);
}

std::string ReadKey(Statement& s, int column, const std::string& path, const char* table,
                    const char* name) {
  // The text is read only when the column holds text, so an integer key 5 is refused rather than
  // turned into "5".
  std::string key = s.Type(column) == SQLITE_TEXT ? s.Text(column) : std::string();
  if (s.Type(column) != SQLITE_TEXT || !utf8_text::IsWellFormed(key)) {
    RefuseStoredValue(path, table, name, StoredValueText(s, column), "");
  }
  return key;
}

// Counts through lead and then fields; in orders, book is 0, owner 1, rev 2 and the first visited
// field 3. A name in neither list gives -1.
int Table::ColumnOf(const char* column) const {
  int i = 0;
  for (const auto* list : {&lead, &fields}) {
    for (const auto& [n, t] : *list) {
      if (n == column) return i;
      ++i;
    }
  }
  return -1;
}

const Table& FuturesAccountTable() {
  static const Table t{
      "futures_account",
      {{"id", "INTEGER PRIMARY KEY"}},
      FieldsOf<FutureAccountState>([](auto& r, auto f) { VisitFutureAccount(r, f); }),
      ""};
  return t;
}
const Table& StockAccountTable() {
  static const Table t{
      "stock_account",
      {{"id", "INTEGER PRIMARY KEY"}},
      FieldsOf<StockAccountState>([](auto& r, auto f) { VisitStockAccount(r, f); }),
      ""};
  return t;
}
const Table& FuturesPositionTable() {
  static const Table t{
      "futures_positions",
      {{"position_key", "TEXT PRIMARY KEY"}, {"rev", "INTEGER NOT NULL"}},
      FieldsOf<FuturePositionState>([](auto& r, auto f) { VisitFuturesPositionRow(r, f); }),
      ""};
  return t;
}
// A position has many lots, so position_key alone cannot be the key; Create() appends the
// composite key after the columns.
const Table& FuturesLotTable() {
  static const Table t{"futures_lots",
                       {{"position_key", "TEXT NOT NULL"},
                        {"side", "INTEGER NOT NULL"},
                        {"today", "INTEGER NOT NULL"},
                        {"seq", "INTEGER NOT NULL"}},
                       FieldsOf<FutureLot>([](auto& r, auto f) { VisitLot(r, f); }),
                       ",PRIMARY KEY(position_key,side,today,seq)"};
  return t;
}
const Table& StockPositionTable() {
  static const Table t{
      "stock_positions",
      {{"symbol", "TEXT PRIMARY KEY"}, {"rev", "INTEGER NOT NULL"}},
      FieldsOf<StockPositionState>([](auto& r, auto f) { VisitStockPosition(r, f); }),
      ""};
  return t;
}
// order_id is not a leading column, so this key relies on VisitOrder naming a field order_id.
const Table& OrderTable() {
  static const Table t{
      "orders",
      {{"book", "INTEGER NOT NULL"}, {"owner", "INTEGER NOT NULL"}, {"rev", "INTEGER NOT NULL"}},
      FieldsOf<SimOrder>([](auto& r, auto f) { VisitOrder(r, f); }),
      ",PRIMARY KEY(book,order_id)"};
  return t;
}
// Trades are keyed by an integer row column; book tells futures trades from stock trades.
const Table& TradeTable() {
  static const Table t{"trades",
                       {{"row", "INTEGER PRIMARY KEY"}, {"book", "INTEGER NOT NULL"}},
                       FieldsOf<SimTrade>([](auto& r, auto f) { VisitTrade(r, f); }),
                       ""};
  return t;
}

}  // namespace corvlib::exchange
