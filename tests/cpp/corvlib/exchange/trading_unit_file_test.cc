#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "exchange/trading_units.h"
#include "support/sqlite_query.h"
#include "support/temp_home.h"

namespace corvlib::exchange {
namespace {

using ::lumora2::testing::QueryRows;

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

}  // namespace
}  // namespace corvlib::exchange
