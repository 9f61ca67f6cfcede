#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "corvlib/trading_unit_service.h"
#include "exchange/sqlite_db.h"

namespace corvlib::exchange {

// The trading-unit database of one API object and its data file: an SQLite
// mirror of each account's unit positions and unit accounts, replaced in one
// transaction after every change (several processes may share the file). Deleting a unit drops its
// local data only: the counter keeps the lots, and the unit stays out of the database until an
// order names it again.
class TradingUnitStore : public TradingUnitService {
 public:
  explicit TradingUnitStore(std::string path)
      : db_(std::make_shared<TradingUnitNodeDb>()), path_(std::move(path)) {}

  void DeleteTradingUnit(const std::string& account_key, int unit) override;
  std::vector<int> ListTradingUnits(const std::string& account_key) override;
  std::shared_ptr<TradingUnitNodeDb> GetNodeDb() override { return db_; }

  // Rewrites the account's entry of the data file from the database.
  void Save(const std::string& account_key);
  // Takes the group's and others' bits off the data folder and file (an
  // older version, a copy or a restore may have left them open). Returns each
  // change made.
  std::vector<std::string> MakePrivate() const;

  // Whether the unit's records may be put: false once deleted.
  bool Kept(const std::string& account_key, int unit) const {
    return !deleted_.count({account_key, unit});
  }
  // An order names the unit again: its records come back.
  void Reopen(const std::string& account_key, int unit) { deleted_.erase({account_key, unit}); }

 private:
  std::shared_ptr<TradingUnitNodeDb> db_;
  // The data file, checked and opened at the first use.
  SqliteDb& File();
  SqliteDb& OpenFile();

  std::string path_;
  std::unique_ptr<SqliteDb> file_;  // opened at the first save
  std::set<std::pair<std::string, int>> deleted_;
};

}  // namespace corvlib::exchange
