#pragma once

#include <string>

namespace lumora2 {

// "SHFE.cu2201" -> "SHFE_cu2201": symbols as parts of names ("." then "@" become "_").
std::string EscapeSymbolKey(std::string text);

// Replaces every `from` left to right; inserted text is not searched again.
// `from` must not be empty.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);

// A script's text as an error message shows it: a NUL byte written "\x00",
// since the message reaches Python as a C string and would end there.
std::string ShownText(const std::string& text);

// |a - b| < 1e-6; false when either side is NaN.
bool DoubleEqual(double a, double b);

}  // namespace lumora2
