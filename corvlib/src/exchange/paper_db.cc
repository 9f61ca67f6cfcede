#include "exchange/paper_db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "base/atomic_file.h"
#include "base/regular_file.h"
#include "base/utf8_text.h"
#include "corvlib/error.h"
#include "corvlib/settings.h"
#include "exchange/paper_checks.h"
#include "exchange/paper_positions.h"
#include "exchange/paper_tables.h"
#include "exchange/state_fields.h"
#include "exchange/store_files.h"
#include "exchange/store_write_failure.h"

namespace corvlib::exchange {

namespace {

constexpr int64_t kMaxSlots = 4096;

// The files SQLite and the owner slots keep beside a store; the rollback
// journal only while a new store is switched to its write-ahead log.
constexpr const char* kBesideStore[] = {"-wal", "-shm", "-owners", "-journal"};

// The state row: what is not a list. Both books' counters have columns; an
// account fills those of its own book and leaves the other's zero.
struct StateRow {
  std::string key;
  bool stock = false;
  int64_t last_settlement = 0;
  int64_t futures_order_seq = 0;
  int64_t futures_trade_seq = 0;
  bool futures_has_traded = false;
  int64_t stock_order_seq = 0;
  int64_t stock_trade_seq = 0;
};

template <class S, class F>
void VisitStateRow(S& r, F&& f) {
  f("key", r.key);
  f("stock", r.stock);
  f("last_settlement", r.last_settlement);
  f("futures_order_seq", r.futures_order_seq);
  f("futures_trade_seq", r.futures_trade_seq);
  f("futures_has_traded", r.futures_has_traded);
  f("stock_order_seq", r.stock_order_seq);
  f("stock_trade_seq", r.stock_trade_seq);
}

void PutCounters(const FuturesBook& b, StateRow& r) {
  r.futures_order_seq = b.order_seq;
  r.futures_trade_seq = b.trade_seq;
  r.futures_has_traded = b.has_traded;
}
void PutCounters(const StockBook& b, StateRow& r) {
  r.stock_order_seq = b.order_seq;
  r.stock_trade_seq = b.trade_seq;
}
void TakeCounters(const StateRow& r, FuturesBook& b) {
  b.order_seq = r.futures_order_seq;
  b.trade_seq = r.futures_trade_seq;
  b.has_traded = r.futures_has_traded;
}
void TakeCounters(const StateRow& r, StockBook& b) {
  b.order_seq = r.stock_order_seq;
  b.trade_seq = r.stock_trade_seq;
}

StateRow StateRowOf(const PaperAccount& a) {
  StateRow r;
  r.key = a.key;
  r.stock = a.stock();
  r.last_settlement = a.last_settlement;
  a.Visit([&](const auto& book) { PutCounters(book, r); });
  return r;
}

// What another process committed to the row: the settlement and the counters
// of the account's book.
void TakeStateRow(const StateRow& r, PaperAccount& a) {
  a.last_settlement = r.last_settlement;
  a.Visit([&](auto& book) { TakeCounters(r, book); });
}

const Table& StateTable() {
  static const Table t{"state",
                       {{"id", "INTEGER PRIMARY KEY"}, {"rev", "INTEGER NOT NULL"}},
                       FieldsOf<StateRow>([](auto& r, auto f) { VisitStateRow(r, f); }),
                       ""};
  return t;
}
std::vector<std::string> SchemaSql() {
  std::vector<std::string> sql;
  for (const Table* t :
       {&StateTable(), &FuturesAccountTable(), &StockAccountTable(), &FuturesPositionTable(),
        &FuturesLotTable(), &StockPositionTable(), &OrderTable(), &TradeTable()}) {
    sql.push_back(t->Create());
  }
  sql.push_back("CREATE INDEX orders_rev ON orders(rev)");
  sql.push_back("CREATE INDEX futures_positions_rev ON futures_positions(rev)");
  sql.push_back("CREATE INDEX stock_positions_rev ON stock_positions(rev)");
  sql.push_back("PRAGMA user_version = " + std::to_string(PaperDb::kSchemaVersion));
  return sql;
}

// Version 3 keeps the lots of each position: a position stored before
// becomes, per side, one lot of yesterday's volume and one of today's at
// its stored average prices.
void AddLots(SqliteDb& db) {
  db.Exec(FuturesLotTable().Create());
  std::vector<std::pair<std::string, FuturePositionState>> stored;
  Statement& st = db.Sql(FuturesPositionTable().Select(""));
  while (st.Step()) {
    FuturePositionState p;
    int i = 2;
    std::string key = ReadKey(st, 0, db.path(), "futures_positions", "position_key");
    VisitFuturesPositionRow(p, Reader{st, &i, db.path(), "futures_positions", "持仓 " + key});
    stored.emplace_back(std::move(key), std::move(p));
  }
  st.Reset();
  for (auto& [key, p] : stored) {
    LotsFromAverages(p.long_side);
    LotsFromAverages(p.short_side);
    StoreAllLots(db, key, p);
  }
}

// Columns each schema version added, with the value rows written before them
// take: version 2 holds the premium of option orders and positions.
struct AddedColumn {
  int version;
  const char* table;
  const char* column;
  const char* definition;
};
constexpr AddedColumn kAddedColumns[] = {
    {2, "orders", "frozen_premium", "REAL NOT NULL DEFAULT 0"},
    {2, "futures_positions", "premium", "REAL NOT NULL DEFAULT 0"},
};

// Brings a store of an earlier version up to date; inside the opening
// write transaction, so every process sees it whole or not at all.
void Migrate(SqliteDb& db, int64_t from) {
  for (const AddedColumn& c : kAddedColumns) {
    if (c.version <= from) continue;
    db.Exec(std::string("ALTER TABLE ") + c.table + " ADD COLUMN " + c.column + " " + c.definition);
  }
  if (from < 3) AddLots(db);
  db.Exec("PRAGMA user_version = " + std::to_string(PaperDb::kSchemaVersion));
}

int64_t ScalarOf(SqliteDb& db, const std::string& sql) {
  Statement& s = db.Sql(sql);
  int64_t v = s.Step() ? s.Int(0) : 0;
  s.Reset();
  return v;
}

// What the file's header says, before SQLite is asked: a cut or foreign
// file, or a newer schema, is refused without opening it for writing.
void CheckHeader(const std::string& path) {
  std::string head, why;
  off_t size = 0;
  if (regular_file::ReadHead(path, 100, &head, &size, &why) != regular_file::Read::kDone) {
    RefuseStore(path, why);
  }
  const auto* h = reinterpret_cast<const unsigned char*>(head.data());
  if (head.size() != 100 || std::memcmp(h, "SQLite format 3", 16) != 0) {
    RefuseStore(path, "不是 SQLite 数据库");
  }
  const uint32_t page = (h[16] << 8 | h[17]) == 1 ? 65536u : (h[16] << 8 | h[17]);
  if (page < 512 || static_cast<uint64_t>(size) % page != 0) RefuseStore(path, "文件不完整");
  // SQLite keeps the version as a signed number.
  const auto version =
      static_cast<int32_t>(uint32_t{h[60]} << 24 | uint32_t{h[61]} << 16 | h[62] << 8 | h[63]);
  if (version < 0) RefuseStore(path, "格式版本 " + std::to_string(version) + " 未知");
  if (version > PaperDb::kSchemaVersion) {
    RefuseStore(path, "由更新的版本写入 (格式 " + std::to_string(version) + "), 本版本不能使用");
  }
}

// A writer killed while a new store was switched to its write-ahead log
// leaves a hot journal: rolled back (RollBackHotJournal), the store is as its
// last commit left it, empty after an interrupted creation. Whether it still
// holds a page.
bool HoldsPageAfterJournal(const std::string& path) {
  RollBackHotJournal(path);
  struct stat seen{};
  return ::lstat(path.c_str(), &seen) == 0 && seen.st_size > 0;
}

// What a login refused for another process of the account holding the store
// in a write transaction for longer than the busy wait.
constexpr const char* kHeldElsewhere =
    "本账户的另一个进程占用它已超过 30 秒 (可能已被暂停, 如 Ctrl+Z 或 kill -STOP), "
    "请让那个进程继续运行或结束它, 然后重试";

// A file of the store that this account may use: a regular file of the
// current user, or none.
void CheckStoreFile(const std::string& store, const std::string& file) {
  const std::string named = file == store ? std::string() : file + " ";
  if (std::string why = StoreFileProblem(file); !why.empty()) RefuseStore(store, named + why);
}

// Which of the files beside a store were there before a login looked at it.
struct Beside {
  bool wal = false, shm = false, owners = false;
  off_t wal_size = 0;
};

Beside FilesBeside(const std::string& path) {
  Beside found;
  struct stat seen{};
  if (::lstat((path + "-wal").c_str(), &seen) == 0) {
    found.wal = true;
    found.wal_size = seen.st_size;
  }
  found.shm = ::lstat((path + "-shm").c_str(), &seen) == 0;
  found.owners = ::lstat((path + "-owners").c_str(), &seen) == 0;
  return found;
}

// A store emptied or gone while a file beside it tells of an account (its
// owners file, a log holding changes): refused, those files kept, saying how
// to get the account back or to start a new one.
[[noreturn]] void RefuseLostStore(const std::string& path, const std::string& what, bool owners,
                                  bool wal) {
  std::string signs;
  if (owners) signs = path + "-owners";
  if (wal) signs += (signs.empty() ? "" : " 和 ") + path + "-wal";
  RefuseStore(path, "已损坏: " + what + ", 而 " + signs + " 表明曾有账户: 请从备份恢复 " + path +
                        " 后再试; 若要放弃这个账户, 移走 " + signs + " 后再试");
}

// Locks bytes [start, start + length) of `fd` for writing, without waiting;
// dropped when the descriptor closes.
bool LockForWriting(int fd, off_t start, off_t length) {
  struct flock lock{};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// SQLite's lock bytes in a database file (pending, reserved, shared): every
// connection holds part of them for as long as it has a store in
// write-ahead mode open, so holding all of them for writing tells that no
// connection has the store open, and keeps any from opening it.
constexpr off_t kSqliteLockBytes = 0x40000000;
constexpr off_t kSqliteLockLength = 512;

// A refused login leaves the files it found: what its own connections made
// beside the store (an empty log, the log's index, the owners file) is
// removed, as SQLite's last connection removes its files, only while no
// other connection has the store open and no process holds an owner slot.
void LeaveAsFound(const std::string& path, const Beside& found) {
  if (found.wal && found.shm && found.owners) return;
  std::string why;
  regular_file::Fd db = regular_file::Open(path, O_RDWR, &why);
  if (!db || !LockForWriting(db.get(), kSqliteLockBytes, kSqliteLockLength)) return;
  struct stat seen{};
  const std::string wal = path + "-wal";
  if (!found.wal && ::lstat(wal.c_str(), &seen) == 0 && seen.st_size == 0) ::unlink(wal.c_str());
  if (!found.shm) ::unlink((path + "-shm").c_str());
  if (!found.owners) {
    regular_file::Fd owners = regular_file::Open(path + "-owners", O_RDWR, &why);
    if (owners && LockForWriting(owners.get(), 0, kMaxSlots)) {
      ::unlink((path + "-owners").c_str());
    }
  }
}

// The owners file, with one of its slots locked for as long as it stays
// open. A file removed after it was opened (LeaveAsFound) is opened anew: a
// slot of a removed file would hold nothing.
regular_file::Fd TakeSlot(const std::string& path, int64_t* slot) {
  const std::string owners_path = path + "-owners";
  for (;;) {
    std::string why;
    regular_file::Fd fd = regular_file::Open(owners_path, O_RDWR | O_CREAT, &why);
    if (!fd) {
      if (std::string place = ReadOnlyPlace({owners_path}); !place.empty()) {
        RefuseStore(path, "无法写入: " + place);
      }
      RefuseStore(owners_path, why);
    }
    *slot = 0;
    for (int64_t i = 1; i < kMaxSlots && *slot == 0; ++i) {
      if (LockForWriting(fd.get(), i, 1)) *slot = i;
    }
    if (*slot == 0) RefuseStore(path, "同时使用的进程过多");
    struct stat held{}, named{};
    if (::fstat(fd.get(), &held) == 0 && ::stat(owners_path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      return fd;
    }
  }
}

// Tables, indexes, triggers and views the schema does not make would run or
// be read with the store's own: refused.
void CheckSchemaObjects(SqliteDb& db) {
  static const std::set<std::string> kMade = [] {
    std::set<std::string> made = {"state", "orders_rev", "futures_positions_rev",
                                  "stock_positions_rev"};
    for (const Table* t :
         {&FuturesAccountTable(), &StockAccountTable(), &FuturesPositionTable(), &FuturesLotTable(),
          &StockPositionTable(), &OrderTable(), &TradeTable()}) {
      made.insert(t->name);
    }
    return made;
  }();
  Statement& st = db.Sql("SELECT type, name FROM sqlite_master");
  while (st.Step()) {
    const std::string type = st.Text(0), name = st.Text(1);
    const bool own = (type == "table" || type == "index") &&
                     (kMade.count(name) > 0 || name.rfind("sqlite_", 0) == 0);
    if (!own) {
      st.Reset();
      RefuseStore(db.path(), "已损坏: 有本数据库不建立的 " + utf8_text::Repaired(type) + " " +
                                 utf8_text::Repaired(name));
    }
  }
  st.Reset();
}
}  // namespace

std::string PaperDbPath(const std::string& name) {
  std::string json = PaperAccountPath(name);
  return json.substr(0, json.size() - 5) + ".db";
}

PaperDb::PaperDb(std::unique_ptr<SqliteDb> db, regular_file::Fd owners, int64_t slot)
    : db_(std::move(db)), owners_fd_(std::move(owners)), slot_(slot) {}

PaperDb::~PaperDb() {
  if (db_ && !ReadOnlyFile(DatabaseFiles(db_->path())).empty()) CloseAsItIs();
  db_.reset();  // before the owner slot is given up
}

void PaperDb::CloseAsItIs() {
  if (!db_) return;
  sqlite3_db_config(db_->raw(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  db_.reset();
}

void PaperDb::RefuseUnwritable() {
  const std::string& path = db_->path();
  if (std::string file = ReadOnlyFile(DatabaseFiles(path)); !file.empty()) {
    throw corvlib::Error("模拟账户数据库 " + path + " 无法写入: " + file);
  }
}

std::unique_ptr<PaperDb> PaperDb::Open(const std::string& path, PaperAccount& state, bool* stored,
                                       std::vector<std::string>* tightened,
                                       const StoreBounds& bounds) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  const std::string failure = atomic_file::MakePrivateFolders(folder.string());
  // A folder of another user, or one that cannot be entered, is what keeps
  // a folder below it from being made.
  if (std::string why = StoreFolderProblem(path); !why.empty()) RefuseStore(path, why);
  if (!failure.empty()) RefuseStore(path, failure);
  // A pipe, a device or a folder in the place of the store or of a file
  // beside it would block or fail the first read; a link would lead the
  // store's writes elsewhere; another user's file is not this account's.
  CheckStoreFile(path, path);
  for (const char* suffix : kBesideStore) CheckStoreFile(path, path + suffix);
  // Looked at before the store's size: a process creating the store makes
  // the files beside it only once the store holds its first page.
  const Beside found = FilesBeside(path);
  struct stat file{};
  const bool existed = ::lstat(path.c_str(), &file) == 0;
  if (existed && file.st_size == 0 && (found.owners || found.wal_size > 0)) {
    RefuseLostStore(path, "文件为空", found.owners, found.wal_size > 0);
  }
  // A log without its store: opening the store anew would make a new account
  // and delete the log, the only copy of the account's changes since the
  // last checkpoint (after a kill, all of them).
  if (!existed && found.wal_size > 0) RefuseLostStore(path, "文件不存在", false, true);
  // Folders and files an older version, a copy or a restore left open.
  std::vector<std::string> paths = {folder.string(), path};
  if (folder.parent_path() == settings::DataRoot()) paths.push_back(folder.parent_path().string());
  for (const char* suffix : kBesideStore) paths.push_back(path + suffix);
  for (std::string& change : atomic_file::TightenOwnModes(paths)) {
    if (tightened) tightened->push_back(std::move(change));
  }
  try {
    return OpenChecked(path, existed && file.st_size > 0, state, stored, bounds);
  } catch (const SqliteBusy&) {
    LeaveAsFound(path, found);
    RefuseStore(path, kHeldElsewhere);
  } catch (...) {
    LeaveAsFound(path, found);
    throw;
  }
}

std::unique_ptr<PaperDb> PaperDb::OpenChecked(const std::string& path, bool existed,
                                              PaperAccount& state, bool* stored,
                                              const StoreBounds& bounds) {
  PaperAccount loaded;
  bool found = false;
  PaperDb probe(nullptr, regular_file::Fd(), 0);  // what the check read
  if (existed) {
    if (std::string file = UnreadableFile(DatabaseFiles(path)); !file.empty()) {
      RefuseStore(path, "无法读取: " + file);
    }
    // Written through a mapping of its index: a file that may not be written
    // is refused before SQLite makes that index.
    if (std::string file = ReadOnlyFile(DatabaseFiles(path)); !file.empty()) {
      RefuseStore(path, "无法写入: " + file);
    }
    // A foreign file is refused before a journal beside it is rolled into it.
    CheckHeader(path);
    try {
      existed = HoldsPageAfterJournal(path);
    } catch (const SqliteBusy&) {
      throw;
    } catch (const SqliteError& e) {
      RefuseStore(path, DescribeStoreFailure(e));
    }
  }
  if (existed) {
    // Read and checked whole through a read-only connection: nothing of a
    // store that turns out unusable is ever written. One read transaction,
    // so that a schema another process commits meanwhile is seen whole or
    // not at all; a lock held elsewhere is waited for as by the writer.
    CheckHeader(path);  // as a journal rolled back left it
    RetryWhileBusy([&] {
      SqliteDb reader(path, SQLITE_OPEN_READONLY);
      reader.WaitWhenBusy();
      try {
        reader.Exec("BEGIN");
        const int64_t version = ScalarOf(reader, "PRAGMA user_version");
        if (version > kSchemaVersion) {
          RefuseStore(path,
                      "由更新的版本写入 (格式 " + std::to_string(version) + "), 本版本不能使用");
        }
        Statement& check = reader.Sql("PRAGMA quick_check");
        std::string verdict = check.Step() ? check.Text(0) : "";
        check.Reset();
        if (verdict != "ok") RefuseStore(path, "已损坏: " + utf8_text::Repaired(verdict));
        CheckSchemaObjects(reader);
        if (version == kSchemaVersion) {
          found = probe.Load(reader, loaded, bounds);
        } else if (version >= 1) {
          // An earlier schema: read once brought up to date below.
        } else if (ScalarOf(reader, "SELECT count(*) FROM sqlite_master") != 0) {
          RefuseStore(path, "格式版本 " + std::to_string(version) + " 未知");
        }
        reader.Exec("COMMIT");
      } catch (const SqliteBusy&) {
        throw;
      } catch (const SqliteError& e) {
        RefuseStore(path, DescribeStoreFailure(e));
      } catch (const corvlib::Error& e) {
        if (std::string(e.what()).find(path) == std::string::npos) RefuseStore(path, e.what());
        throw;
      }
    });
  } else {
    // Created private before SQLite sees it; its -wal and -shm files take
    // the same mode.
    std::string why;
    if (!regular_file::Open(path, O_RDWR | O_CREAT, &why)) RefuseStore(path, why);
  }

  // Switched to its write-ahead log (which writes the store's first page)
  // before the owners file is made: an empty store beside one is damage.
  std::unique_ptr<SqliteDb> db;
  try {
    db = std::make_unique<SqliteDb>(path, SQLITE_OPEN_READWRITE);
    db->UseWalWithFullSync();
  } catch (const SqliteBusy&) {
    throw;
  } catch (const SqliteError& e) {
    if (db) sqlite3_db_config(db->raw(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    RefuseStore(path, DescribeStoreFailure(e));
  }
  int64_t slot = 0;
  regular_file::Fd owners_fd = TakeSlot(path, &slot);
  std::unique_ptr<PaperDb> store(new PaperDb(std::move(db), std::move(owners_fd), slot));
  try {
    RetryWhileBusy([&] { store->db_->Exec("BEGIN IMMEDIATE"); });
  } catch (const SqliteBusy&) {
    store->CloseAsItIs();
    throw;
  } catch (const SqliteError& e) {
    store->CloseAsItIs();
    RefuseStore(path, DescribeStoreFailure(e));
  }
  SqliteDb& d = *store->db_;
  try {
    const int64_t version = ScalarOf(d, "PRAGMA user_version");
    if (version == 0) {
      for (const std::string& sql : SchemaSql()) d.Exec(sql);
    } else if (version < kSchemaVersion) {
      Migrate(d, version);
      // The first schemas' stores were read whatever account they named:
      // from now on they name the one that opened them.
      if (!bounds.key.empty()) d.Sql("UPDATE state SET key=?").Bind(1, bounds.key).Run();
    } else if (version != kSchemaVersion) {
      RefuseStore(path, "格式版本 " + std::to_string(version) + " 未知");
    }
    if (found) {
      store->rev_ = probe.rev_;
      store->last_trade_row_ = probe.last_trade_row_;
      store->owners_ = std::move(probe.owners_);
      store->positions_ = std::move(probe.positions_);
      store->settled_at_ = probe.settled_at_;
      store->trades_stored_[loaded.BookId()] = loaded.trades().size();
      store->CatchUp(loaded, nullptr);  // what others wrote since the check
    } else {
      // Another process may have created the account meanwhile, or the
      // store was of an earlier schema.
      PaperDb& s = *store;
      found = s.Load(d, loaded, bounds);
      s.trades_stored_[loaded.BookId()] = loaded.trades().size();
    }
    d.Exec("COMMIT");
  } catch (...) {
    // SQLite may have rolled back already (a failed COMMIT): Rollback keeps
    // the failure that says why. The files stay as they were.
    store->Rollback();
    store->CloseAsItIs();
    try {
      throw;
    } catch (const SqliteBusy&) {
      throw;
    } catch (const SqliteError& e) {
      RefuseStore(path, DescribeStoreFailure(e));
    }
  }
  store->data_version_ = ScalarOf(d, "PRAGMA data_version");
  if (found) state = std::move(loaded);
  *stored = found;
  return store;
}

namespace {

// The state row; false when there is none.
bool ReadStateRow(SqliteDb& db, StateRow& row, int64_t* rev) {
  Statement& st = db.Sql(StateTable().Select("WHERE id=1"));
  if (!st.Step()) {
    st.Reset();
    return false;
  }
  *rev = st.Int(1);
  int i = 2;
  VisitStateRow(row, Reader{st, &i, db.path(), "state"});
  st.Reset();
  return true;
}

// The account row of a book: every stored account has one.
template <class State, class Visit>
void ReadAccountRow(SqliteDb& db, const Table& table, State& account, Visit visit) {
  Statement& st = db.Sql(table.Select("WHERE id=1"));
  const bool found = st.Step();
  if (found) {
    int i = 1;
    visit(account, Reader{st, &i, db.path(), table.name, "账户"});
  }
  st.Reset();
  if (!found) RefuseStore(db.path(), std::string("已损坏: 缺少表 ") + table.name + " 的账户行");
}

// The account row and the positions written after revision `since`, of the
// book's own tables.
void ReadBookRows(SqliteDb& db, FuturesBook& b, int64_t since, const StoreChecks& checks,
                  StoredPositions& positions) {
  ReadAccountRow(db, FuturesAccountTable(), b.account,
                 [](auto& a, auto f) { VisitFutureAccount(a, f); });
  checks.FuturesAccount(b.account);
  positions.Read(db, b, since, checks);
}

void ReadBookRows(SqliteDb& db, StockBook& b, int64_t since, const StoreChecks& checks,
                  StoredPositions& positions) {
  ReadAccountRow(db, StockAccountTable(), b.account,
                 [](auto& a, auto f) { VisitStockAccount(a, f); });
  checks.StockAccount(b.account);
  positions.Read(db, b, since, checks);
}

// The account row, which moves with every change, and the positions that
// changed.
void WriteBookRows(SqliteDb& db, FuturesBook& b, int64_t rev, bool settled,
                   StoredPositions& positions) {
  Statement& st = db.Sql(FuturesAccountTable().Insert());
  st.Bind(1, int64_t{1});
  int i = 2;
  VisitFutureAccount(b.account, Binder{st, &i});
  st.Run();
  positions.Write(db, b, rev, settled);
}

void WriteBookRows(SqliteDb& db, StockBook& b, int64_t rev, bool, StoredPositions& positions) {
  Statement& st = db.Sql(StockAccountTable().Insert());
  st.Bind(1, int64_t{1});
  int i = 2;
  VisitStockAccount(b.account, Binder{st, &i});
  st.Run();
  positions.Write(db, b, rev);
}

// Lots are read under their position's row: lots of no row would never be
// read, and taken for the position's once a row of that key is written.
void CheckLotsHaveRows(SqliteDb& db, const StoreChecks& checks) {
  Statement& st = db.Sql(
      "SELECT position_key FROM futures_lots WHERE position_key NOT IN "
      "(SELECT position_key FROM futures_positions) LIMIT 1");
  if (st.Step()) {
    const std::string key = StoredValueText(st, 0);
    st.Reset();
    checks.Damaged("表 futures_lots 的 position_key 为 " + key + ", 而表 futures_positions " +
                   "没有这个持仓");
  }
  st.Reset();
}

int OrderIdColumn() {
  static const int column = OrderTable().ColumnOf("order_id");
  return column;
}

int TradeIdColumn() {
  static const int column = TradeTable().ColumnOf("trade_id");
  return column;
}

}  // namespace

bool PaperDb::Load(SqliteDb& db, PaperAccount& a, const StoreBounds& bounds) {
  a = PaperAccount();
  owners_.clear();
  positions_.Clear();
  last_trade_row_ = 0;
  trades_stored_[kFuturesBook] = trades_stored_[kStockBook] = 0;
  StateRow row;
  const bool found = ReadStateRow(db, row, &rev_);
  // The clock read once the rows are in view: none committed by a process of
  // the same clock is after it.
  StoreBounds held = bounds;
  if (held.clock) held.now = held.clock();
  const StoreChecks checks(db.path(), std::move(held));
  if (!found) {
    // Without it the rows would be taken for a new account's and written over.
    for (const Table* t :
         {&FuturesAccountTable(), &StockAccountTable(), &FuturesPositionTable(), &FuturesLotTable(),
          &StockPositionTable(), &OrderTable(), &TradeTable()}) {
      const int64_t rows = ScalarOf(db, std::string("SELECT count(*) FROM ") + t->name);
      if (rows > 0) {
        checks.Damaged(std::string("缺少表 state 的账户状态行, 而表 ") + t->name + " 有 " +
                       std::to_string(rows) + " 行");
      }
    }
    return false;
  }
  checks.Owner(row.key, row.stock);
  a.key = row.key;
  if (row.stock) a.book.emplace<StockBook>();
  TakeStateRow(row, a);
  settled_at_ = a.last_settlement;
  ReadRows(db, a, -1, nullptr, checks);
  CheckLotsHaveRows(db, checks);
  checks.Account(a);
  return true;
}

void PaperDb::ReadRows(SqliteDb& db, PaperAccount& a, int64_t since, std::set<std::string>* changed,
                       const StoreChecks& checks) {
  const std::string& path = db.path();
  a.Visit([&](auto& book) { ReadBookRows(db, book, since, checks, positions_); });
  const int own = a.BookId();
  {
    OrderMap& orders = a.orders();
    Statement& st = db.Sql(OrderTable().Select("WHERE rev>?"));
    st.Bind(1, since);
    while (st.Step()) {
      // A store holds one account, so one book: rows of another are not its.
      if (st.Int(0) != own) continue;
      SimOrder o;
      int i = 3;
      VisitOrder(o, Reader{st, &i, path, "orders", "委托单 " + st.Text(OrderIdColumn())});
      checks.Order(o);
      owners_[{own, o.order_id}] = st.Int(1);
      if (changed) changed->insert(o.order_id);
      orders[o.order_id] = o;
    }
    st.Reset();
  }
  {
    std::vector<SimTrade>& trades = a.trades();
    Statement& st = db.Sql(TradeTable().Select("WHERE row>? ORDER BY row"));
    st.Bind(1, last_trade_row_);
    while (st.Step()) {
      last_trade_row_ = st.Int(0);
      if (st.Int(1) != own) continue;
      SimTrade t;
      int i = 2;
      VisitTrade(t, Reader{st, &i, path, "trades", "成交 " + st.Text(TradeIdColumn())});
      checks.Trade(t);
      trades.push_back(t);
      ++trades_stored_[own];
    }
    st.Reset();
  }
}

void PaperDb::CatchUp(PaperAccount& a, std::set<std::string>* changed) {
  int64_t rev = 0;
  StateRow head;
  if (!ReadStateRow(*db_, head, &rev) || rev == rev_) return;
  TakeStateRow(head, a);
  ReadRows(*db_, a, rev_, changed, StoreChecks(db_->path(), {}));
  rev_ = rev;
  settled_at_ = a.last_settlement;
}

void PaperDb::Begin(PaperAccount& state, std::set<std::string>& changed) {
  RefuseUnwritable();
  try {
    db_->Exec("BEGIN IMMEDIATE");
  } catch (const SqliteBusy&) {
    RefuseStore(db_->path(), kHeldElsewhere);
  }
  try {
    CatchUp(state, &changed);
  } catch (...) {
    Rollback();
    throw;
  }
}

void PaperDb::Poll(PaperAccount& state, std::set<std::string>& changed) {
  RefuseUnwritable();
  const int64_t version = ScalarOf(*db_, "PRAGMA data_version");
  if (version == data_version_) return;
  // One read transaction: every row from the same commit.
  db_->Exec("BEGIN");
  try {
    CatchUp(state, &changed);
    db_->Exec("COMMIT");
  } catch (...) {
    Rollback();
    throw;
  }
  data_version_ = version;
}

void PaperDb::Write(PaperAccount& a, const std::set<std::string>* orders) {
  const int64_t rev = rev_ + 1;
  {
    Statement& st = db_->Sql(StateTable().Insert());
    st.Bind(1, int64_t{1}).Bind(2, rev);
    int i = 3;
    const StateRow row = StateRowOf(a);
    VisitStateRow(row, Binder{st, &i});
    st.Run();
  }
  // A settlement carries every lot over at a new price: each list anew.
  const bool settled = a.last_settlement != settled_at_;
  a.Visit([&](auto& book) { WriteBookRows(*db_, book, rev, settled, positions_); });
  const int book = a.BookId();
  const OrderMap& all = a.orders();
  auto put = [&](const SimOrder& o) {
    auto [it, fresh] = owners_.try_emplace({book, o.order_id}, slot_);
    Statement& st = db_->Sql(OrderTable().Insert());
    st.Bind(1, int64_t{book}).Bind(2, it->second).Bind(3, rev);
    int i = 4;
    VisitOrder(o, Binder{st, &i});
    st.Run();
  };
  if (orders == nullptr) {
    for (const auto& [id, o] : all) put(o);
  } else {
    for (const std::string& id : *orders) {
      if (auto it = all.find(id); it != all.end()) put(it->second);
    }
  }
  const std::vector<SimTrade>& trades = a.trades();
  for (size_t& n = trades_stored_[book]; n < trades.size(); ++n) {
    // Appended, never replacing: a fresh row id after the last.
    Statement& st = db_->Sql(TradeTable().Insert("INSERT"));
    st.BindNull(1).Bind(2, int64_t{book});
    int i = 3;
    VisitTrade(trades[n], Binder{st, &i});
    st.Run();
    last_trade_row_ = sqlite3_last_insert_rowid(db_->raw());
  }
  db_->Exec("COMMIT");
  rev_ = rev;
  settled_at_ = a.last_settlement;
}

void PaperDb::Commit(PaperAccount& state, const std::set<std::string>& orders) {
  Write(state, &orders);
}

void PaperDb::CommitAll(PaperAccount& state) { Write(state, nullptr); }

void PaperDb::CommitNothing() { db_->Exec("COMMIT"); }

void PaperDb::Rollback() { sqlite3_exec(db_->raw(), "ROLLBACK", nullptr, nullptr, nullptr); }

bool PaperDb::Mine(int book, const std::string& order_id) const {
  auto it = owners_.find({book, order_id});
  return it == owners_.end() || it->second == slot_;
}

bool PaperDb::SlotAlive(int64_t slot) const {
  if (slot == slot_) return true;
  struct flock lock{};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = slot;
  lock.l_len = 1;
  if (::fcntl(owners_fd_.get(), F_OFD_GETLK, &lock) != 0) return true;
  return lock.l_type != F_UNLCK;
}

std::vector<std::string> PaperDb::Orphaned(const PaperAccount& a) const {
  const int book = a.BookId();
  std::vector<std::string> orphaned;
  std::map<int64_t, bool> alive;  // one look per owner
  for (const std::string& id : a.AliveOrderIds()) {
    auto it = owners_.find({book, id});
    if (it == owners_.end() || it->second == slot_) continue;
    auto [known, fresh] = alive.try_emplace(it->second, false);
    if (fresh) known->second = SlotAlive(it->second);
    if (!known->second) orphaned.push_back(id);
  }
  return orphaned;
}

std::vector<std::string> PaperDb::TakeOver(const PaperAccount& a) {
  std::vector<std::string> taken = Orphaned(a);
  for (const std::string& id : taken) owners_[{a.BookId(), id}] = slot_;
  return taken;
}

void PaperDb::Reload(PaperAccount& state) {
  RefuseUnwritable();
  Rollback();
  Load(*db_, state);
  data_version_ = ScalarOf(*db_, "PRAGMA data_version");
}

}  // namespace corvlib::exchange
