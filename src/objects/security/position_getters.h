#pragma once

#include <cstdint>
#include <string>

#include "corvlib/content_node.h"
#include "corvlib/record_keys.h"
#include "corvlib/security_records.h"
#include "objects/record_field.h"

namespace lumora2 {

// What the Python class SecurityPosition shows of a stock position node
// (the reading rules of the stock order fields; floats NaN without a
// snapshot). `symbol` joins the two codes of the one snapshot it reads.
namespace security_position_fields {

using corvlib::security::Position;
using Text = RecordField<Position, std::string>;
using Count = RecordField<Position, std::int32_t>;
using Number = RecordField<Position, double>;

inline const Text kUserId{[](const Position& r) { return r.user_id; }};
inline const Text kExchangeId{[](const Position& r) { return r.exchange_id; }};
inline const Text kInstrumentId{[](const Position& r) { return r.instrument_id; }};
inline const Text kSymbol{[](const Position& r) { return corvlib::JoinSymbol(r); }};
inline const Text kCreateDate{[](const Position& r) { return r.create_date; }};
inline const Count kVolumeHis{[](const Position& r) { return r.volume_his; }};
inline const Count kVolume{[](const Position& r) { return r.volume; }};
inline const Number kLastPrice{[](const Position& r) { return r.last_price; }};
inline const Count kBuyVolumeToday{[](const Position& r) { return r.buy_volume_today; }};
inline const Number kBuyBalanceToday{[](const Position& r) { return r.buy_balance_today; }};
inline const Number kBuyFeeToday{[](const Position& r) { return r.buy_fee_today; }};
inline const Count kSellVolumeToday{[](const Position& r) { return r.sell_volume_today; }};
inline const Number kSellBalanceToday{[](const Position& r) { return r.sell_balance_today; }};
inline const Number kSellFeeToday{[](const Position& r) { return r.sell_fee_today; }};
inline const Count kSharedVolumeToday{[](const Position& r) { return r.shared_volume_today; }};
inline const Number kDevidendBalanceToday{
    [](const Position& r) { return r.devidend_balance_today; }};
inline const Count kBuyVolumeHis{[](const Position& r) { return r.buy_volume_his; }};
inline const Number kBuyBalanceHis{[](const Position& r) { return r.buy_balance_his; }};
inline const Number kBuyFeeHis{[](const Position& r) { return r.buy_fee_his; }};
inline const Count kSellVolumeHis{[](const Position& r) { return r.sell_volume_his; }};
inline const Number kSellBalanceHis{[](const Position& r) { return r.sell_balance_his; }};
inline const Number kSellFeeHis{[](const Position& r) { return r.sell_fee_his; }};
inline const Number kCostHis{[](const Position& r) { return r.cost_his; }};
inline const Number kCost{[](const Position& r) { return r.cost; }};
inline const Number kMarketValueHis{[](const Position& r) { return r.market_value_his; }};
inline const Number kMarketValue{[](const Position& r) { return r.market_value; }};
inline const Number kFloatProfitToday{[](const Position& r) { return r.float_profit_today; }};
inline const Number kRealProfitToday{[](const Position& r) { return r.real_profit_today; }};
inline const Number kProfitToday{[](const Position& r) { return r.profit_today; }};
inline const Number kProfitRateToday{[](const Position& r) { return r.profit_rate_today; }};
inline const Number kHoldProfit{[](const Position& r) { return r.hold_profit; }};
inline const Number kRealProfitTotal{[](const Position& r) { return r.real_profit_total; }};
inline const Number kRealProfitTotalHis{[](const Position& r) { return r.real_profit_total_his; }};
inline const Number kProfitTotal{[](const Position& r) { return r.profit_total; }};
inline const Number kProfitRateTotal{[](const Position& r) { return r.profit_rate_total; }};

}  // namespace security_position_fields

}  // namespace lumora2
