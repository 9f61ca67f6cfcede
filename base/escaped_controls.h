#pragma once

// A text that came from outside (a service's close reason, its status line,
// a script's own account id, order id or symbol) as a message, a notice, an
// error and the debug log show it. The characters shown escaped, and how,
// are decided here only.

#include <cstddef>
#include <string>
#include <string_view>

namespace lumora2 {

// The longest escape ControlEscape writes.
inline constexpr std::size_t kLongestControlEscape = 6;

// The escape of the character `text` starts with, when it is one shown
// escaped: a control character (U+0000 to U+001F: "\n", "\r", "\t", "\b",
// "\f", else "\u001B"), DEL, a C1 control (U+0080 to U+009F), a direction
// mark, embedding, override or isolate (U+061C, U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069) or the line and paragraph separators (U+2028,
// U+2029), written as JSON writes a character ("\u202E"): no terminal escape
// of the text runs, no text reads backwards and no line ends inside it.
// Writes it at `out` (at most kLongestControlEscape bytes) and returns its
// length, with the character's length in bytes at *consumed; 0 for any other
// character (a UTF-8 sequence cut short included), leaving *consumed as it was.
std::size_t ControlEscape(std::string_view text, char* out, std::size_t* consumed);

// The text with every character above escaped and a backslash doubled, so
// that nothing in the text passes for one of these escapes.
std::string EscapedControls(std::string_view text);

}  // namespace lumora2
