#pragma once

// A thin owner of one SQLite connection and its prepared statements. Values
// only ever reach SQL as bound parameters.

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace corvlib::exchange {

class SqliteDb;

// One prepared statement, reset and cleared before each use.
class Statement {
 public:
  Statement(SqliteDb& db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Reset();
  Statement& Bind(int index, int64_t value);
  Statement& Bind(int index, double value);  // NaN: NULL
  Statement& Bind(int index, const std::string& value);
  Statement& BindNull(int index);
  // True while a row is there to read; throws at an error.
  bool Step();
  void Run() {
    while (Step()) {
    }
  }
  int Type(int column) const { return sqlite3_column_type(stmt_, column); }
  int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  double Double(int column) const { return sqlite3_column_double(stmt_, column); }
  std::string Text(int column) const;
  sqlite3_stmt* raw() { return stmt_; }

 private:
  SqliteDb& db_;
  sqlite3_stmt* stmt_;
};

class SqliteDb {
 public:
  // Throws corvlib::Error naming the file. `flags` as sqlite3_open_v2's.
  SqliteDb(const std::string& path, int flags);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Runs fixed statements (no values in them).
  void Exec(const std::string& sql);
  // Write-ahead log with full syncs, and a 30 s busy timeout. Two processes
  // opening a fresh file at once may be told "locked" without the timeout
  // being tried (SQLite avoids a lock upgrade deadlock that way): that switch
  // is retried within the same 30 s.
  void UseWalWithFullSync();
  // The statement for this fixed SQL text, prepared once and reset.
  Statement& Sql(const std::string& sql);
  // The error of the last call, with the file's name: "<path>: <why>".
  [[noreturn]] void Fail(const std::string& what) const;
  const std::string& path() const { return path_; }
  sqlite3* raw() { return db_; }

 private:
  std::string path_;
  sqlite3* db_ = nullptr;
  std::map<std::string, std::unique_ptr<Statement>> statements_;
};

}  // namespace corvlib::exchange
