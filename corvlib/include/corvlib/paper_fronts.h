#pragma once

#include <string>

#include "corvlib/settings.h"

namespace corvlib {

// Trade fronts of the library's two simulated paper services (settings).
inline std::string PaperFuturesFront() {
  return settings::Get(settings::kPaperFuturesUrl, "wss://paper-futures.lumora2.local/trade");
}

inline std::string PaperStockFront() {
  return settings::Get(settings::kPaperStockUrl, "wss://paper-stock.lumora2.local/trade");
}

}  // namespace corvlib
