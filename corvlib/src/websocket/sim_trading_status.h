#pragma once

#include <cstdint>
#include <string>

#include "market/market.h"

namespace corvlib::websocket {

// The trading status the simulated service reports for a symbol at `now`,
// following the simulated market's trading phase: "CONTINOUS" while it
// trades (always, when the market trades around the clock),
// "AUCTIONORDERING" in the minutes before a session opens, "NOTRADING"
// otherwise (unknown, not listed yet, expired, between sessions, weekends).
std::string SimTradingStatus(const SimMarket& market, const std::string& symbol, int64_t now);

}  // namespace corvlib::websocket
