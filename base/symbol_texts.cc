#include "base/symbol_texts.h"

#include <charconv>
#include <cmath>

namespace lumora2 {

std::string ShownText(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    if (c == '\0') {
      shown += "\\x00";
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string UnknownSymbolText(const std::string& symbol) {
  return "合约代码 " + ShownText(symbol) + " 不存在, 请检查合约代码是否填写正确.";
}

std::string ShownNumber(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The shortest digits that read back; fixed from 1e-4 up to 1e16, as Python.
  char digits[64];
  const double magnitude = std::fabs(value);
  if (magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e16)) {
    const auto end =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific).ptr;
    return std::string(digits, end);
  }
  const auto end =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed).ptr;
  std::string text(digits, end);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

}  // namespace lumora2
