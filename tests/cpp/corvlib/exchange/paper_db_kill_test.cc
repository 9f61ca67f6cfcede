// A paper store whose creating process was killed at any step opens at the
// next login: the process is forked and SIGKILLed at a chosen call SQLite makes
// to the file system, so the files are exactly what a kill -9 there leaves.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "exchange/paper_db.h"
#include "exchange/settlement_clock.h"
#include "support/china_time.h"
#include "support/temp_home.h"

namespace corvlib::exchange {
namespace {
namespace killed_store {

using corvlib::testing::At;

// The step at which the child dies.
enum class KillAt {
  kJournalDeleted,  // the switch to the write-ahead log written, its rollback journal still there
  kFirstLogWrite,   // the schema half written to the log
  kLogSynced,       // the schema's transaction in the log, before its commit returns
};

KillAt kill_at;
sqlite3_vfs* unix_vfs;
sqlite3_io_methods wrapped_methods;
const sqlite3_io_methods* unix_methods;

bool EndsWith(const char* name, const char* suffix) {
  const size_t n = std::strlen(name), s = std::strlen(suffix);
  return name != nullptr && n >= s && std::strcmp(name + n - s, suffix) == 0;
}

// A file of the log: its writes and syncs may kill.
struct LogFile {
  sqlite3_file base;
  sqlite3_file* real;
};

int LogWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  if (kill_at == KillAt::kFirstLogWrite) ::raise(SIGKILL);
  auto* log = reinterpret_cast<LogFile*>(f);
  return log->real->pMethods->xWrite(log->real, data, amount, offset);
}

int LogSync(sqlite3_file* f, int flags) {
  auto* log = reinterpret_cast<LogFile*>(f);
  const int rc = log->real->pMethods->xSync(log->real, flags);
  if (kill_at == KillAt::kLogSynced) ::raise(SIGKILL);
  return rc;
}

// Every other method passes through to the real file.
#define PASS(name)                                        \
  [](sqlite3_file* f, auto... args) {                     \
    auto* log = reinterpret_cast<LogFile*>(f);            \
    return log->real->pMethods->name(log->real, args...); \
  }

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* out) {
  auto* log = reinterpret_cast<LogFile*>(file);
  log->real = reinterpret_cast<sqlite3_file*>(log + 1);
  const int rc = unix_vfs->xOpen(unix_vfs, name, log->real, flags, out);
  if (rc != SQLITE_OK) {
    log->base.pMethods = nullptr;
    return rc;
  }
  if (unix_methods == nullptr) {
    unix_methods = log->real->pMethods;
    wrapped_methods = *unix_methods;
    wrapped_methods.xClose = [](sqlite3_file* f) {
      auto* log = reinterpret_cast<LogFile*>(f);
      return log->real->pMethods->xClose(log->real);
    };
    wrapped_methods.xRead = PASS(xRead);
    wrapped_methods.xTruncate = PASS(xTruncate);
    wrapped_methods.xFileSize = PASS(xFileSize);
    wrapped_methods.xLock = PASS(xLock);
    wrapped_methods.xUnlock = PASS(xUnlock);
    wrapped_methods.xCheckReservedLock = PASS(xCheckReservedLock);
    wrapped_methods.xFileControl = PASS(xFileControl);
    wrapped_methods.xSectorSize = PASS(xSectorSize);
    wrapped_methods.xDeviceCharacteristics = PASS(xDeviceCharacteristics);
    wrapped_methods.xShmMap = PASS(xShmMap);
    wrapped_methods.xShmLock = PASS(xShmLock);
    wrapped_methods.xShmBarrier = [](sqlite3_file* f) {
      auto* log = reinterpret_cast<LogFile*>(f);
      log->real->pMethods->xShmBarrier(log->real);
    };
    wrapped_methods.xShmUnmap = PASS(xShmUnmap);
    wrapped_methods.xFetch = PASS(xFetch);
    wrapped_methods.xUnfetch = PASS(xUnfetch);
    wrapped_methods.xWrite = PASS(xWrite);
    wrapped_methods.xSync = PASS(xSync);
  }
  static sqlite3_io_methods log_methods;
  log_methods = wrapped_methods;
  log_methods.xWrite = LogWrite;
  log_methods.xSync = LogSync;
  log->base.pMethods = name != nullptr && EndsWith(name, "-wal") ? &log_methods : &wrapped_methods;
  return SQLITE_OK;
}

int Delete(sqlite3_vfs* vfs, const char* name, int sync) {
  if (kill_at == KillAt::kJournalDeleted && EndsWith(name, "-journal")) ::raise(SIGKILL);
  return unix_vfs->xDelete(unix_vfs, name, sync);
}

// Makes every later connection of this process go through the file system
// above, which kills it at `at`.
void DieAt(KillAt at) {
  kill_at = at;
  unix_vfs = sqlite3_vfs_find("unix");
  static sqlite3_vfs vfs;
  vfs = *unix_vfs;
  vfs.zName = "killing";
  vfs.szOsFile = static_cast<int>(sizeof(LogFile)) + unix_vfs->szOsFile;
  vfs.xOpen = Open;
  vfs.xDelete = Delete;
  sqlite3_vfs_register(&vfs, 1);
}

StoreBounds Bounds() {
  StoreBounds bounds;
  bounds.now = At("2022-01-04 10:00:00");
  bounds.key = "killed";
  bounds.book = kFuturesBook;
  return bounds;
}

// Whether the child creating the store at `path` died by SIGKILL.
bool KilledCreating(const std::string& path, KillAt at) {
  const pid_t child = ::fork();
  if (child == 0) {
    DieAt(at);
    PaperAccount state;
    bool stored = false;
    try {
      PaperDb::Open(path, state, &stored, nullptr, Bounds());
    } catch (...) {
    }
    ::_exit(0);  // not killed: the step was never reached
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(PaperDbKilled, AStoreKilledWhileItWasMadeOpensAndKeepsWhatIsThenWritten) {
  for (const KillAt at : {KillAt::kJournalDeleted, KillAt::kFirstLogWrite, KillAt::kLogSynced}) {
    SCOPED_TRACE(static_cast<int>(at));
    ::lumora2::testing::TempHome home;
    const std::string path = PaperDbPath("killed");
    ASSERT_TRUE(KilledCreating(path, at));
    if (at == KillAt::kJournalDeleted) {
      // What a kill there leaves: the store's first page and a hot journal.
      struct stat seen{};
      ASSERT_EQ(::stat(path.c_str(), &seen), 0);
      EXPECT_EQ(seen.st_size, 4096);
      ASSERT_EQ(::stat((path + "-journal").c_str(), &seen), 0);
      EXPECT_GT(seen.st_size, 0);
    }
    PaperAccount state;
    bool stored = true;
    std::unique_ptr<PaperDb> db;
    ASSERT_NO_THROW(db = PaperDb::Open(path, state, &stored, nullptr, Bounds()));
    EXPECT_FALSE(stored);
    // The account written after it is there at the next open.
    PaperAccount made;
    made.key = "killed";
    made.last_settlement = LastSettlementAtOrBefore(At("2022-01-04 10:00:00"));
    made.book = FuturesBook(10000000);
    std::set<std::string> changed;
    db->Begin(made, changed);
    db->CommitAll(made);
    db.reset();
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
    PaperAccount read;
    ASSERT_NO_THROW(db = PaperDb::Open(path, read, &stored, nullptr, Bounds()));
    EXPECT_TRUE(stored);
    EXPECT_EQ(read.futures().account.balance, 10000000);
  }
}

// A foreign file put where such a store lay is refused for what it is: the
// journal beside it is never rolled into it (that would cut it to nothing and
// make a store there).
TEST(PaperDbKilled, AForeignFileBesideAHotJournalIsRefusedAndLeftAsItIs) {
  ::lumora2::testing::TempHome home;
  const std::string path = PaperDbPath("killed");
  ASSERT_TRUE(KilledCreating(path, KillAt::kJournalDeleted));
  const std::string foreign(4096, 'x');
  {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << foreign;
  }
  PaperAccount state;
  bool stored = false;
  try {
    PaperDb::Open(path, state, &stored, nullptr, Bounds());
    ADD_FAILURE() << "opened";
  } catch (const corvlib::Error& e) {
    EXPECT_EQ(std::string(e.what()), "模拟账户数据库 " + path + " 无法使用: 不是 SQLite 数据库");
  }
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == foreign) << "written";
  EXPECT_TRUE(std::filesystem::exists(path + "-journal"));
}

}  // namespace killed_store
}  // namespace
}  // namespace corvlib::exchange
