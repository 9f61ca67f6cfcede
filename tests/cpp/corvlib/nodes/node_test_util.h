/*
 * Builds futures order and position records for the node tests from the library's default records,
 * setting only the fields the tests key, filter and group on.
 */
#pragma once

#include <memory>
#include <string>

#include "corvlib/node_db.h"

namespace corvlib::testing {

inline std::shared_ptr<future::Order> Order(const std::string& account, const std::string& id,
                                            int status = future::kAlive, int unit = 0) {
  auto o = MakeFutureOrder();
  o->user_id = account;
  o->order_id = id;
  o->status = status;
  o->unit_id = unit;
  return o;
}

// A futures position with `volume` today contracts on the first long side at `price`.
inline std::shared_ptr<future::Position> LongPosition(const std::string& account,
                                                      const std::string& instrument, int volume,
                                                      double price, int unit = 0) {
  auto p = MakeFuturePosition();
  p->user_id = account;
  p->exchange_id = "SHFE";
  p->instrument_id = instrument;
  // Set after exchange and instrument so the symbol is joined from them.
  p->symbol = JoinSymbol(*p);
  p->unit_id = unit;
  auto& side = p->sides[future::Position::kLong1];
  side.volume_today = volume;
  side.open_price = price;
  side.position_price = price;
  // 10 per contract, so a member of 2 gives margin 20 and two such members 40.
  side.margin = 10.0 * volume;
  return p;
}

}  // namespace corvlib::testing
