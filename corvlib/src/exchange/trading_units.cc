/*
 * Mirrors the trading-unit records of the in-memory node database into an SQLite file. File checks
 * the folder and files once, before SQLite touches them. It moves a JSON file of an earlier
 * release aside, and refuses a damaged, foreign, unreadable or read-only file with a message
 * naming the path. OpenFile then switches the file to write-ahead mode and brings format 1 up to
 * format 2. Save rewrites one account's rows in one immediate transaction. DeleteTradingUnit
 * removes the unit's nodes, records each pair in deleted_ so Kept answers false for it, then
 * saves.
 */
#include "exchange/trading_units.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>

#include "base/atomic_file.h"
#include "base/regular_file.h"
#include "corvlib/error.h"
#include "exchange/sim_types.h"
#include "exchange/store_files.h"
#include "exchange/store_write_failure.h"
#include "exchange/trading_unit_file.h"

namespace corvlib::exchange {

namespace {

bool Owned(const std::string& user_id, const std::string& key) { return user_id == key; }

// NaN and both infinities are all stored as kNaN, so the file never holds an infinity.
double Known(double d) { return std::isfinite(d) ? d : kNaN; }

}  // namespace

std::vector<std::string> TradingUnitStore::MakePrivate() const {
  // With no path the store lives only in memory: there is nothing to tighten.
  if (path_.empty()) return {};
  const std::string folder = std::filesystem::path(path_).parent_path().string();
  return atomic_file::TightenOwnModes({folder, path_, path_ + "-wal", path_ + "-shm"});
}

SqliteDb& TradingUnitStore::File() {
  // file_ is set only after every check and the open succeed, so a call that threw is retried in
  // full next time.
  if (file_) return *file_;
  namespace fs = std::filesystem;
  std::error_code ec;
  auto refuse = [&](const std::string& why) {
    return corvlib::Error("交易单元数据文件 " + path_ + " 无法使用: " + why);
  };
  const std::string failure =
      atomic_file::MakePrivateFolders(fs::path(path_).parent_path().string());
  // A pipe in the file's place would block the login; a link would lead its
  // writes elsewhere; another user's file or folder is not this user's (nor
  // is a folder below one made). A folder that cannot be entered is named.
  if (std::string why = StoreFolderProblem(path_); !why.empty()) throw refuse(why);
  // A creation failure is reported only after StoreFolderProblem, so a folder of another user is
  // named rather than given a generic failure.
  if (!failure.empty()) throw corvlib::Error("无法创建交易单元数据目录: " + failure);
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    if (std::string why = StoreFileProblem(path_ + suffix); !why.empty()) {
      // refuse already names path_, so only a companion file's name is added, e.g. "<path>-wal
      // 不属于当前用户".
      throw refuse(suffix[0] ? path_ + suffix + " " + why : why);
    }
  }
  const std::vector<std::string> files = DatabaseFiles(path_);
  if (std::string why = UnreadableFile(files); !why.empty()) throw refuse("无法读取: " + why);
  std::string head, why;
  off_t size = 0;
  // Sixteen bytes are the length of SQLite's header string, NUL included.
  switch (regular_file::ReadHead(path_, 16, &head, &size, &why)) {
    case regular_file::Read::kFailed:
      throw refuse(why);
    case regular_file::Read::kMissing:
      // Made private before SQLite sees it; its -wal and -shm files take the
      // same mode.
      if (!regular_file::Open(path_, O_RDWR | O_CREAT, &why)) throw refuse(why);
      break;
    case regular_file::Read::kDone:
      // Before SQLite sees it (a JSON mirror is replaced instead): SQLite
      // opens a file it may not write read-only without a word, and would
      // make a -wal and -shm beside it in the file's mode, left there after
      // the refusal.
      if (size == 0 || head[0] != '{') {
        if (std::string read_only = ReadOnlyFile(files); !read_only.empty()) {
          throw refuse("无法写入: " + read_only);
        }
      }
      // An empty file is a new database to SQLite: nothing in it to check.
      if (size == 0) break;
      if (head[0] == '{') {
        // The JSON mirror of an earlier release: rebuilt from the accounts.
        fs::rename(path_, path_ + ".imported", ec);
        if (!regular_file::Open(path_, O_RDWR | O_CREAT, &why)) throw refuse(why);
      } else if (head != std::string_view("SQLite format 3\0", 16)) {
        throw refuse("不是 SQLite 数据库");
      } else {
        try {
          // A write to a damaged or foreign file (the switch to the
          // write-ahead log, a schema update) would change it before what it
          // is is seen.
          if (std::string problem = TradingUnitFileProblem(path_); !problem.empty()) {
            throw refuse(problem);
          }
        } catch (const SqliteBusy&) {
          throw;
        } catch (const SqliteError& e) {
          throw refuse(DescribeStoreFailure(e));
        }
      }
      break;
  }
  try {
    return OpenFile();
  } catch (const SqliteBusy&) {
    throw;
  } catch (const SqliteError& e) {
    throw refuse(DescribeStoreFailure(e));
  }
}

