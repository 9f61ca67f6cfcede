#include "accounts/trading_unit.h"

#include <filesystem>
#include <stdexcept>

#include "base/atomic_file.h"
#include "base/error.h"
#include "corvlib/settings.h"

namespace lumora2 {

std::string TradingUnitDataDirectory() { return corvlib::settings::DataRoot() + "/data"; }

void TradingUnit::SetUnitId(int32_t unit) {
  // Read as unsigned, a negative unit lands far above 99.
  const auto as_unsigned = static_cast<uint32_t>(unit);
  if (as_unsigned < 1 || as_unsigned > 99) throw std::invalid_argument(kTradingUnitError);
  // The folder first: a failure must not leave a unit without its data file.
  const std::filesystem::path directory = TradingUnitDataDirectory();
  // Private folders; a failure names the folder and why, in the words of the
  // stores' own refusals (a folder of another user on the way included).
  if (std::string failure = atomic_file::MakePrivateFolders(directory.string()); !failure.empty()) {
    throw Error("无法创建交易单元数据目录: " + failure);
  }
  path_ = (directory / "trade_unit.db").string();
  unit_ = unit;
}

}  // namespace lumora2
