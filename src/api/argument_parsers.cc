/*
 * Turns the script's direction, offset, option class and product class texts into the trading
 * library's codes through the enum text tables, settles the trading unit each call acts for, and
 * adds string helpers that raise the standard library's own exception texts. Every parser tries
 * its table first; the extra spellings are checked only after the table has refused the text.
 */
#include "api/argument_parsers.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "accounts/trading_unit.h"
#include "api/text_helpers.h"
#include "base/error.h"
#include "objects/enum_texts.h"

namespace lumora2 {
namespace {

constexpr const char* kLocalSimNoUnits = "本地模拟账户 LumSim 暂不支持交易单元功能.";
constexpr const char* kUnitsNotEnabled =
    "交易单元功能未启用, 请在初始化账户实例时指定默认交易单元.";
constexpr std::uint32_t kMaxTradingUnit = 99;

}  // namespace

std::int32_t ParseDirection(const std::string& text) {
  if (auto code = CodeOfText(enum_texts::kDirection, text)) return *code;
  throw ArgumentError("下单方向 " + ShownText(text) + " 错误, 请检查 direction 参数是否填写正确.");
}

std::int32_t ParseOffset(const std::string& text) {
  if (auto code = CodeOfText(enum_texts::kOffset, text)) return *code;
  // The code names are taken too.
  if (text == "kOpen") return corvlib::future::kOpen;
  if (text == "kClose") return corvlib::future::kClose;
  if (text == "kCloseToday") return corvlib::future::kCloseToday;
  throw ArgumentError("开平标志 " + ShownText(text) + " 错误, 请检查 offset 是否填写正确.");
}

std::int32_t ParseOptionClass(const std::string& text) {
  if (auto code = CodeOfText(enum_texts::kOptionClass, text)) return *code;
  throw ArgumentError("期权类型 " + ShownText(text) +
                      " 错误, 请检查 option_class 参数是否填写正确.");
}

std::int32_t ParseInsClass(const std::string& text) {
  if (auto code = CodeOfText(enum_texts::kProductClass, text)) return *code;
  // Funds are queried by class, though the class has no text of its own.
  if (text == "FUND") return corvlib::md::kInsFund;
  throw ArgumentError("合约类型 " + ShownText(text) + " 错误, 请检查 ins_class 参数是否填写正确.");
}

// Checks run in this order: range, then LumSim, then whether units are enabled. Traced: unit 5
// with default 3 gives 5; unit 0 with default 3 gives 3; unit 0 with default 0 gives 0; unit 5
// with default 0 throws kUnitsNotEnabled; unit 100 or -1 throws the range text even on LumSim.
std::int32_t ResolveTradingUnitFor(std::int32_t trading_unit, bool local_sim,
                                   std::int32_t default_unit) {
  // Unsigned, so that every negative unit is out of range too.
  if (static_cast<std::uint32_t>(trading_unit) > kMaxTradingUnit) {
    throw TradingUnitError(kTradingUnitError);
  }
  // Only an explicit unit is refused on LumSim; unit 0 passes on to the default rule.
  if (trading_unit != 0 && local_sim) throw TradingUnitError(kLocalSimNoUnits);
  if (default_unit == 0) {
    if (trading_unit != 0) throw TradingUnitError(kUnitsNotEnabled);
    return 0;
  }
  return trading_unit != 0 ? trading_unit : default_unit;
}

std::pair<std::string, std::string> SplitSymbol(const std::string& symbol) {
  const auto dot = symbol.find('.');
  if (dot == std::string::npos) return {symbol, symbol};
  return {symbol.substr(0, dot), symbol.substr(dot + 1)};
}

std::string TextAfterFirstDot(const std::string& text) {
  const auto dot = text.find('.');
  return dot == std::string::npos ? text : text.substr(dot + 1);
}

std::int32_t StoiChecked(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // Cleared first because strtol sets errno only on overflow, so a stale ERANGE from an earlier
  // call would reject a good number.
  errno = 0;
  const long value = std::strtol(begin, &end, 10);
  // No digit was read, as for "" or "abc"; "12abc" reads 12, and leading spaces are skipped.
  if (end == begin) throw std::invalid_argument("invalid stoi argument");
  // long can be wider than 32 bits, so 3000000000 fits in long yet is refused here as stoi refuses
  // it.
  if (errno == ERANGE || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    throw std::out_of_range("stoi argument out of range");
  }
  return static_cast<std::int32_t>(value);
}

std::string SubstrChecked(const std::string& text, std::size_t pos, std::size_t count) {
  // pos equal to the size is allowed and gives an empty text; a count running past the end is cut
  // to the end.
  if (pos > text.size()) throw std::out_of_range("invalid string position");
  return text.substr(pos, count);
}

}  // namespace lumora2
