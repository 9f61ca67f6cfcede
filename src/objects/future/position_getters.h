#pragma once

#include <cstdint>
#include <string>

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
double SumSides(const corvlib::future::Position& r, double corvlib::future::PositionSide::*field);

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

inline const Text kExchangeId{[](const Position& r) { return r.exchange_id; }};
inline const Text kInstrumentId{[](const Position& r) { return r.instrument_id; }};
inline const Volume kLongHis{[](const Position& r) { return Long(r).volume_his; }};
inline const Volume kLongToday{[](const Position& r) { return Long(r).volume_today; }};
inline const Volume kShortHis{[](const Position& r) { return Short(r).volume_his; }};
inline const Volume kShortToday{[](const Position& r) { return Short(r).volume_today; }};
inline const Volume kLong{[](const Position& r) { return SumLongVolume(r); }};
inline const Volume kLongFrozenToday{[](const Position& r) { return Long(r).volume_frozen_today; }};
inline const Volume kLongFrozenHis{[](const Position& r) { return Long(r).volume_frozen_his; }};
inline const Volume kShort{[](const Position& r) { return SumShortVolume(r); }};
inline const Volume kShortFrozenToday{
    [](const Position& r) { return Short(r).volume_frozen_today; }};
inline const Volume kShortFrozenHis{[](const Position& r) { return Short(r).volume_frozen_his; }};
inline const Number kOpenPriceLong{[](const Position& r) { return Long(r).open_price; }};
inline const Number kOpenPriceShort{[](const Position& r) { return Short(r).open_price; }};
inline const Number kOpenCostLong{[](const Position& r) { return Long(r).open_cost; }};
inline const Number kOpenCostShort{[](const Position& r) { return Short(r).open_cost; }};
inline const Number kPositionPriceLong{[](const Position& r) { return Long(r).position_price; }};
inline const Number kPositionPriceShort{[](const Position& r) { return Short(r).position_price; }};
inline const Number kPositionCostLong{[](const Position& r) { return Long(r).position_cost; }};
inline const Number kPositionCostShort{[](const Position& r) { return Short(r).position_cost; }};
inline const Number kFloatProfitLong{[](const Position& r) { return Long(r).float_profit; }};
inline const Number kFloatProfitShort{[](const Position& r) { return Short(r).float_profit; }};
inline const Number kFloatProfit{
    [](const Position& r) { return SumSides(r, &Side::float_profit); }};
inline const Number kPositionProfitLong{[](const Position& r) { return Long(r).position_profit; }};
inline const Number kPositionProfitShort{
    [](const Position& r) { return Short(r).position_profit; }};
inline const Number kPositionProfit{
    [](const Position& r) { return SumSides(r, &Side::position_profit); }};
inline const Number kMarginLong{[](const Position& r) { return Long(r).margin; }};
inline const Number kMarginShort{[](const Position& r) { return Short(r).margin; }};
inline const Number kMargin{[](const Position& r) { return SumSides(r, &Side::margin); }};
inline const Number kMarketValueLong{[](const Position& r) { return Long(r).market_value; }};
inline const Number kMarketValueShort{[](const Position& r) { return Short(r).market_value; }};
inline const Volume kNet{[](const Position& r) { return NetVolume(r); }};
inline const Text kInvestorId{[](const Position& r) { return r.investor_id; }};
inline const Number kCloseProfit{
    [](const Position& r) { return SumSides(r, &Side::close_profit); }};
inline const Volume kLongYd{[](const Position& r) { return Long(r).volume_yd; }};
inline const Volume kShortYd{[](const Position& r) { return Short(r).volume_yd; }};
inline const Volume kUnitId{[](const Position& r) { return r.unit_id; }};
inline const Text kSymbol{[](const Position& r) { return corvlib::JoinSymbol(r); }};

}  // namespace position_fields

// The one-line text of a position's latest snapshot (36 pairs; volumes as counts).
std::string FormatPosition(const PositionNode& node);

}  // namespace lumora2
