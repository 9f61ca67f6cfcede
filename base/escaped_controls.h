#pragma once

// A text that came from outside (a service's close reason, its status line)
// as a message shows it.

#include <string>
#include <string_view>

namespace lumora2 {

// The text with every control character (U+0000 to U+001F, DEL, the C1
// controls U+0080 to U+009F) and every direction override or isolate
// (U+202A to U+202E, U+2066 to U+2069) written as the debug log writes a
// control ("\n", "\r", "\t", "\b", "\f", else "\u001B", "\u202E") and a
// backslash doubled: no terminal escape of a peer reaches a script's output,
// no text of its reads backwards, and nothing in the text passes for one of
// these escapes.
std::string EscapedControls(std::string_view text);

}  // namespace lumora2
