#include "exchange/trading_unit_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <set>
#include <tuple>

#include "exchange/sqlite_db.h"

namespace corvlib::exchange {

const char* const kTradingUnitSchema =
    "CREATE TABLE IF NOT EXISTS unit_positions(account_key TEXT NOT NULL, unit_id INTEGER NOT NULL,"
    " exchange_id TEXT NOT NULL, instrument_id TEXT NOT NULL, volume_long_today INTEGER,"
    " volume_long_his INTEGER, volume_short_today INTEGER, volume_short_his INTEGER,"
    " open_price_long REAL, open_price_short REAL, close_profit REAL, margin REAL,"
    " market_value_long REAL, market_value_short REAL,"
    " PRIMARY KEY(account_key, unit_id, exchange_id, instrument_id)) STRICT;"
    "CREATE TABLE IF NOT EXISTS unit_accounts(account_key TEXT NOT NULL, unit_id INTEGER NOT NULL,"
    " balance REAL, close_profit REAL, position_profit REAL, commission REAL, margin REAL,"
    " premium REAL, market_value REAL,"
    " PRIMARY KEY(account_key, unit_id)) STRICT;"
    "PRAGMA user_version = 2";

namespace {

constexpr int64_t kFormat = 2;

// What format 2 added to format 1.
struct AddedColumn {
  const char* table;
  const char* name;
};
constexpr AddedColumn kAddedColumns[] = {
    {"unit_positions", "market_value_long"},
    {"unit_positions", "market_value_short"},
    {"unit_accounts", "premium"},
    {"unit_accounts", "market_value"},
};

// The columns of `table` in `db`, none when it has no such table.
std::set<std::string> ColumnsOf(SqliteDb& db, const std::string& table) {
  std::set<std::string> columns;
  Statement& st = db.Sql("SELECT name FROM pragma_table_info(?)").Bind(1, table);
  while (st.Step()) columns.insert(st.Text(0));
  st.Reset();
  return columns;
}

// A column of the schema that a table of `file` (of format `format`) lacks,
// as "表 <table> 缺少字段 <column>"; empty when none is. A missing table is
// made again at the open.
std::string MissingColumn(SqliteDb& file, int64_t format) {
  SqliteDb schema(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY);
  schema.Exec(kTradingUnitSchema);
  for (const std::string table : {"unit_positions", "unit_accounts"}) {
    const std::set<std::string> present = ColumnsOf(file, table);
    if (present.empty()) continue;
    for (const std::string& column : ColumnsOf(schema, table)) {
      const bool added_later =
          std::any_of(std::begin(kAddedColumns), std::end(kAddedColumns),
                      [&](const AddedColumn& c) { return table == c.table && column == c.name; });
      if (format == 1 && added_later) continue;
      if (!present.count(column)) return "表 " + table + " 缺少字段 " + column;
    }
  }
  return "";
}

// What a database holding tables, none of them ours, is instead: a paper
// store (its state and orders tables) or another program's; empty when it
// holds one of ours, or none (those missing are made at the open).
std::string ForeignDatabase(SqliteDb& db) {
  std::set<std::string> tables;
  Statement& st = db.Sql(
      "SELECT name FROM sqlite_master WHERE type='table' AND substr(name, 1, 7) != 'sqlite_'");
  while (st.Step()) tables.insert(st.Text(0));
  st.Reset();
  if (tables.empty() || tables.count("unit_positions") || tables.count("unit_accounts")) return "";
  if (tables.count("state") && tables.count("orders")) {
    return "是模拟账户数据库, 不是交易单元数据文件, 请把它移走后再试";
  }
  return "不是交易单元数据文件 (没有表 unit_positions 和 unit_accounts), 请把它移走后再试";
}

// `path` as an SQLite URI with `query`; every byte that could be read as part
// of the URI escaped.
std::string UriOf(const std::string& path, const std::string& query) {
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri + "?" + query;
}

bool Exists(const std::string& path) {
  struct stat seen{};
  return ::lstat(path.c_str(), &seen) == 0;
}

// What tells that a file was written: its identity, size and change time.
using FileState = std::tuple<dev_t, ino_t, off_t, int64_t, int64_t>;

FileState StateOf(const std::string& path) {
  struct stat seen{};
  if (::stat(path.c_str(), &seen) != 0) return {};
  return {seen.st_dev, seen.st_ino, seen.st_size, seen.st_mtim.tv_sec, seen.st_mtim.tv_nsec};
}

// TradingUnitFileProblem through the URI `uri`.
std::string ProblemSeenThrough(const std::string& uri) {
  return RetryWhileBusy([&] {
    SqliteDb reader(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    reader.WaitWhenBusy();
    reader.Exec("BEGIN");
    // Before its format: a paper store's is a later one than ours.
    std::string why = ForeignDatabase(reader);
    Statement& format_of = reader.Sql("PRAGMA user_version");
    const int64_t format = format_of.Step() ? format_of.Int(0) : 0;
    format_of.Reset();
    if (why.empty() && format <= kFormat) {
      Statement& check = reader.Sql("PRAGMA quick_check(1)");
      const std::string verdict = check.Step() ? check.Text(0) : "";
      check.Reset();
      const std::string damage = verdict == "ok" ? MissingColumn(reader, format) : verdict;
      if (!damage.empty()) why = "已损坏: " + damage;
    }
    reader.Exec("COMMIT");
    return why;
  });
}

}  // namespace

std::string AddedColumnsSql() {
  std::string sql;
  for (const AddedColumn& c : kAddedColumns) {
    sql += std::string("ALTER TABLE ") + c.table + " ADD COLUMN " + c.name + " REAL;";
  }
  return sql;
}

std::string TradingUnitFileProblem(const std::string& path) {
  // A rollback journal left by a writer that died (a file of a release before
  // the write-ahead log): the file before it is finished is half of a change,
  // not damage, and after it is what is checked.
  RollBackHotJournal(path);
  // With neither beside the file, the file alone holds all data: read as it
  // is, no locks (they would make both). Else through them, as every user
  // of the file does.
  auto shared = [&] { return Exists(path + "-wal") || Exists(path + "-shm"); };
  const std::string locked = UriOf(path, "mode=ro");
  if (shared()) return ProblemSeenThrough(locked);
  const FileState before = StateOf(path);
  try {
    std::string why = ProblemSeenThrough(UriOf(path, "immutable=1"));
    if (why.empty() || (!shared() && StateOf(path) == before)) return why;
  } catch (const SqliteError&) {
    if (!shared() && StateOf(path) == before) throw;
  }
  // Another process wrote during the unlocked read, which may have seen half
  // of its change: read again, with the locks.
  return ProblemSeenThrough(locked);
}

}  // namespace corvlib::exchange
