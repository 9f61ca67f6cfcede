/*
 * Formats script-supplied text and numbers for error messages: ShownText caps a text at 40 UTF-8
 * characters and escapes NUL and controls, UnknownSymbolText embeds that in the fixed refusal, and
 * ShownNumber writes a double as Python's repr.
 */
#include "base/symbol_texts.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "base/escaped_controls.h"

namespace lumora2 {

namespace {

constexpr std::size_t kShownCharacters = 40;

// Only continuation bytes have the form 10xxxxxx, so this is true once per character.
bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

}  // namespace

std::string ShownText(const std::string& text) {
  std::string shown;
  std::size_t characters = 0;
  char escape[kLongestControlEscape];
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    // Reaching a 41st character's first byte returns the 40 before it plus "..."; a text of
    // exactly 40 characters gets no marks.
    if (StartsCharacter(c) && ++characters > kShownCharacters) return shown + "...";
    std::size_t consumed = 1;
    if (c == '\0') {
      shown += "\\x00";
    } else if (const std::size_t length =
                   ControlEscape(std::string_view(text).substr(i), escape, &consumed)) {
      shown.append(escape, length);
    } else {
      shown += c;
    }
    i += consumed;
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
  // Fixed output of a whole value has no point: -1 gives "-1" and so "-1.0", and negative zero
  // gives "-0.0".
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

}  // namespace lumora2
