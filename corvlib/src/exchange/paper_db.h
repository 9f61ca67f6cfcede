#pragma once

// The store of one paper account: an SQLite database that several processes
// may use at once.
//
// How processes share it:
// - Each process keeps the whole account in memory (the books the exchange
//   matches on) and the database is the truth between them. Every change (an
//   order, a cancel, fills with their positions and funds, a transfer, a
//   settlement) is one write transaction: BEGIN IMMEDIATE takes the write
//   lock, the process first reads what others committed since its last look,
//   then decides (funds, closable volume, the next order id are all checked
//   against that shared state) and writes back only the rows that changed:
//   the orders it touched, the positions whose figures moved and of their
//   lots those a close took or an open added (paper_positions.h).
// - Rows carry the revision of the transaction that wrote them; the state row
//   holds the latest. Catching up reads rows newer than the process's own
//   revision and trades after the last one it has, so it costs what changed,
//   never the history. `PRAGMA data_version` tells each step, cheaply,
//   whether anyone else committed at all.
// - A day is settled by the first process whose transaction finds it still
//   unsettled; the others read the result.
// - Each process holds an exclusive lock on one byte (its slot) of
//   "<store>-owners" for as long as it has the store open; the kernel drops
//   it when the process ends, kill -9 included. Every order records the slot
//   of the process that placed it, and only that process matches it. Alive
//   orders whose slot is no longer locked are taken over, in a transaction,
//   by a process that runs (or by the next login, which may reuse the slot).
// - WAL with synchronous=FULL: a committed fill survives a crash of the
//   process or of the machine; readers never block the writer.
// - A store that cannot be read (damaged, not a regular file, an unknown or
//   newer schema, rows no trading could have written: paper_checks.h) is
//   refused with an error naming the file, and left as it was: never written,
//   nor its write-ahead log folded into it, and nothing left beside it that
//   the login made. Another user's file in a store's place is refused too, and
//   so is a store written under a clock ahead of this one (rows later than
//   the clock), until the clock has passed them. A store emptied, or gone
//   from beside a log holding changes, is refused as well: opened anew it
//   would be a new account, and SQLite would delete the log.
// - A store whose files may no longer be written (made read-only while a
//   process uses it) is refused before SQLite touches its mapped index again:
//   writing to the mapping of a file that became immutable kills the process.
//   A store of an earlier schema is brought up to date in the opening
//   transaction: the columns added since then, with the values they had, and
//   the lots of each position (version 3) made from its stored averages.
// - Every connection waits up to 30 s for a lock another one holds (a fresh
//   file switched to WAL, a WAL recovered or checkpointed); a process of the
//   account holding its write lock longer (stopped with Ctrl+Z) is named in
//   the refusal.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/regular_file.h"
#include "exchange/paper_checks.h"
#include "exchange/paper_positions.h"
#include "exchange/paper_store.h"
#include "exchange/sqlite_db.h"

namespace corvlib::exchange {

class PaperDb {
 public:
  static constexpr int kSchemaVersion = 3;

  // Opens the store at `path`, creating it when missing, and reads the stored
  // account into `state`, its rows held against `bounds`; `*stored` tells
  // whether there was one. Throws corvlib::Error naming the file when the
  // store cannot be used. The store's folders and files are made private to
  // the owner; each change of a mode is told in `tightened`.
  static std::unique_ptr<PaperDb> Open(const std::string& path, PaperAccount& state, bool* stored,
                                       std::vector<std::string>* tightened = nullptr,
                                       const StoreBounds& bounds = {});
  ~PaperDb();

  // Starts a write transaction and reads what others committed into `state`;
  // the ids of orders that changed go to `changed`.
  void Begin(PaperAccount& state, std::set<std::string>& changed);
  // Writes the account, its positions that changed (new lots get their store
  // keys), the `orders` named and the trades not yet stored, and commits.
  void Commit(PaperAccount& state, const std::set<std::string>& orders);
  // Writes everything (a new or imported account) and commits.
  void CommitAll(PaperAccount& state);
  // Ends a transaction that changed nothing.
  void CommitNothing();
  void Rollback();
  // Reads others' commits, if there were any since the last look.
  void Poll(PaperAccount& state, std::set<std::string>& changed);

  // Whether this process matches the order.
  bool Mine(int book, const std::string& order_id) const;
  // Alive orders of processes that have ended become this one's; in a
  // transaction. Returns their ids.
  std::vector<std::string> TakeOver(const PaperAccount& state);
  // Alive orders whose process has ended.
  std::vector<std::string> Orphaned(const PaperAccount& state) const;
  // After a failed change: the transaction rolled back, `state` read anew.
  void Reload(PaperAccount& state);

  // Whether the store holds the account (read or written by this process).
  bool Stored() const { return rev_ > 0; }
  const std::string& path() const { return db_->path(); }

 private:
  PaperDb(std::unique_ptr<SqliteDb> db, regular_file::Fd owners, int64_t slot);
  // Open once the store's files were looked at; `existed`: a store with
  // content was there.
  static std::unique_ptr<PaperDb> OpenChecked(const std::string& path, bool existed,
                                              PaperAccount& state, bool* stored,
                                              const StoreBounds& bounds);
  void CatchUp(PaperAccount& state, std::set<std::string>* changed);
  // The whole account; false when the store holds none yet.
  bool Load(SqliteDb& db, PaperAccount& state, const StoreBounds& bounds = {});
  // Accounts, and the positions and orders written after revision `since`,
  // and the trades after the last one read.
  void ReadRows(SqliteDb& db, PaperAccount& state, int64_t since, std::set<std::string>* changed,
                const StoreChecks& checks);
  void Write(PaperAccount& state, const std::set<std::string>* orders);
  bool SlotAlive(int64_t slot) const;
  // Throws, naming the file, when one of the store's files may no longer be
  // written; from then on the store is closed without a checkpoint.
  void RefuseUnwritable();
  // Closes the connection leaving the files as they are (no checkpoint).
  void CloseAsItIs();

  std::unique_ptr<SqliteDb> db_;
  regular_file::Fd owners_fd_;
  int64_t slot_ = 0;
  int64_t rev_ = 0;                   // latest revision read or written
  int64_t last_trade_row_ = 0;        // rowid of the last trade read or written
  size_t trades_stored_[2] = {0, 0};  // by book id
  int64_t data_version_ = -1;
  std::map<std::pair<int, std::string>, int64_t> owners_;  // (book, order id) -> slot
  StoredPositions positions_;                              // as last written or read
  int64_t settled_at_ = 0;  // the settlement of the rows last written or read
};

// "<home>/.lumora2/paper/<file name>.db" for the account named as in
// PaperAccountPath.
std::string PaperDbPath(const std::string& name);

}  // namespace corvlib::exchange
