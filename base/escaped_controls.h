#pragma once

// A text that came from outside (a service's close reason, its status line)
// as a message shows it.

#include <string>
#include <string_view>

namespace lumora2 {

// The text with every control character (U+0000 to U+001F) written as the
// debug log writes it ("\n", "\r", "\t", "\b", "\f", else "\u001B") and a
// backslash doubled: no terminal escape of a peer reaches a script's output,
// and nothing in the text passes for one of these escapes.
std::string EscapedControls(std::string_view text);

}  // namespace lumora2
