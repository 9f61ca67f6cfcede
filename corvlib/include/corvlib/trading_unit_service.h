#pragma once

// The trading-unit service of an API object: the second record database,
// which holds per trading unit the unit's positions and its own account.

#include <memory>
#include <string>
#include <vector>

#include "corvlib/node_db.h"

namespace corvlib {

class TradingUnitService {
 public:
  virtual ~TradingUnitService() = default;
  // Removes the stored data of one unit of the account (0: every unit).
  virtual void DeleteTradingUnit(const std::string& account_key, int unit) = 0;
  // Units that hold stored data for the account, ascending.
  virtual std::vector<int> ListTradingUnits(const std::string& account_key) = 0;
  virtual std::shared_ptr<TradingUnitNodeDb> GetNodeDb() = 0;
};

}  // namespace corvlib
