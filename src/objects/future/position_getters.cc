/*
 * Derives whole-position figures from the four side records of a futures position and writes its
 * one-line text. Volumes are added in 64-bit and narrowed back to 32 bits, so a sum past the int32
 * range wraps instead of overflowing. Money figures add the four sides in a fixed order.
 * FormatPosition reads one snapshot and, without it, writes 0 for counts and kMissingNumber for
 * numbers.
 */
#include "objects/future/position_getters.h"

#include "objects/data_defaults.h"
#include "objects/dict_text_writer.h"
#include "objects/snapshot.h"

namespace lumora2 {

using corvlib::future::Position;
using Side = corvlib::future::PositionSide;

namespace {

// Widening one operand keeps volume_today + volume_his exact in 64 bits before the narrowing cast.
// For example, 2147483647 + 1 becomes -2147483648.
std::int32_t SideVolume(const Side& side) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(side.volume_today) + side.volume_his);
}

std::int32_t Wrap(std::int64_t value) { return static_cast<std::int32_t>(value); }

}  // namespace

// Adds the first and second long records. For example, Long1 with 3 today and 2 earlier, plus
// Long2 with 1 earlier, gives 6.
std::int32_t SumLongVolume(const Position& r) {
  return Wrap(static_cast<std::int64_t>(SideVolume(r.sides[Position::kLong1])) +
              SideVolume(r.sides[Position::kLong2]));
}

std::int32_t SumShortVolume(const Position& r) {
  return Wrap(static_cast<std::int64_t>(SideVolume(r.sides[Position::kShort1])) +
              SideVolume(r.sides[Position::kShort2]));
}

// For example, 6 long and 9 short give -3.
std::int32_t NetVolume(const Position& r) {
  return Wrap(static_cast<std::int64_t>(SumLongVolume(r)) - SumShortVolume(r));
}

// The explicit grouping fixes the order of the floating-point additions, so rounding always
// follows the same sequence.
double SumSides(const Position& r, double Side::* field) {
  return ((r.sides[Position::kLong1].*field + r.sides[Position::kLong2].*field) +
          r.sides[Position::kShort1].*field) +
         r.sides[Position::kShort2].*field;
}

// Its own order (net position first, sums last) and counts 0 without a
// snapshot, not the table's, so it lists its keys itself.
std::string FormatPosition(const PositionNode& node) {
  // One snapshot for the whole text, so its figures agree with each other.
  const auto latest = LatestOf(node);
  // A default Position supplies the name fields when there is no snapshot. Its counts and numbers
  // are never written, because count and number replace them.
  const Position blank;
  const Position& r = latest ? *latest : blank;
  const Side& L = r.sides[Position::kLong1];
  const Side& S = r.sides[Position::kShort1];
  // Without a snapshot every count reads 0 and every number kMissingNumber. The keys and their
  // order are the same either way.
  const auto count = [&](std::int32_t value) { return latest ? value : 0; };
  const auto number = [&](double value) { return latest ? value : kMissingNumber; };
  DictTextWriter w;
  w.Begin();
  w.AddText("exchange_id", r.exchange_id);
  w.AddText("instrument_id", r.instrument_id);
  // pos nets all four side records, while the per-side keys below read only the first long and
  // first short records.
  w.AddCount("pos", count(NetVolume(r)));
  w.AddCount("pos_long_his", count(L.volume_his));
  w.AddCount("pos_long_today", count(L.volume_today));
  w.AddCount("pos_short_his", count(S.volume_his));
  w.AddCount("pos_short_today", count(S.volume_today));
  w.AddCount("volume_long_today", count(L.volume_today));
  w.AddCount("volume_long_his", count(L.volume_his));
  w.AddCount("volume_long_frozen_today", count(L.volume_frozen_today));
  w.AddCount("volume_long_frozen_his", count(L.volume_frozen_his));
  w.AddCount("volume_short_today", count(S.volume_today));
  w.AddCount("volume_short_his", count(S.volume_his));
  w.AddCount("volume_short_frozen_today", count(S.volume_frozen_today));
  w.AddCount("volume_short_frozen_his", count(S.volume_frozen_his));
  w.AddNumber("open_price_long", number(L.open_price));
  w.AddNumber("open_price_short", number(S.open_price));
  w.AddNumber("open_cost_long", number(L.open_cost));
  w.AddNumber("open_cost_short", number(S.open_cost));
  w.AddNumber("position_price_long", number(L.position_price));
  w.AddNumber("position_price_short", number(S.position_price));
  w.AddNumber("position_cost_long", number(L.position_cost));
  w.AddNumber("position_cost_short", number(S.position_cost));
  w.AddNumber("float_profit_long", number(L.float_profit));
  w.AddNumber("float_profit_short", number(S.float_profit));
  w.AddNumber("position_profit_long", number(L.position_profit));
  w.AddNumber("position_profit_short", number(S.position_profit));
  w.AddNumber("margin_long", number(L.margin));
  w.AddNumber("margin_short", number(S.margin));
  w.AddNumber("market_value_long", number(L.market_value));
  w.AddNumber("market_value_short", number(S.market_value));
  // pos_long and volume_long write the same sum, and so do pos_short and volume_short.
  w.AddCount("pos_long", count(SumLongVolume(r)));
  w.AddCount("pos_short", count(SumShortVolume(r)));
  w.AddCount("volume_long", count(SumLongVolume(r)));
  w.AddCount("volume_short", count(SumShortVolume(r)));
  w.AddText("investor_id", r.investor_id);
  return w.Finish();
}

}  // namespace lumora2
