#pragma once

// When a symbol trades: the trading intervals of the contract it shows on a
// trading day, whether an instant falls inside one, and the next open or
// close.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "catalogue/catalogue.h"
#include "contract_resolver.h"
#include "trading_calendar.h"

namespace corvlib::sim {

// How far back or ahead a search for a trading interval goes (weekends and
// instruments whose main contract is missing for a few days).
inline constexpr int kSearchDays = 40;

class TradingHours {
 public:
  TradingHours(const TradingCalendar& calendar, ContractResolver& contracts)
      : calendar_(calendar), contracts_(contracts) {}

  // Trading intervals on a trading day of the contract the symbol shows then
  // (none when it shows none); valid until the next call.
  const std::vector<Interval>& Intervals(const InstrumentSpec& spec, int64_t day);
  // Whether t falls inside one of the trading intervals of its trading day.
  bool InsideInterval(const InstrumentSpec& spec, int64_t t);
  // The next start or end of a trading interval strictly after t (kNoEvent
  // after expiry or when the search finds none).
  int64_t NextSessionEvent(const InstrumentSpec& spec, int64_t t);

 private:
  // Steps ask for the same few symbols and days over and over: the latest
  // answers, by symbol and day.
  struct Kept {
    const InstrumentSpec* spec = nullptr;
    int64_t day = 0;
    std::vector<Interval> intervals;
  };
  static constexpr size_t kKept = 16;

  const TradingCalendar& calendar_;
  ContractResolver& contracts_;
  std::array<Kept, kKept> kept_;
};

}  // namespace corvlib::sim
