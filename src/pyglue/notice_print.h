#pragma once

// The notices a LumApi prints ("<time> - <message>") go through Python's
// print. A notice never fails the call it comes from (an order already
// placed, a library step half done): when print raises (a sys.stdout whose
// write fails, a closed one), the notice goes to the debug log instead, the
// first such failure of its owner raises one RuntimeWarning, and a stop
// request met meanwhile (Ctrl+C, sys.exit) is held for the next wait.

#include <string>

namespace lumora2 {

// Takes the Python lock. `warned` is the owner's: set at its first failure.
void PrintNotice(const std::string& time_text, const std::string& message, bool* warned);

}  // namespace lumora2
