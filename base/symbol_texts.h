#pragma once

// Texts that show a script's symbol in a message, shared by every layer that
// refuses one.

#include <string>

namespace lumora2 {

// A script's text as an error message shows it: its first 40 characters and
// "..." when it is longer (a value of any size gives a message of a readable
// size), a NUL byte written "\x00", since the message reaches Python as a C
// string and would end there, and the other controls and the marks that
// change how a text reads escaped as ControlEscape writes them (a traceback
// runs no terminal escape of it). A backslash stays: a repr's own escapes
// read as Python writes them. UTF-8 is cut between characters only.
std::string ShownText(const std::string& text);

// The refusal of a symbol the trading library does not know.
std::string UnknownSymbolText(const std::string& symbol);

// A script's number as Python's repr writes a float: -1.0, 1e+20, nan, -inf.
std::string ShownNumber(double value);

}  // namespace lumora2