SqliteDb& TradingUnitStore::OpenFile() {
  auto file = std::make_unique<SqliteDb>(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  // Waits up to 30 seconds for another process's lock before a call fails as busy.
  sqlite3_busy_timeout(file->raw(), 30000);
  Statement& version = file->Sql("PRAGMA user_version");
  const int64_t v = version.Step() ? version.Int(0) : 0;
  version.Reset();
  if (v > 2) {
    throw corvlib::Error("交易单元数据文件 " + path_ + " 由更新的版本写入, 本版本不能使用");
  }
  // Write-ahead mode is set before any schema change, so the migration below is written through
  // the log.
  file->UseWalWithFullSync();
  if (v == 1) {
    // The write lock is taken before the version is read again, so two processes cannot both add
    // the columns, which ALTER TABLE would reject the second time.
    file->Exec("BEGIN IMMEDIATE");
    try {
      // Another process may have brought it up to date meanwhile.
      Statement& again = file->Sql("PRAGMA user_version");
      const int64_t now = again.Step() ? again.Int(0) : 0;
      again.Reset();
      if (now == 1) file->Exec(AddedColumnsSql());
      // Run after the columns are added: it makes any missing table and sets user_version to 2.
      file->Exec(kTradingUnitSchema);
      file->Exec("COMMIT");
    } catch (...) {
      // The rollback's own result is ignored so the original exception is the one rethrown.
      sqlite3_exec(file->raw(), "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  } else {
    file->Exec(kTradingUnitSchema);
  }
  file_ = std::move(file);
  return *file_;
}

std::vector<int> TradingUnitStore::ListTradingUnits(const std::string& account_key) {
  std::set<int> units;
  // Units come from positions only: a unit with an account record but no position is not listed.
  for (const auto& [key, node] : db_->Replica().Map<future::Position>()) {
    auto p = node->latest.load();
    if (p && Owned(p->user_id, account_key)) units.insert(p->unit_id);
  }
  return {units.begin(), units.end()};
}

void TradingUnitStore::DeleteTradingUnit(const std::string& account_key, int unit) {
  std::vector<std::string> positions;
  for (const auto& [key, node] : db_->Replica().Map<future::Position>()) {
    auto p = node->latest.load();
    // unit 0 selects every unit of the account.
    if (p && Owned(p->user_id, account_key) && (unit == 0 || p->unit_id == unit)) {
      positions.push_back(key);
      deleted_.insert({account_key, p->unit_id});
    }
  }
  std::vector<std::string> accounts;
  for (const auto& [key, node] : db_->Replica().Map<future::Account>()) {
    auto r = node->latest.load();
    if (r && Owned(r->user_id, account_key) && (unit == 0 || r->unit_id == unit)) {
      accounts.push_back(key);
      deleted_.insert({account_key, r->unit_id});
    }
  }
  // Keys are gathered first and removed only after both scans, so neither loop removes from the
  // map it walks.
  for (const auto& key : positions) db_->RemoveNode<future::Position>(key);
  for (const auto& key : accounts) db_->RemoveNode<future::Account>(key);
  Save(account_key);
}

void TradingUnitStore::Save(const std::string& account_key) {
  if (path_.empty()) return;
  SqliteDb& file = File();
  // Delete and reinsert happen in one transaction, so another process sees either the old rows or
  // the new ones.
  file.Exec("BEGIN IMMEDIATE");
  try {
    file.Sql("DELETE FROM unit_positions WHERE account_key=?").Bind(1, account_key).Run();
    file.Sql("DELETE FROM unit_accounts WHERE account_key=?").Bind(1, account_key).Run();
    for (const auto& [key, node] : db_->Replica().Map<future::Position>()) {
      auto p = node->latest.load();
      if (!p || !Owned(p->user_id, account_key)) continue;
      // Only the kLong1 and kShort1 sides are written; close profit and margin are stored as their
      // sum.
      const auto& l = p->sides[future::Position::kLong1];
      const auto& s = p->sides[future::Position::kShort1];
      file.Sql(
              "INSERT OR REPLACE INTO unit_positions(account_key, unit_id, exchange_id,"
              " instrument_id, volume_long_today, volume_long_his, volume_short_today,"
              " volume_short_his, open_price_long, open_price_short, close_profit, margin,"
              " market_value_long, market_value_short) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
          .Bind(1, account_key)
          .Bind(2, int64_t{p->unit_id})
          .Bind(3, p->exchange_id)
          .Bind(4, p->instrument_id)
          .Bind(5, int64_t{l.volume_today})
          .Bind(6, int64_t{l.volume_his})
          .Bind(7, int64_t{s.volume_today})
          .Bind(8, int64_t{s.volume_his})
          .Bind(9, Known(l.open_price))
          .Bind(10, Known(s.open_price))
          .Bind(11, Known(l.close_profit + s.close_profit))
          .Bind(12, Known(l.margin + s.margin))
          .Bind(13, Known(l.market_value))
          .Bind(14, Known(s.market_value))
          .Run();
    }
    for (const auto& [key, node] : db_->Replica().Map<future::Account>()) {
      auto r = node->latest.load();
      if (!r || !Owned(r->user_id, account_key)) continue;
      file.Sql(
              "INSERT OR REPLACE INTO unit_accounts(account_key, unit_id, balance, close_profit,"
              " position_profit, commission, margin, premium, market_value)"
              " VALUES(?,?,?,?,?,?,?,?,?)")
          .Bind(1, account_key)
          .Bind(2, int64_t{r->unit_id})
          .Bind(3, Known(r->balance))
          .Bind(4, Known(r->close_profit))
          .Bind(5, Known(r->position_profit))
          .Bind(6, Known(r->commission))
          .Bind(7, Known(r->margin))
          .Bind(8, Known(r->premium))
          .Bind(9, Known(r->market_value))
          .Run();
    }
    file.Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(file.raw(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace corvlib::exchange
