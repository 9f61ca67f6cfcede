#pragma once

#include <string>

namespace lumora2 {

// The trading state of one instrument as the trading-status worker keeps it
// per symbol; changed in place on the script's thread, shared with Python.
struct TradingStatus {
  std::string symbol;
  std::string trade_status;  // "AUCTIONORDERING", "CONTINOUS", "NOTRADING", or "" before any
};

}  // namespace lumora2
