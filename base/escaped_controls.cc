#include "base/escaped_controls.h"

namespace lumora2 {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendEscape(std::string& shown, unsigned code) {
  shown += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) shown += kHex[(code >> shift) & 15];
}

// The code point of a control or direction override that `text` starts
// with, written in UTF-8 (C1: U+0080-U+009F; U+202A-U+202E, U+2066-U+2069),
// with its length in bytes; 0 for any other text.
unsigned WideControlAt(std::string_view text, size_t* length) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  if (text.size() >= 2 && at(0) == 0xC2 && at(1) >= 0x80 && at(1) <= 0x9F) {
    *length = 2;
    return at(1);
  }
  if (text.size() >= 3 && at(0) == 0xE2) {
    const unsigned code = ((at(0) & 0x0Fu) << 12) | ((at(1) & 0x3Fu) << 6) | (at(2) & 0x3Fu);
    const bool continuation = (at(1) & 0xC0) == 0x80 && (at(2) & 0xC0) == 0x80;
    if (continuation &&
        ((code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069))) {
      *length = 3;
      return code;
    }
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
