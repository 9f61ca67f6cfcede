#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "corvlib/content_node.h"
#include "corvlib/record_keys.h"
#include "corvlib/records.h"
#include "objects/record_field.h"

namespace lumora2 {

using PositionNode = corvlib::NodePtr<corvlib::future::Position>;

// Volume of both long (short) side records: today's plus earlier, in 32-bit
// arithmetic that wraps instead of overflowing.
std::int32_t SumLongVolume(const corvlib::future::Position& r);
std::int32_t SumShortVolume(const corvlib::future::Position& r);
// Long minus short volume, wrapping the same way.
std::int32_t NetVolume(const corvlib::future::Position& r);
// ((first long + second long) + first short) + second short; a NaN stays NaN.
double SumSides(const corvlib::future::Position& r, double corvlib::future::PositionSide::* field);

// What the Python class Position shows of a position node (the reading
// rules of the Order fields). Per-side values are those of the first long
// and the first short side record.
namespace position_fields {

using corvlib::future::Position;
using Side = corvlib::future::PositionSide;
template <class Value>
using PositionField = RecordField<Position, Value>;
using Text = PositionField<std::string>;
using Volume = PositionField<std::int32_t>;
using Number = PositionField<double>;

inline const Side& Long(const Position& r) { return r.sides[Position::kLong1]; }
inline const Side& Short(const Position& r) { return r.sides[Position::kShort1]; }

// A member of the first long (short) side record.
template <auto Member>
auto LongSide(const Position& r) {
  return Long(r).*Member;
}
template <auto Member>
auto ShortSide(const Position& r) {
  return Short(r).*Member;
}

inline const Volume kLong{[](const Position& r) { return SumLongVolume(r); }};
inline const Volume kShort{[](const Position& r) { return SumShortVolume(r); }};
inline const Volume kNet{[](const Position& r) { return NetVolume(r); }};
inline const Number kFloatProfit{
    [](const Position& r) { return SumSides(r, &Side::float_profit); }};
inline const Number kPositionProfit{
    [](const Position& r) { return SumSides(r, &Side::position_profit); }};
inline const Number kMargin{[](const Position& r) { return SumSides(r, &Side::margin); }};
inline const Number kCloseProfit{
    [](const Position& r) { return SumSides(r, &Side::close_profit); }};
inline const Text kSymbol{[](const Position& r) { return corvlib::JoinSymbol(r); }};

// The pos_ and volume_ names of one side show the same values. The page
// shows the fields it has a place for; the one-line text keeps an order of
// its own (FormatPosition), net position first and sums last.
inline const std::tuple kFields{
    Field{"exchange_id", &Position::exchange_id, "交易所."},
    Field{"instrument_id", &Position::instrument_id, "合约代码."},
    Field{"pos_long_his", Volume{&LongSide<&Side::volume_his>}, "多头老仓手数."},
    Field{"pos_long_today", Volume{&LongSide<&Side::volume_today>}, "多头今仓手数."},
    Field{"pos_short_his", Volume{&ShortSide<&Side::volume_his>}, "空头老仓手数."},
    Field{"pos_short_today", Volume{&ShortSide<&Side::volume_today>}, "空头今仓手数."},
    Field{"volume_long_today", Volume{&LongSide<&Side::volume_today>}, "多头今仓手数.",
          Shown::kNotOnPage},
    Field{"volume_long_his", Volume{&LongSide<&Side::volume_his>}, "多头老仓手数.",
          Shown::kNotOnPage},
    Field{"volume_long", kLong, "多头手数.", Shown::kNotOnPage},
    Field{"volume_long_frozen_today", Volume{&LongSide<&Side::volume_frozen_today>},
          "多头今仓冻结.", Shown::kNotOnPage},
    Field{"volume_long_frozen_his", Volume{&LongSide<&Side::volume_frozen_his>}, "多头老仓冻结.",
          Shown::kNotOnPage},
    Field{"volume_short_today", Volume{&ShortSide<&Side::volume_today>}, "空头今仓手数.",
          Shown::kNotOnPage},
    Field{"volume_short_his", Volume{&ShortSide<&Side::volume_his>}, "空头老仓手数.",
          Shown::kNotOnPage},
    Field{"volume_short", kShort, "空头手数.", Shown::kNotOnPage},
    Field{"volume_short_frozen_today", Volume{&ShortSide<&Side::volume_frozen_today>},
          "空头今仓冻结.", Shown::kNotOnPage},
    Field{"volume_short_frozen_his", Volume{&ShortSide<&Side::volume_frozen_his>}, "空头老仓冻结.",
          Shown::kNotOnPage},
    Field{"open_price_long", Number{&LongSide<&Side::open_price>}, "多头开仓均价."},
    Field{"open_price_short", Number{&ShortSide<&Side::open_price>}, "空头开仓均价."},
    Field{"open_cost_long", Number{&LongSide<&Side::open_cost>}, "多头开仓成本."},
    Field{"open_cost_short", Number{&ShortSide<&Side::open_cost>}, "空头开仓成本."},
    Field{"position_price_long", Number{&LongSide<&Side::position_price>}, "多头持仓均价."},
    Field{"position_price_short", Number{&ShortSide<&Side::position_price>}, "空头持仓均价."},
    Field{"position_cost_long", Number{&LongSide<&Side::position_cost>}, "多头持仓成本."},
    Field{"position_cost_short", Number{&ShortSide<&Side::position_cost>}, "空头持仓成本."},
    Field{"float_profit_long", Number{&LongSide<&Side::float_profit>}, "多头浮动盈亏."},
    Field{"float_profit_short", Number{&ShortSide<&Side::float_profit>}, "空头浮动盈亏."},
    Field{"float_profit", kFloatProfit, "浮动盈亏."},
    Field{"position_profit_long", Number{&LongSide<&Side::position_profit>}, "多头持仓盈亏."},
    Field{"position_profit_short", Number{&ShortSide<&Side::position_profit>}, "空头持仓盈亏."},
    Field{"position_profit", kPositionProfit,
          "持仓盈亏 （持仓盈亏: 相对于上一交易日结算价的盈亏），期权持仓盈亏为 0."},
    Field{"margin_long", Number{&LongSide<&Side::margin>}, "多头占用保证金.", Shown::kNotOnPage},
    Field{"margin_short", Number{&ShortSide<&Side::margin>}, "空头占用保证金.", Shown::kNotOnPage},
    Field{"margin", kMargin, "占用保证金.", Shown::kNotOnPage},
    Field{"market_value_long", Number{&LongSide<&Side::market_value>}, "期权权利方市值.",
          Shown::kNotOnPage},
    Field{"market_value_short", Number{&ShortSide<&Side::market_value>}, "期权义务方市值.",
          Shown::kNotOnPage},
    Field{"pos", kNet, "净持仓手数.", Shown::kNotOnPage},
    Field{"pos_long", kLong, "多头手数."},
    Field{"pos_short", kShort, "空头手数."},
    Field{"investor_id", &Position::investor_id, "投资者帐号.", Shown::kNotOnPage},
    Field{"close_profit", kCloseProfit, "平仓盈亏."},
    Field{"volume_long_yd", Volume{&LongSide<&Side::volume_yd>}, "昨多仓手数.", Shown::kNotOnPage},
    Field{"volume_short_yd", Volume{&ShortSide<&Side::volume_yd>}, "昨空仓手数.",
          Shown::kNotOnPage},
    Field{"unit_id", &Position::unit_id, "交易单元.", Shown::kNotOnPage},
    Field{"symbol", kSymbol, "合约代码.", Shown::kNotOnPage},
};

}  // namespace position_fields

// The one-line text of a position's latest snapshot (36 pairs; volumes as counts).
std::string FormatPosition(const PositionNode& node);

}  // namespace lumora2
