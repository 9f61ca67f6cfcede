#include "base/escaped_controls.h"

namespace lumora2 {

std::string EscapedControls(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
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
        if (byte < 0x20) {
          shown += "\\u00";
          shown += kHex[byte >> 4];
          shown += kHex[byte & 15];
        } else {
          shown += c;
        }
    }
  }
  return shown;
}

}  // namespace lumora2
