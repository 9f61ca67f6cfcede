#include "base/escaped_controls.h"

namespace lumora2 {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

std::size_t WriteEscape(unsigned code, char* out) {
  out[0] = '\\';
  out[1] = 'u';
  for (int i = 0; i < 4; ++i) out[2 + i] = kHex[(code >> (12 - 4 * i)) & 15];
  return 6;
}

// Code points past ASCII that are written escaped: the C1 controls, and the
// marks that change the direction a text is read in or break its line.
constexpr struct {
  unsigned first, last;
} kEscapedRanges[] = {
    {0x0080, 0x009F},  // C1 controls
    {0x061C, 0x061C},  // ARABIC LETTER MARK
    {0x200E, 0x200F},  // LEFT-TO-RIGHT and RIGHT-TO-LEFT MARK
    {0x2028, 0x202E},  // LINE and PARAGRAPH SEPARATOR, embeddings and overrides
    {0x2066, 0x2069},  // isolates
};

// The code point of an escaped character that `text` starts with, written
// in UTF-8 (two or three bytes), with its length in bytes; 0 for any other
// text.
unsigned WideControlAt(std::string_view text, std::size_t* length) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto follows = [&](std::size_t i) { return i < text.size() && (at(i) & 0xC0) == 0x80; };
  unsigned code = 0;
  if (!text.empty() && (at(0) & 0xE0) == 0xC0 && follows(1)) {
    code = ((at(0) & 0x1Fu) << 6) | (at(1) & 0x3Fu);
    *length = 2;
  } else if (!text.empty() && (at(0) & 0xF0) == 0xE0 && follows(1) && follows(2)) {
    code = ((at(0) & 0x0Fu) << 12) | ((at(1) & 0x3Fu) << 6) | (at(2) & 0x3Fu);
    *length = 3;
  }
  if (code == 0) return 0;
  for (const auto& range : kEscapedRanges) {
    if (code >= range.first && code <= range.last) return code;
  }
  return 0;
}

}  // namespace

std::size_t ControlEscape(std::string_view text, char* out, std::size_t* consumed) {
  if (text.empty()) return 0;
  const auto byte = static_cast<unsigned char>(text[0]);
  if (byte >= 0x80) {
    std::size_t length = 0;
    const unsigned code = WideControlAt(text, &length);
    if (code == 0) return 0;
    *consumed = length;
    return WriteEscape(code, out);
  }
  if (byte >= 0x20 && byte != 0x7F) return 0;
  *consumed = 1;
  const char* brief = nullptr;
  switch (byte) {
    case '\n':
      brief = "\\n";
      break;
    case '\r':
      brief = "\\r";
      break;
    case '\t':
      brief = "\\t";
      break;
    case '\b':
      brief = "\\b";
      break;
    case '\f':
      brief = "\\f";
      break;
    default:
      return WriteEscape(byte, out);
  }
  out[0] = brief[0];
  out[1] = brief[1];
  return 2;
}

std::string EscapedControls(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  char escape[kLongestControlEscape];
  for (std::size_t i = 0; i < text.size();) {
    std::size_t consumed = 0;
    if (const std::size_t length = ControlEscape(text.substr(i), escape, &consumed)) {
      shown.append(escape, length);
      i += consumed;
      continue;
    }
    if (text[i] == '\\') shown += '\\';
    shown += text[i++];
  }
  return shown;
}

}  // namespace lumora2
