#pragma once

#include <cstdint>
#include <string>

#include "corvlib/content_node.h"
#include "corvlib/records.h"

namespace lumora2 {

using PositionNode = corvlib::NodePtr<corvlib::future::Position>;

// Volume of both long (short) side records: today's plus earlier, in 32-bit
// arithmetic that wraps instead of overflowing.
std::int32_t SumLongVolume(const corvlib::future::Position& r);
std::int32_t SumShortVolume(const corvlib::future::Position& r);
// ((first long + second long) + first short) + second short; a NaN stays NaN.
double SumSides(const corvlib::future::Position& r, double corvlib::future::PositionSide::*field);

// The Position properties, each with a twin, in registration order:
//   X(Getter, python name, C++ type, read from record `r`, default, docstring)
// `L` and `S` are the first long and first short side records of `r`.
#define LUMORA2_POSITION_FIELDS(X)                                                             \
  X(ExchangeId, exchange_id, std::string, r.exchange_id, std::string(), "交易所.")            \
  X(InstrumentId, instrument_id, std::string, r.instrument_id, std::string(), "合约代码.")    \
  X(PosLongHis, pos_long_his, std::int32_t, L.volume_his, 0, "多头老仓手数.")                 \
  X(PosLongToday, pos_long_today, std::int32_t, L.volume_today, 0, "多头今仓手数.")           \
  X(PosShortHis, pos_short_his, std::int32_t, S.volume_his, 0, "空头老仓手数.")               \
  X(PosShortToday, pos_short_today, std::int32_t, S.volume_today, 0, "空头今仓手数.")         \
  X(VolumeLongToday, volume_long_today, std::int32_t, L.volume_today, 0, "多头今仓手数.")     \
  X(VolumeLongHis, volume_long_his, std::int32_t, L.volume_his, 0, "多头老仓手数.")           \
  X(VolumeLong, volume_long, std::int32_t, SumLongVolume(r), 0, "多头手数.")                  \
  X(VolumeLongFrozenToday, volume_long_frozen_today, std::int32_t, L.volume_frozen_today, 0, \
    "多头今仓冻结.")                                                                            \
  X(VolumeLongFrozenHis, volume_long_frozen_his, std::int32_t, L.volume_frozen_his, 0,       \
    "多头老仓冻结.")                                                                            \
  X(VolumeShortToday, volume_short_today, std::int32_t, S.volume_today, 0, "空头今仓手数.")   \
  X(VolumeShortHis, volume_short_his, std::int32_t, S.volume_his, 0, "空头老仓手数.")         \
  X(VolumeShort, volume_short, std::int32_t, SumShortVolume(r), 0, "空头手数.")               \
  X(VolumeShortFrozenToday, volume_short_frozen_today, std::int32_t, S.volume_frozen_today,  \
    0, "空头今仓冻结.")                                                                         \
  X(VolumeShortFrozenHis, volume_short_frozen_his, std::int32_t, S.volume_frozen_his, 0,     \
    "空头老仓冻结.")                                                                            \
  X(OpenPriceLong, open_price_long, double, L.open_price, kMissingNumber, "多头开仓均价.")    \
  X(OpenPriceShort, open_price_short, double, S.open_price, kMissingNumber, "空头开仓均价.")   \
  X(OpenCostLong, open_cost_long, double, L.open_cost, kMissingNumber, "多头开仓成本.")       \
  X(OpenCostShort, open_cost_short, double, S.open_cost, kMissingNumber, "空头开仓成本.")     \
  X(PositionPriceLong, position_price_long, double, L.position_price, kMissingNumber,        \
    "多头持仓均价.")                                                                            \
  X(PositionPriceShort, position_price_short, double, S.position_price, kMissingNumber,      \
    "空头持仓均价.")                                                                            \
  X(PositionCostLong, position_cost_long, double, L.position_cost, kMissingNumber,           \
    "多头持仓成本.")                                                                            \
  X(PositionCostShort, position_cost_short, double, S.position_cost, kMissingNumber,         \
    "空头持仓成本.")                                                                            \
  X(FloatProfitLong, float_profit_long, double, L.float_profit, kMissingNumber,              \
    "多头浮动盈亏.")                                                                            \
  X(FloatProfitShort, float_profit_short, double, S.float_profit, kMissingNumber,            \
    "空头浮动盈亏.")                                                                            \
  X(FloatProfit, float_profit, double, SumSides(r, &Side::float_profit), kMissingNumber,     \
    "浮动盈亏.")                                                                                \
  X(PositionProfitLong, position_profit_long, double, L.position_profit, kMissingNumber,     \
    "多头持仓盈亏.")                                                                            \
  X(PositionProfitShort, position_profit_short, double, S.position_profit, kMissingNumber,   \
    "空头持仓盈亏.")                                                                            \
  X(PositionProfit, position_profit, double, SumSides(r, &Side::position_profit),            \
    kMissingNumber, "持仓盈亏 （持仓盈亏: 相对于上一交易日结算价的盈亏），期权持仓盈亏为 0.")    \
  X(MarginLong, margin_long, double, L.margin, kMissingNumber, "多头占用保证金.")             \
  X(MarginShort, margin_short, double, S.margin, kMissingNumber, "空头占用保证金.")           \
  X(Margin, margin, double, SumSides(r, &Side::margin), kMissingNumber, "占用保证金.")        \
  X(MarketValueLong, market_value_long, double, L.market_value, kMissingNumber,              \
    "期权权利方市值.")                                                                          \
  X(MarketValueShort, market_value_short, double, S.market_value, kMissingNumber,            \
    "期权义务方市值.")                                                                          \
  X(Pos, pos, std::int32_t, NetVolume(r), 0, "净持仓手数.")                                   \
  X(PosLong, pos_long, std::int32_t, SumLongVolume(r), 0, "多头手数.")                        \
  X(PosShort, pos_short, std::int32_t, SumShortVolume(r), 0, "空头手数.")                     \
  X(InvestorId, investor_id, std::string, r.investor_id, std::string(), "投资者帐号.")        \
  X(CloseProfit, close_profit, double, SumSides(r, &Side::close_profit), kMissingNumber,     \
    "平仓盈亏.")                                                                                \
  X(VolumeLongYd, volume_long_yd, std::int32_t, L.volume_yd, 0, "昨多仓手数.")                \
  X(VolumeShortYd, volume_short_yd, std::int32_t, S.volume_yd, 0, "昨空仓手数.")              \
  X(UnitId, unit_id, std::int32_t, r.unit_id, 0, "交易单元.")                                 \
  X(Symbol, symbol, std::string, corvlib::JoinSymbol(r), std::string(), "合约代码.")

namespace PositionBinding {

#define LUMORA2_DECLARE_POSITION_GETTERS(Name, py_name, Type, read, fallback, doc) \
  Type Name(const PositionNode& node);                                              \
  Type Get##Name(const PositionNode& node, bool previous);
LUMORA2_POSITION_FIELDS(LUMORA2_DECLARE_POSITION_GETTERS)
#undef LUMORA2_DECLARE_POSITION_GETTERS

int Len(const PositionNode& node);
std::string Repr(const PositionNode& node);

}  // namespace PositionBinding

// The one-line text of a position's latest snapshot (36 pairs; volumes as counts).
std::string FormatPosition(const PositionNode& node);

}  // namespace lumora2
