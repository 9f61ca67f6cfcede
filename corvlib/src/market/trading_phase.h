#pragma once

// Where an instant falls in a symbol's trading day. The simulated
// trading-status service reports it and the exchange takes orders by it, so
// the two always agree.

#include <cstdint>

#include "market/market.h"

namespace corvlib {

// Minutes of call auction before the first period of a day or a night session.
inline constexpr int64_t kAuctionMinutes = 5;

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

// The phase of the instrument's market at `now`.
PhaseAt TradingPhaseOf(const SimMarket& market, const InstrumentSpec& spec, int64_t now);

}  // namespace corvlib
