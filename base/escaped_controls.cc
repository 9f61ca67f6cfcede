#include "base/escaped_controls.h"

namespace lumora2 {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendEscape(std::string& shown, unsigned code) {
  shown += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) shown += kHex[(code >> shift) & 15];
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
unsigned WideControlAt(std::string_view text, size_t* length) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto follows = [&](size_t i) { return i < text.size() && (at(i) & 0xC0) == 0x80; };
  unsigned code = 0;
  if (!text.empty() && (at(0) & 0xE0) == 0xC0 && follows(1)) {
    code = ((at(0) & 0x1Fu) << 6) | (at(1) & 0x3Fu);
    *length = 2;
  } else if (!text.empty() && (at(0) & 0xF0) == 0xE0 && follows(1) && follows(2)) {
    code = ((at(0) & 0x0Fu) << 12) | ((at(1) & 0x3Fu) << 6) | (at(2) & 0x3Fu);
    *length = 3;
  }
  for (const auto& range : kEscapedRanges) {
    if (code >= range.first && code <= range.last) return code;
  }
  return 0;
}

}  // namespace

std::string EscapedControls(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    size_t length = 0;
    if (const unsigned code = WideControlAt(text.substr(i), &length)) {
      AppendEscape(shown, code);
      i += length - 1;
      continue;
    }
    switch (c) {
      case '\n':
        shown += "\\n";
        break;
      case '\r':
        shown += "\\r";
        break;
      case '\t':
        shown += "\\t";
        break;
      case '\b':
        shown += "\\b";
        break;
      case '\f':
        shown += "\\f";
        break;
      case '\\':
        shown += "\\\\";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          AppendEscape(shown, byte);
        } else {
          shown += c;
        }
    }
  }
  return shown;
}

}  // namespace lumora2
