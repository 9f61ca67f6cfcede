#pragma once

#include <string>

#include "base/symbol_texts.h"

namespace lumora2 {

// "SHFE.cu2201" -> "SHFE_cu2201": symbols as parts of names ("." then "@" become "_").
std::string EscapeSymbolKey(std::string text);

// Replaces every `from` left to right; inserted text is not searched again.
// `from` must not be empty.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);

// |a - b| < 1e-6; false when either side is NaN.
bool DoubleEqual(double a, double b);

}  // namespace lumora2
