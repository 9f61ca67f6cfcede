#include "market/trading_phase.h"

#include "corvlib/time.h"

namespace corvlib {
namespace {

// The call auction before a session opens, in minutes before the open:
// orders are taken from `first` on until `last`, then matched until the open.
struct AuctionMinutes {
  int64_t first = 0;
  int64_t last = 0;
};

AuctionMinutes AuctionMinutesOf(const InstrumentSpec& spec) {
  if (spec.exchange_id == "SSE" || spec.exchange_id == "SZSE") return {15, 5};
  return {5, 1};
}

// The open of a session starting at `start` ("21:00:00") on the day of
// `now`, when `now` lies in the order minutes of the call auction before it
// and the session really opens on this day; 0 otherwise.
int64_t AuctionOpen(const SimMarket& market, const InstrumentSpec& spec,
                    const TradingPeriods& periods, int64_t now) {
  if (periods.empty() || periods.front().empty()) return 0;
  const int64_t open =
      civil::InstantOf(civil::DayOf(now), civil::SecondsOfClockText(periods.front().front()));
  const AuctionMinutes minutes = AuctionMinutesOf(spec);
  const bool auction = now >= open - minutes.first * kNanosPerMinute &&
                       now < open - minutes.last * kNanosPerMinute && market.IsTrading(spec, open);
  return auction ? open : 0;
}

// Whether a night session opened the trading day whose day session opens at
// `open`: the commodity exchanges then hold no call auction before the day
// session. The simulated market knows no holidays, so this fails only where
// the contract has no earlier tick of that day.
bool NightSessionOpened(const SimMarket& market, const InstrumentSpec& spec, int64_t open) {
  if (spec.night_periods().empty()) return false;
  const std::optional<TickData> last = market.LastTick(spec, open - 1);
  return last && last->trading_day == market.TradingDayOf(open);
}

}  // namespace

PhaseAt TradingPhaseOf(const SimMarket& market, const InstrumentSpec& spec, int64_t now) {
  if (!market.HasMarket(spec, now)) return {};
  if (market.IsTrading(spec, now)) return {TradingPhase::kContinuous, now};
  if (const int64_t open = AuctionOpen(market, spec, spec.night_periods(), now); open != 0) {
    return {TradingPhase::kAuction, open};
  }
  if (const int64_t open = AuctionOpen(market, spec, spec.day_periods(), now);
      open != 0 && !NightSessionOpened(market, spec, open)) {
    return {TradingPhase::kAuction, open};
  }
  return {};
}

}  // namespace corvlib
