#pragma once

#include <string>

#include "corvlib/settings.h"

namespace lumora2 {

// Trade fronts of the two simulated paper services (settings; the defaults
// name the trading library's own paper services).
inline std::string PaperFuturesFront() {
  return corvlib::settings::Get("LUMORA2_PAPER_FUTURES_URL",
                                "wss://paper-futures.lumora2.local/trade");
}

inline std::string PaperStockFront() {
  return corvlib::settings::Get("LUMORA2_PAPER_STOCK_URL", "wss://paper-stock.lumora2.local/trade");
}

}  // namespace lumora2
