#pragma once

// Turns the script's argument texts into the trading library's codes. Every
// comparison is exact and case-sensitive; a refused text raises
// std::invalid_argument (Python ValueError) with the text inserted.

#include <cstdint>
#include <string>
#include <utility>

namespace lumora2 {

std::int32_t ParseDirection(const std::string& text);    // "BUY" 0, "SELL" 1
std::int32_t ParseOffset(const std::string& text);       // OPEN/kOpen 0, CLOSE/kClose 1, ...
std::int32_t ParseOptionClass(const std::string& text);  // "CALL" 1, "PUT" 2
std::int32_t ParseInsClass(const std::string& text);     // product class bit, "FUND" 256

// The unit one call acts for. `local_sim`: the account is LumSim;
// `default_unit`: the account's default unit, 0 when it uses none.
std::int32_t ResolveTradingUnitFor(std::int32_t trading_unit, bool local_sim,
                                   std::int32_t default_unit);

// "SHFE.cu2201" -> {"SHFE", "cu2201"}; a text without "." gives itself twice.
std::pair<std::string, std::string> SplitSymbol(const std::string& symbol);

// The text after the first "." (the whole text when there is none).
std::string TextAfterFirstDot(const std::string& text);

// Leading decimal number of `text` as std::stoi reads it, raising the texts
// scripts know: "invalid stoi argument" (std::invalid_argument) and
// "stoi argument out of range" (std::out_of_range).
std::int32_t StoiChecked(const std::string& text);

// text.substr(pos, count), raising std::out_of_range "invalid string position"
// when pos lies past the end.
std::string SubstrChecked(const std::string& text, std::size_t pos, std::size_t count);

}  // namespace lumora2
