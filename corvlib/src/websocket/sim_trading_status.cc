/*
 * Maps a symbol's simulated trading phase at `now` to the service's status word; a symbol the
 * catalogue cannot find at that time, or any other phase, reports as not trading.
 */
#include "websocket/sim_trading_status.h"

#include "market/trading_phase.h"

namespace corvlib::websocket {

std::string SimTradingStatus(const SimMarket& market, const std::string& symbol, int64_t now) {
  const InstrumentSpec* spec = market.catalogue().Find(symbol, now);
  if (spec == nullptr) return "NOTRADING";
  switch (TradingPhaseOf(market, *spec, now).phase) {
    case TradingPhase::kContinuous:
      return "CONTINOUS";
    case TradingPhase::kAuction:
      return "AUCTIONORDERING";
    case TradingPhase::kNoTrading:
      break;
  }
  return "NOTRADING";
}

}  // namespace corvlib::websocket
