#include "accounts/trading_unit.h"

#include <filesystem>
#include <stdexcept>

#include "base/atomic_file.h"
#include "corvlib/settings.h"

namespace lumora2 {

std::string TradingUnitDataDirectory() { return corvlib::settings::DataRoot() + "/data"; }

void TradingUnit::SetUnitId(int32_t unit) {
  // Read as unsigned, a negative unit lands far above 99.
  const auto as_unsigned = static_cast<uint32_t>(unit);
  if (as_unsigned < 1 || as_unsigned > 99) throw std::invalid_argument(kTradingUnitError);
  // The folder first: a failure must not leave a unit without its data file.
  const std::filesystem::path directory = TradingUnitDataDirectory();
  // Private folders; when that fails, create_directories raises the file
  // system's own error.
  if (!atomic_file::MakePrivateFolders(directory.string()).empty()) {
    std::filesystem::create_directories(directory);
  }
  path_ = (directory / "trade_unit.db").string();
  unit_ = unit;
}

}  // namespace lumora2
