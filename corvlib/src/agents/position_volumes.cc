/*
 * Works out how many lots of one side of a futures position new orders may still close, and picks
 * an order's offset from that. ClosableOf reads the free today and yesterday lots from the
 * position record, ClosableNow then takes off, through TakeClose, the lots of the close orders
 * OwnOrders reports, and OffsetFor turns what is left into close-today, close or open. For SHFE
 * and INE symbols today's and yesterday's lots are counted apart; elsewhere one close draws on
 * both, yesterday's first.
 */
#include "agents/position_volumes.h"

#include <algorithm>

#include "agents/own_orders.h"
#include "corvlib/node_db.h"
#include "corvlib/record_keys.h"

namespace corvlib::extension {

bool SplitsCloseToday(const std::string& symbol) {
  // rfind with position 0 can only match at the start, so this is a prefix test on the symbol's
  // exchange part.
  return symbol.rfind("SHFE.", 0) == 0 || symbol.rfind("INE.", 0) == 0;
}

// A null position gives {0, 0}. Every side of the asked direction is summed, each less its frozen
// lots.
Closable ClosableOf(const future::Position* position, int32_t side_direction) {
  Closable closable;
  if (position == nullptr) return closable;
  for (const auto& side : position->sides) {
    if (side.direction != side_direction) continue;
    closable.today += side.volume_today - side.volume_frozen_today;
    closable.yesterday += side.volume_his - side.volume_frozen_his;
  }
  // Frozen lots above held ones would go negative: today 2, frozen 3 gives -1, kept as 0.
  closable.today = std::max(closable.today, 0);
  closable.yesterday = std::max(closable.yesterday, 0);
  return closable;
}

void TakeClose(Closable& closable, bool splits, int32_t offset, int volume) {
  if (offset == future::kOpen || volume <= 0) return;
  int from_yesterday = 0;
  // Not split: yesterday first, e.g. {today 3, yesterday 2} and a close of 4 takes 2 from
  // yesterday and 2 from today, leaving {1, 0}. Split: a CLOSE takes only yesterday's lots, any
  // other close offset only today's.
  if (!splits) {
    from_yesterday = std::min(volume, closable.yesterday);
  } else if (offset == future::kClose) {
    from_yesterday = volume;
  }
  // Both clamps keep the counts at zero or above when orders ask more than is left.
  closable.yesterday = std::max(closable.yesterday - from_yesterday, 0);
  closable.today = std::max(closable.today - (volume - from_yesterday), 0);
}

std::shared_ptr<const future::Position> CurrentPosition(LumApi& api, const std::string& account_key,
                                                        int32_t unit, const std::string& symbol) {
  auto node =
      api.GetNodeDb()->FindNode<future::Position>(FuturePositionKey(account_key, unit, symbol));
  // No node means no record yet, which ClosableOf counts as no lots.
  return node ? node->current.load() : nullptr;
}

Closable ClosableNow(LumApi& api, const std::string& account_key, int32_t unit,
                     const std::string& symbol, int32_t side_direction) {
  auto position = CurrentPosition(api, account_key, unit, symbol);
  Closable closable = ClosableOf(position.get(), side_direction);
  const bool splits = SplitsCloseToday(symbol);
  // A buy closes the short side, a sell the long side.
  const int32_t closing = side_direction == future::kBuy ? future::kSell : future::kBuy;
  // Each reported close order, in turn, takes its lots from `closable`.
  OwnOrders::ForEachUnfrozenClose(
      api, account_key, unit, symbol, closing,
      [&](int32_t offset, int volume) { TakeClose(closable, splits, offset, volume); });
  return closable;
}

int32_t OffsetFor(LumApi& api, const std::string& account_key, int32_t unit,
                  const std::string& symbol, int32_t direction, int volume) {
  const Closable closable = ClosableNow(api, account_key, unit, symbol,
                                        direction == future::kBuy ? future::kSell : future::kBuy);
  if (!SplitsCloseToday(symbol)) {
    // The whole volume fits in the sum: today 1, yesterday 2 and volume 3 gives a close.
    return closable.today + closable.yesterday >= volume ? future::kClose : future::kOpen;
  }
  // One order cannot mix here: today 2, yesterday 2 and volume 3 fits neither alone, so it opens.
  if (closable.today >= volume) return future::kCloseToday;
  if (closable.yesterday >= volume) return future::kClose;
  return future::kOpen;
}

}  // namespace corvlib::extension
