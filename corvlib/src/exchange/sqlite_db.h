#pragma once

// A thin owner of one SQLite connection and its prepared statements. Values
// only ever reach SQL as bound parameters.

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "corvlib/error.h"

namespace corvlib::exchange {

class SqliteDb;

// A failure SQLite reported: its primary result code, its own words and,
// when the files could not be written, why (store_write_failure.h).
class SqliteError : public corvlib::Error {
 public:
  SqliteError(const std::string& what, int code, std::string detail, std::string cause = {})
      : corvlib::Error(what), code_(code), detail_(std::move(detail)), cause_(std::move(cause)) {}
  int code() const { return code_; }
  const std::string& detail() const { return detail_; }
  const std::string& cause() const { return cause_; }

 private:
  int code_;
  std::string detail_;
  std::string cause_;
};

// A failure because another connection held the lock for longer than the
// busy timeout, or SQLite gave up without waiting: worth another try.
class SqliteBusy : public SqliteError {
 public:
  using SqliteError::SqliteError;
};

// What a failure reading or writing a store says about the store, in words a
// user reads ("已损坏", "不完整", a wrong version, why it cannot be written),
// SQLite's own after them.
std::string DescribeStoreFailure(const SqliteError& e);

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
  // Throws SqliteError naming the file. `flags` as sqlite3_open_v2's.
  SqliteDb(const std::string& path, int flags);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Runs fixed statements (no values in them).
  void Exec(const std::string& sql);
  // How long a connection waits for another one's lock.
  static constexpr int kBusyMs = 30000;
  // Waits up to kBusyMs for a lock another connection holds.
  void WaitWhenBusy();
  // Write-ahead log with full syncs, and the busy wait. Two processes
  // opening a fresh file at once may be told "locked" without the timeout
  // being tried (SQLite avoids a lock upgrade deadlock that way): that switch
  // is retried within the same 30 s.
  void UseWalWithFullSync();
  // The statement for this fixed SQL text, prepared once and reset.
  Statement& Sql(const std::string& sql);
  // The error of the last call, with the file's name: "<path>: <why>";
  // SqliteBusy when the file was locked.
  [[noreturn]] void Fail(const std::string& what) const;
  const std::string& path() const { return path_; }
  sqlite3* raw() { return db_; }

 private:
  std::string path_;
  sqlite3* db_ = nullptr;
  std::map<std::string, std::unique_ptr<Statement>> statements_;
};

// Runs `work` again while it fails with SqliteBusy, within kBusyMs of the
// first try; SQLite leaves some lock conflicts (a WAL being recovered, a lock
// upgrade that could deadlock) to its caller instead of waiting.
template <class Work>
auto RetryWhileBusy(Work&& work) -> decltype(work()) {
  const auto give_up =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(SqliteDb::kBusyMs);
  for (;;) {
    try {
      return work();
    } catch (const SqliteBusy&) {
      if (std::chrono::steady_clock::now() > give_up) throw;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A writer killed in a rollback-journal transaction leaves a hot journal that
// only a writable connection rolls back; a read-only one fails on it for
// good. Rolled back as SQLite does at a writable connection's first read: the
// file at `path` is then as its last commit left it. Nothing is opened when no
// journal, or an empty one, is beside it. Throws SqliteError.
void RollBackHotJournal(const std::string& path);

}  // namespace corvlib::exchange
