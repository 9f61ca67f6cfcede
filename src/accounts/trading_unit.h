#pragma once

#include <cstdint>
#include <string>

namespace lumora2 {

// The text of every refused trading unit, also used by the API's per-call check.
inline constexpr const char* kTradingUnitError =
    "交易单元指定错误, 交易单元仅支持 1 - 99 中的数字类型.";

// An account's trading unit: 0 when the account uses none, else 1 to 99 with
// the local data file the trading library keeps the units in.
class TradingUnit {
 public:
  // Validates the unit, creates the data folder and stores unit and path.
  // Nothing changes when it throws: std::invalid_argument for a unit out of
  // range, Error naming the folder that cannot be made.
  void SetUnitId(int32_t unit);

  int32_t unit() const { return unit_; }
  const std::string& path() const { return path_; }

 private:
  int32_t unit_ = 0;
  std::string path_;
};

// "<lumora2 home>/.lumora2/data", where the trading-unit data file lives.
std::string TradingUnitDataDirectory();

}  // namespace lumora2
