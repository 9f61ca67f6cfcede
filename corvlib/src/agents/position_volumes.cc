#include "agents/position_volumes.h"

#include <algorithm>

#include "corvlib/node_db.h"
#include "corvlib/record_keys.h"

namespace corvlib::extension {

bool SplitsCloseToday(const std::string& symbol) {
  return symbol.rfind("SHFE.", 0) == 0 || symbol.rfind("INE.", 0) == 0;
}

Closable ClosableOf(const future::Position* position, int32_t side_direction) {
  Closable closable;
  if (position == nullptr) return closable;
  for (const auto& side : position->sides) {
    if (side.direction != side_direction) continue;
    closable.today += side.volume_today - side.volume_frozen_today;
    closable.yesterday += side.volume_his - side.volume_frozen_his;
  }
  closable.today = std::max(closable.today, 0);
  closable.yesterday = std::max(closable.yesterday, 0);
  return closable;
}

std::shared_ptr<const future::Position> CurrentPosition(LumApi& api, const std::string& account_key,
                                                        int32_t unit, const std::string& symbol) {
  auto node =
      api.GetNodeDb()->FindNode<future::Position>(FuturePositionKey(account_key, unit, symbol));
  return node ? node->current.load() : nullptr;
}

int32_t OffsetFor(const future::Position* position, const std::string& symbol, int32_t direction,
                  int volume) {
  const Closable closable =
      ClosableOf(position, direction == future::kBuy ? future::kSell : future::kBuy);
  if (!SplitsCloseToday(symbol)) {
    return closable.today + closable.yesterday >= volume ? future::kClose : future::kOpen;
  }
  if (closable.today >= volume) return future::kCloseToday;
  if (closable.yesterday >= volume) return future::kClose;
  return future::kOpen;
}

}  // namespace corvlib::extension
