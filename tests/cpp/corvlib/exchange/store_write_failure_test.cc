#include "exchange/store_write_failure.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <fstream>

#include "support/temp_home.h"

namespace corvlib::exchange {
namespace {

// A full disk and a size limit cannot be made here: their codes are told
// apart as SQLite reports them.
TEST(StoreWriteFailure, NamesEachCauseFromTheFailure) {
  ::lumora2::testing::TempHome home;
  const std::string store = (home.path() / "a.db").string();
  std::ofstream(store) << "x";
  struct Case {
    int code;
    int system_errno;
    const char* cause;
  };
  for (const Case& c :
       {Case{SQLITE_FULL, 0, "磁盘已满"}, Case{SQLITE_IOERR, ENOSPC, "磁盘已满"},
        Case{SQLITE_IOERR, EDQUOT, "磁盘已满"}, Case{SQLITE_IOERR, EFBIG, "已达到文件大小上限"},
        Case{SQLITE_FULL, EFBIG, "已达到文件大小上限"},
        // Not an I/O failure: its errno is another call's.
        Case{SQLITE_CORRUPT, ENOSPC, ""}, Case{SQLITE_CONSTRAINT, EFBIG, ""},
        // Nothing to say of files that may be written.
        Case{SQLITE_IOERR, 0, ""}, Case{SQLITE_CANTOPEN, ENOENT, ""}}) {
    EXPECT_EQ(WriteFailureCause(c.code, c.system_errno, store), c.cause)
        << c.code << " " << c.system_errno;
  }
}

TEST(StoreWriteFailure, MissingFilesAndFoldersAreNotReadOnly) {
  ::lumora2::testing::TempHome home;
  const std::string store = (home.path() / "missing.db").string();
  EXPECT_EQ(ReadOnlyFile(DatabaseFiles(store)), "");
  EXPECT_EQ(ReadOnlyPlace(DatabaseFiles(store)), "");
  EXPECT_EQ(ReadOnlyPlace({(home.path() / "no-folder" / "x.db").string()}), "");
}

}  // namespace
}  // namespace corvlib::exchange
