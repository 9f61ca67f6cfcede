/*
 * Adds one futures position into another or takes it back out, side by side, as grouped views keep
 * the totals of their members. AccumulatePosition runs AccumulateSide on each side and merges the
 * texts that identify a position, so a member taken out with sign -1 reverses the volume and
 * amount sums it added with +1.
 */
#include "nodes/position_sides.h"

#include <cmath>

#include "corvlib/grouped_view.h"

namespace corvlib {
namespace {

constexpr double kPriceEpsilon = 1e-5;

}  // namespace

void AccumulateSide(future::PositionSide& target, const future::PositionSide& source, int sign) {
  // Only today and his volume weigh the prices; volume_yd is summed below but weighs nothing.
  const int32_t old_volume = target.volume_today + target.volume_his;
  const int32_t moved = source.volume_today + source.volume_his;
  const int32_t new_volume = old_volume + sign * moved;

  // An emptied side has no average price, and this branch also keeps the divisions below from
  // dividing by zero.
  if (new_volume == 0) {
    target.open_price = 0;
    target.position_price = 0;
  } else if (std::isnan(source.open_price) || std::fabs(source.open_price) <= kPriceEpsilon) {
    // a member without a price changes volumes only
  } else if (std::fabs(target.open_price) > kPriceEpsilon) {
    const double open = target.open_price;
    const double position = target.position_price;
    // Volume-weighted average: 2 lots at 100 joined by 2 lots at 110 give (2 * 110 + 2 * 100) / 4
    // = 105; with sign -1 the member's share comes back out.
    target.open_price =
        (static_cast<double>(moved) * source.open_price * sign + old_volume * open) / new_volume;
    target.position_price =
        (static_cast<double>(moved) * source.position_price * sign + old_volume * position) /
        new_volume;
  } else {
    // The target had no price yet, so it takes the member's; with sign -1 that price turns
    // negative.
    target.open_price = sign * source.open_price;
    target.position_price = sign * source.position_price;
  }

  target.volume_yd += sign * source.volume_yd;
  target.volume_today += sign * source.volume_today;
  target.volume_his += sign * source.volume_his;
  target.volume_spare += sign * source.volume_spare;
  target.volume_frozen_today += sign * source.volume_frozen_today;
  target.volume_frozen_his += sign * source.volume_frozen_his;

  target.float_profit += sign * source.float_profit;
  target.position_profit += sign * source.position_profit;
  target.close_profit += sign * source.close_profit;
  target.margin += sign * source.margin;
  target.market_value += sign * source.market_value;
  target.amount_spare_1 += sign * source.amount_spare_1;
  target.amount_spare_2 += sign * source.amount_spare_2;
}

void MergeTextOrDash(std::string& target, const std::string& source) {
  if (target.empty()) {
    target = source;
  } else if (target != source && target != "-") {
    target = "-";
  }
}

void AccumulatePosition(future::Position& target, const future::Position& source, int sign) {
  // Both positions are indexed alike, so the source must hold at least as many sides as the
  // target.
  for (size_t i = 0; i < target.sides.size(); ++i) {
    AccumulateSide(target.sides[i], source.sides[i], sign);
  }
  MergeTextOrDash(target.user_id, source.user_id);
  MergeTextOrDash(target.exchange_id, source.exchange_id);
  MergeTextOrDash(target.instrument_id, source.instrument_id);
  MergeTextOrDash(target.investor_id, source.investor_id);
  MergeTextOrDash(target.symbol, source.symbol);
  // a merged group keeps its own instrument; otherwise it follows its members
  if (target.symbol != "-") target.instrument = source.instrument;
}

void GroupOps<future::Position>::Accumulate(future::Position& target,
                                            const future::Position& source, int sign) {
  AccumulatePosition(target, source, sign);
}

}  // namespace corvlib
