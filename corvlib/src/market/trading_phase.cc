#include "market/trading_phase.h"

#include "corvlib/time.h"

namespace corvlib {
namespace {

// The open of a session starting at `start` ("21:00:00") on the day of
// `now`, when `now` lies in the auction minutes before it and the session
// really opens on this day; 0 otherwise.
int64_t AuctionOpen(const SimMarket& market, const InstrumentSpec& spec,
                    const TradingPeriods& periods, int64_t now) {
  if (periods.empty() || periods.front().empty()) return 0;
  const int64_t open =
      civil::InstantOf(civil::DayOf(now), civil::SecondsOfClockText(periods.front().front()));
  const bool auction =
      now < open && now >= open - kAuctionMinutes * kNanosPerMinute && market.IsTrading(spec, open);
  return auction ? open : 0;
}

}  // namespace

PhaseAt TradingPhaseOf(const SimMarket& market, const InstrumentSpec& spec, int64_t now) {
  if (!market.HasMarket(spec, now)) return {};
  if (market.IsTrading(spec, now)) return {TradingPhase::kContinuous, now};
  for (const TradingPeriods* periods : {&spec.day_periods(), &spec.night_periods()}) {
    if (const int64_t open = AuctionOpen(market, spec, *periods, now); open != 0) {
      return {TradingPhase::kAuction, open};
    }
  }
  return {};
}

}  // namespace corvlib
