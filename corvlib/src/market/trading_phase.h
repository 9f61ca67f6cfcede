#pragma once

// Where an instant falls in a symbol's trading day. The simulated
// trading-status service reports it and the exchange takes orders by it, so
// the two always agree.

#include <cstdint>

#include "market/market.h"

namespace corvlib {

enum class TradingPhase {
  kNoTrading,   // unknown, not listed yet, expired, between sessions, weekends
  kAuction,     // the call-auction minutes before a session opens
  kContinuous,  // inside a trading period (always, trading around the clock)
};

struct PhaseAt {
  TradingPhase phase = TradingPhase::kNoTrading;
  // The open of the coming session: in the call auction always; with no
  // trading only where the caller asked for it (kNoEvent when none).
  int64_t session_open = kNoEvent;
};

// The phase of the instrument's market at `now`. The call auction before a
// session opens takes orders SSE and SZSE 09:15-09:25 (before 09:30), the
// futures exchanges in the five minutes before the open but the last; the
// minutes left to the open match it and take no order. The commodity
// exchanges hold none before a day session when a night session opened the
// trading day.
PhaseAt TradingPhaseOf(const SimMarket& market, const InstrumentSpec& spec, int64_t now);

}  // namespace corvlib
