#pragma once

// Ticks as published: the tick at a grid time with its price, the day's
// figures so far, open interest and order book, read from its day table and
// its minute's shape; and the last tick of the trading day before a given one
// (for quotes). Part of the tick path.

#include <cstdint>
#include <optional>

#include "catalogue/catalogue.h"
#include "contract_resolver.h"
#include "day_table_cache.h"
#include "market/market.h"
#include "order_book.h"
#include "tick_grid.h"
#include "trading_calendar.h"

namespace corvlib::sim {

class TickGenerator {
 public:
  TickGenerator(const TradingCalendar& calendar, ContractResolver& contracts, TickGrid& tick_grid,
                DayTableCache& day_tables, OrderBookModel& order_books, int64_t tick_interval_ns)
      : calendar_(calendar),
        contracts_(contracts),
        tick_grid_(tick_grid),
        day_tables_(day_tables),
        order_books_(order_books),
        tick_interval_ns_(tick_interval_ns) {}

  // The tick at tick_time, a time TickGrid gave; throws corvlib::Error when
  // the symbol has no market then.
  TickData TickAt(const InstrumentSpec& spec, int64_t tick_time);
  // The same with the table of its trading day at hand (`resolved`: the
  // instrument whose table it is).
  TickData TickAt(const DayTable& table, const InstrumentSpec& spec, const InstrumentSpec& resolved,
                  int64_t day, int64_t tick_time);
  // The last tick of the trading day before `day` of a contract (not a main
  // symbol, whose contract may change between the two days), if any; kept
  // with the day's table.
  std::optional<TickData> PreviousDayTick(const InstrumentSpec& spec, int64_t day);

 private:
  const TradingCalendar& calendar_;
  ContractResolver& contracts_;
  TickGrid& tick_grid_;
  DayTableCache& day_tables_;
  OrderBookModel& order_books_;
  int64_t tick_interval_ns_;
};

}  // namespace corvlib::sim
