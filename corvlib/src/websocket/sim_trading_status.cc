#include "websocket/sim_trading_status.h"

#include "corvlib/time.h"

namespace corvlib::websocket {
namespace {

// Whether `now` lies in the auction minutes before a session starting at
// `start` ("21:00:00") that really opens on this day.
bool BeforeSessionOpen(const SimMarket& market, const InstrumentSpec& spec,
                       const TradingPeriods& periods, int64_t now) {
  if (periods.empty() || periods.front().empty()) return false;
  const int64_t open =
      civil::InstantOf(civil::DayOf(now), civil::SecondsOfClockText(periods.front().front()));
  return now < open && now >= open - kAuctionMinutes * kNanosPerMinute &&
         market.IsTrading(spec, open);
}

}  // namespace

std::string SimTradingStatus(const SimMarket& market, const std::string& symbol, int64_t now) {
  const InstrumentSpec* spec = market.catalogue().Find(symbol, now);
  if (spec == nullptr || !market.HasMarket(*spec, now)) return "NOTRADING";
  if (market.IsTrading(*spec, now)) return "CONTINOUS";
  if (BeforeSessionOpen(market, *spec, spec->day_periods(), now) ||
      BeforeSessionOpen(market, *spec, spec->night_periods(), now)) {
    return "AUCTIONORDERING";
  }
  return "NOTRADING";
}

}  // namespace corvlib::websocket
