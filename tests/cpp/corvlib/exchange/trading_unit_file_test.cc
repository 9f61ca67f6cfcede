#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "corvlib/error.h"
#include "exchange/trading_units.h"
#include "support/sqlite_query.h"
#include "support/temp_home.h"

namespace corvlib::exchange {
namespace {

using ::lumora2::testing::QueryRows;

namespace fs = std::filesystem;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Exec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  sqlite3_close(db);
}

// A trading-unit file as the first release wrote it, with one unit account.
void WriteFirstVersion(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  const char* sql =
      "CREATE TABLE unit_positions(account_key TEXT NOT NULL, unit_id INTEGER NOT NULL,"
      " exchange_id TEXT NOT NULL, instrument_id TEXT NOT NULL, volume_long_today INTEGER,"
      " volume_long_his INTEGER, volume_short_today INTEGER, volume_short_his INTEGER,"
      " open_price_long REAL, open_price_short REAL, close_profit REAL, margin REAL,"
      " PRIMARY KEY(account_key, unit_id, exchange_id, instrument_id)) STRICT;"
      "CREATE TABLE unit_accounts(account_key TEXT NOT NULL, unit_id INTEGER NOT NULL,"
      " balance REAL, close_profit REAL, position_profit REAL, commission REAL, margin REAL,"
      " PRIMARY KEY(account_key, unit_id)) STRICT;"
      "INSERT INTO unit_accounts VALUES('other', 1, 100, 0, 0, 0, 0);"
      "PRAGMA user_version = 1";
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

TEST(TradingUnitFileTest, FirstVersionGainsTheOptionColumnsAndKeepsItsRows) {
  ::lumora2::testing::TempHome home;
  const std::string path = (home.path() / "trade_unit.db").string();
  WriteFirstVersion(path);
  TradingUnitStore store(path);
  store.Save("u1");  // opens the file: brought up to date, then written
  EXPECT_EQ(QueryRows(path, "PRAGMA user_version"), (std::vector<std::vector<std::string>>{{"2"}}));
  EXPECT_EQ(
      QueryRows(path, "SELECT account_key, balance, premium, market_value FROM unit_accounts"),
      (std::vector<std::vector<std::string>>{{"other", "100.0", "", ""}}));
  EXPECT_EQ(QueryRows(path,
                      "SELECT count(*) FROM pragma_table_info('unit_positions')"
                      " WHERE name LIKE 'market_value_%'"),
            (std::vector<std::vector<std::string>>{{"2"}}));
  // Opened again by a later process: nothing to add twice.
  TradingUnitStore again(path);
  again.Save("u1");
  EXPECT_EQ(QueryRows(path, "SELECT count(*) FROM unit_accounts"),
            (std::vector<std::vector<std::string>>{{"1"}}));
}

// The check before the first write reads the file by an URI: a folder whose
// name holds what an URI reads otherwise, a file another process has open
// (its -wal beside it) and a first-version file all open as they are.
TEST(TradingUnitFileTest, HonestFilesOpenWhateverTheirPathAndWhoeverHasThemOpen) {
  ::lumora2::testing::TempHome home;
  const fs::path folder = home.path() / "a?b#c%41 d&mode=rw";
  fs::create_directories(folder);
  const std::string path = (folder / "trade_unit.db").string();
  TradingUnitStore(path).Save("u1");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(other, "BEGIN; SELECT count(*) FROM unit_accounts", nullptr, nullptr, nullptr),
      SQLITE_OK);
  ASSERT_TRUE(fs::exists(path + "-wal"));
  EXPECT_NO_THROW(TradingUnitStore(path).Save("u2"));
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_NO_THROW(TradingUnitStore(path).Save("u3"));

  const std::string first = (home.path() / "first.db").string();
  WriteFirstVersion(first);
  EXPECT_NO_THROW(TradingUnitStore(first).Save("u1"));
}

// Damage is found before the file is written: refused in the store's words,
// the file byte for byte as it was, nothing made beside it.
TEST(TradingUnitFileTest, ADamagedFileIsRefusedBeforeAnyWrite) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> write;  // an honest file of its version
    std::function<void(const std::string&)> damage;
    std::string refusal;  // after "无法使用: "
  };
  const auto saved = [](const std::string& path) { TradingUnitStore(path).Save("u1"); };
  const auto overwrite_page_2 = [](const std::string& path) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(4096);
    file << std::string(4096, '\x07');
  };
  const Case cases[] = {
      {"a page overwritten", saved, overwrite_page_2, "已损坏: "},
      {"a column dropped", saved,
       [](const std::string& path) { Exec(path, "ALTER TABLE unit_positions DROP COLUMN margin"); },
       "已损坏: 表 unit_positions 缺少字段 margin"},
      {"a first-version column dropped", WriteFirstVersion,
       [](const std::string& path) { Exec(path, "ALTER TABLE unit_accounts DROP COLUMN balance"); },
       "已损坏: 表 unit_accounts 缺少字段 balance"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::lumora2::testing::TempHome home;
    const std::string path = (home.path() / "trade_unit.db").string();
    c.write(path);
    c.damage(path);
    ASSERT_FALSE(fs::exists(path + "-wal"));
    const std::string before = Bytes(path);
    try {
      TradingUnitStore(path).Save("u1");
      ADD_FAILURE() << "saved";
    } catch (const corvlib::Error& e) {
      const std::string refusal = "交易单元数据文件 " + path + " 无法使用: " + c.refusal;
      EXPECT_EQ(std::string(e.what()).rfind(refusal, 0), 0u) << e.what();
    }
    EXPECT_EQ(Bytes(path), before);
    EXPECT_FALSE(fs::exists(path + "-wal"));
    EXPECT_FALSE(fs::exists(path + "-shm"));
  }
}

// A journal beside a damaged file (left by a writer of a release before the
// write-ahead log) is finished first when hot, then the file is checked: the
// damage is refused, and an empty journal changes nothing of the file.
TEST(TradingUnitFileTest, ADamagedFileBesideAJournalIsRefusedAfterTheJournal) {
  const auto overwrite_page_2 = [](const std::string& path) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(4096);
    file << std::string(4096, '\x07');
  };
  for (const bool hot : {false, true}) {
    SCOPED_TRACE(hot ? "a hot journal" : "an empty journal");
    ::lumora2::testing::TempHome home;
    const std::string path = (home.path() / "trade_unit.db").string();
    const std::string journal = path + "-journal", kept = path + "-journal-kept";
    WriteFirstVersion(path);
    if (hot) {
      // A commit whose journal outlives it: what a kill before its removal leaves.
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE; UPDATE unit_accounts SET balance = 200", nullptr,
                             nullptr, nullptr),
                SQLITE_OK);
      fs::create_hard_link(journal, kept);
      ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(db);
      fs::rename(kept, journal);
      ASSERT_GT(fs::file_size(journal), 0u);
    } else {
      std::ofstream(journal).close();
    }
    overwrite_page_2(path);
    const std::string before = Bytes(path);
    try {
      TradingUnitStore(path).Save("u1");
      ADD_FAILURE() << "saved";
    } catch (const corvlib::Error& e) {
      const std::string refusal = "交易单元数据文件 " + path + " 无法使用: 已损坏: ";
      EXPECT_EQ(std::string(e.what()).rfind(refusal, 0), 0u) << e.what();
    }
    if (!hot) EXPECT_TRUE(Bytes(path) == before) << "the file was written";
    EXPECT_FALSE(fs::exists(path + "-wal"));
  }
}

}  // namespace
}  // namespace corvlib::exchange
