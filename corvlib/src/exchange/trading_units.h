#pragma once

#include <memory>
#include <string>
#include <vector>

#include "corvlib/trading_unit_service.h"

namespace corvlib::exchange {

// The trading-unit database of one API object and its data file: a JSON
// mirror of each account's unit positions and unit accounts, rewritten
// atomically after every change.
class TradingUnitStore : public TradingUnitService {
 public:
  explicit TradingUnitStore(std::string path)
      : db_(std::make_shared<TradingUnitNodeDb>()), path_(std::move(path)) {}

  void DeleteTradingUnit(const std::string& account_key, int unit) override;
  std::vector<int> ListTradingUnits(const std::string& account_key) override;
  std::shared_ptr<TradingUnitNodeDb> GetNodeDb() override { return db_; }

  // Rewrites the account's entry of the data file from the database.
  void Save(const std::string& account_key);

 private:
  std::shared_ptr<TradingUnitNodeDb> db_;
  std::string path_;
};

}  // namespace corvlib::exchange
