/*
 * Text and number helpers: repeated replacement, a symbol escape built on it, and a float test
 * with a 1e-6 tolerance.
 */
#include "api/text_helpers.h"

#include <cmath>

namespace lumora2 {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    // Skipping past the inserted text ends the loop even when `to` contains `from`.
    at += to.size();
  }
  return text;
}

std::string EscapeSymbolKey(std::string text) {
  return ReplaceAll(ReplaceAll(std::move(text), ".", "_"), "@", "_");
}

bool DoubleEqual(double a, double b) { return std::fabs(a - b) < 0.000001; }

}  // namespace lumora2
