#pragma once

// A text that came from outside (a service's close reason, its status line)
// as a message shows it.

#include <string>
#include <string_view>

namespace lumora2 {

// The text with every control character (U+0000 to U+001F, DEL, the C1
// controls U+0080 to U+009F), every direction mark, embedding, override or
// isolate (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) and
// the line and paragraph separators (U+2028, U+2029) written as the debug log writes a
// control ("\n", "\r", "\t", "\b", "\f", else "\u001B", "\u202E") and a
// backslash doubled: no terminal escape of a peer reaches a script's output,
// no text of its reads backwards, and nothing in the text passes for one of
// these escapes.
std::string EscapedControls(std::string_view text);

}  // namespace lumora2
