#pragma once

// Reading UTF-8 strictly: texts from outside (a setting, a user name) may hold
// any bytes, and what we write for others to read (JSON, a store) must not.

#include <cstddef>
#include <string>
#include <string_view>

namespace utf8_text {

// The code point that starts at `*pos`, moving `*pos` past it. False, with
// `*pos` one byte on, when no well-formed sequence starts there: a stray or
// missing continuation byte, an overlong form, a surrogate, or a value beyond
// U+10FFFF.
bool Next(std::string_view text, size_t* pos, char32_t* code_point);

// Whether `text` is well-formed UTF-8 throughout.
bool IsWellFormed(std::string_view text);

// `text` with each byte that starts no well-formed sequence replaced by U+FFFD.
std::string Repaired(std::string_view text);

}  // namespace utf8_text
