/*
 * Wraps SQLite connections and statements so that every failing call throws: busy or locked as
 * SqliteBusy, anything else as SqliteError with the primary code, SQLite's message and any
 * write-failure cause. SqliteDb keeps one persistent prepared statement per SQL text, and Sql
 * hands it back reset with its bindings cleared, so each use binds and steps afresh.
 */
#include "exchange/sqlite_db.h"

#include <sys/stat.h>

#include <cmath>

#include "corvlib/error.h"
#include "exchange/store_write_failure.h"

namespace corvlib::exchange {

Statement& Statement::Reset() {
  sqlite3_reset(stmt_);
  // Reset keeps bindings, so they are cleared too: a reused statement never carries a value from
  // its previous use.
  sqlite3_clear_bindings(stmt_);
  return *this;
}

Statement& Statement::Bind(int index, int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) db_.Fail("绑定参数");
  return *this;
}

Statement& Statement::Bind(int index, double value) {
  // NaN is stored as NULL rather than as a NaN double.
  int rc = std::isnan(value) ? sqlite3_bind_null(stmt_, index)
                             : sqlite3_bind_double(stmt_, index, value);
  if (rc != SQLITE_OK) db_.Fail("绑定参数");
  return *this;
}

Statement& Statement::Bind(int index, const std::string& value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so `value` need not outlive the call.
  if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK) {
    db_.Fail("绑定参数");
  }
  return *this;
}

Statement& Statement::BindNull(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) db_.Fail("绑定参数");
  return *this;
}

bool Statement::Step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The statement is reset so it can be reused, then Fail throws; neither branch of Fail returns.
  sqlite3_reset(stmt_);
  db_.Fail("执行");
}

std::string Statement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // The length comes from sqlite3_column_bytes, so embedded NULs are kept; a NULL column gives an
  // empty string.
  return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
              : std::string();
}

SqliteDb::SqliteDb(const std::string& path, int flags) : path_(path) {
  if (sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    // Extended codes are masked to their primary code, e.g. SQLITE_BUSY_SNAPSHOT becomes
    // SQLITE_BUSY.
    const int code = db_ ? sqlite3_errcode(db_) & 0xff : SQLITE_NOMEM;
    std::string cause = db_ ? WriteFailureCause(code, sqlite3_system_errno(db_), path) : "";
    // A failed open can still leave a handle, which must be closed.
    sqlite3_close(db_);
    db_ = nullptr;
    const std::string said =
        "无法打开数据库 " + path + ": " + (cause.empty() ? why : cause + " (" + why + ")");
    throw SqliteError(said, code, why, std::move(cause));
  }
  sqlite3_extended_result_codes(db_, 1);
}

SqliteDb::~SqliteDb() {
  // Cleared first, because sqlite3_close leaves a connection open while any of its statements is
  // unfinalized.
  statements_.clear();
  sqlite3_close(db_);
}

void SqliteDb::Exec(const std::string& sql) {
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail("执行");
}

void SqliteDb::WaitWhenBusy() { sqlite3_busy_timeout(db_, kBusyMs); }

void SqliteDb::UseWalWithFullSync() {
  WaitWhenBusy();
  // Switching to WAL needs a lock, so it is retried while busy.
  RetryWhileBusy([this] { Exec("PRAGMA journal_mode=WAL"); });
  Exec("PRAGMA synchronous=FULL");
}

Statement& SqliteDb::Sql(const std::string& sql) {
  // On a failed prepare the empty slot is erased, so the next call prepares again instead of
  // finding null.
  auto& slot = statements_[sql];
  if (!slot) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
        SQLITE_OK) {
      statements_.erase(sql);
      Fail("准备语句");
    }
    slot = std::make_unique<Statement>(*this, stmt);
  }
  return slot->Reset();
}

void SqliteDb::Fail(const std::string& what) const {
  const int primary = sqlite3_errcode(db_) & 0xff;
  const std::string detail = sqlite3_errmsg(db_);
  const std::string text = "数据库 " + path_ + " " + what + "失败: ";
  // Busy and locked get their own type so callers can tell a retryable failure apart.
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
    throw SqliteBusy(text + detail, primary, detail);
  }
  std::string cause = WriteFailureCause(primary, sqlite3_system_errno(db_), path_);
  const std::string said = text + (cause.empty() ? detail : cause + " (" + detail + ")");
  throw SqliteError(said, primary, detail, std::move(cause));
}

std::string DescribeStoreFailure(const SqliteError& e) {
  const std::string& detail = e.detail();
  auto starts = [&](const char* prefix) { return detail.rfind(prefix, 0) == 0; };
  std::string what = "无法读取";
  // A write-failure cause wins over the code and message checks.
  if (!e.cause().empty()) {
    what = "无法写入: " + e.cause();
  } else if (e.code() == SQLITE_CORRUPT || e.code() == SQLITE_NOTADB) {
    what = "已损坏";
  } else if (starts("no such table") || starts("no such column")) {
    what = "不完整, 缺少表或字段";
  } else if (starts("duplicate column name")) {
    // An upgrade finding what it would add: the version label is wrong.
    what = "格式版本与内容不符";
  }
  return what + " (" + detail + ")";
}

void RollBackHotJournal(const std::string& path) {
  struct stat seen{};
  // Nothing to roll back without a non-empty journal file.
  if (::lstat((path + "-journal").c_str(), &seen) != 0 || seen.st_size == 0) return;
  SqliteDb db(path, SQLITE_OPEN_READWRITE);
  db.WaitWhenBusy();
  RetryWhileBusy([&] {
    // Any read makes SQLite roll back a hot journal before it proceeds.
    Statement& read = db.Sql("PRAGMA user_version");
    read.Step();
    read.Reset();
  });
}

}  // namespace corvlib::exchange
