/*
 * Decodes UTF-8 strictly: Next reads one code point or rejects one byte, IsWellFormed loops it and
 * stops at the first rejection, and Repaired loops it and writes U+FFFD for each rejected byte.
 */
#include "base/utf8_text.h"

namespace utf8_text {

bool Next(std::string_view text, size_t* pos, char32_t* code_point) {
  const size_t at = *pos;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  *pos = at + 1;
  if (lead < 0x80) {
    *code_point = lead;
    return true;
  }
  // Lead bytes of two, three and four bytes; below `least` a form is overlong.
  struct Form {
    unsigned char first, last, bits;
    size_t length;
    char32_t least;
  };
  static constexpr Form kForms[] = {
      {0xC2, 0xDF, 0x1F, 2, 0x80}, {0xE0, 0xEF, 0x0F, 3, 0x800}, {0xF0, 0xF4, 0x07, 4, 0x10000}};
  const Form* form = nullptr;
  for (const Form& f : kForms) {
    if (lead >= f.first && lead <= f.last) form = &f;
  }
  // Bytes 0x80 to 0xC1 and 0xF5 to 0xFF lead no form.
  if (form == nullptr) return false;
  const size_t length = form->length;
  char32_t value = lead & form->bits;
  if (text.size() - at < length) return false;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return false;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  // E2 82 AC builds 0x02, then 0x82, then 0x20AC, which is at least 0x800 and is accepted; E0 80
  // 80 gives 0 and is rejected as overlong.
  if (value < form->least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *pos = at + length;
  *code_point = value;
  return true;
}

bool IsWellFormed(std::string_view text) {
  size_t pos = 0;
  char32_t c = 0;
  while (pos < text.size()) {
    if (!Next(text, &pos, &c)) return false;
  }
  return true;
}

std::string Repaired(std::string_view text) {
  std::string repaired;
  repaired.reserve(text.size());
  size_t pos = 0;
  char32_t code_point = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    if (Next(text, &pos, &code_point)) {
      repaired.append(text.substr(start, pos - start));
    } else {
      repaired.append("\xEF\xBF\xBD");
    }
  }
  return repaired;
}

}  // namespace utf8_text
