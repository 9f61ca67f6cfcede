#pragma once

#include <cstdint>
#include <string>

#include "corvlib/time.h"

namespace corvlib::exchange {

// Daily settlement runs at 16:00 China time (UTC+8) on business days, after
// every day session has closed and when the market publishes the day's
// settlement price; the trading day changes at the same instant.
inline constexpr int64_t kSettlementSecondsOfDay = 16 * 3600;

// The latest settlement instant at or before t.
int64_t LastSettlementAtOrBefore(int64_t t);
// The first settlement instant after t.
int64_t NextSettlementAfter(int64_t t);
// Trading day that the instant belongs to, "YYYYMMDD": a time after the
// settlement (the night session) counts towards the next business day.
std::string TradingDayText(int64_t t);
// Whether t is the settlement time of its day. Business days are not asked:
// a calendar updated since must not unmake a settlement it once allowed.
bool IsSettlementTime(int64_t t);
// The same trading day as the number YYYYMMDD.
int32_t TradingDayOf(int64_t t);

}  // namespace corvlib::exchange
