#pragma once

#include <string>
#include <tuple>

#include "corvlib/record_keys.h"
#include "corvlib/security_records.h"
#include "objects/record_field.h"
#include "objects/security/account_getters.h"

namespace lumora2 {

// What the Python class SecurityPosition shows of a stock position node
// (the reading rules of the stock order fields; floats NaN without a
// snapshot). `symbol` joins the two codes of the one snapshot it reads. The
// JSON text has no symbol and none of the start-of-period (_his) members.
// "devidend" is spelled as in the record.
namespace security_position_fields {

using corvlib::security::Position;

inline const RecordField<Position, std::string> kSymbol{
    [](const Position& r) { return corvlib::JoinSymbol(r); }};

inline const std::tuple kFields{
    Field{"user_id", &Position::user_id, kFundsAccountDoc},
    Field{"exchange_id", &Position::exchange_id, "交易所代码"},
    Field{"instrument_id", &Position::instrument_id, "证券代码"},
    Field{"symbol", kSymbol, "证券代码", Shown::kPropertyOnly},
    Field{"create_date", &Position::create_date, "建仓日期"},
    Field{"volume_his", &Position::volume_his, "期初持仓数量", Shown::kPropertyOnly},
    Field{"volume", &Position::volume, "当前数量"},
    Field{"last_price", &Position::last_price, "最新价"},
    Field{"buy_volume_today", &Position::buy_volume_today, "今买数量"},
    Field{"buy_balance_today", &Position::buy_balance_today, "今买金额"},
    Field{"buy_fee_today", &Position::buy_fee_today, "今买费用"},
    Field{"sell_volume_today", &Position::sell_volume_today, "今卖数量"},
    Field{"sell_balance_today", &Position::sell_balance_today, "今卖金额"},
    Field{"sell_fee_today", &Position::sell_fee_today, "今卖费用"},
    Field{"shared_volume_today", &Position::shared_volume_today, "今送股数量"},
    Field{"devidend_balance_today", &Position::devidend_balance_today, "今红利金额"},
    Field{"buy_volume_his", &Position::buy_volume_his, "前买数量", Shown::kPropertyOnly},
    Field{"buy_balance_his", &Position::buy_balance_his, "前买金额", Shown::kPropertyOnly},
    Field{"buy_fee_his", &Position::buy_fee_his, "前买费用", Shown::kPropertyOnly},
    Field{"sell_volume_his", &Position::sell_volume_his, "前卖数量", Shown::kPropertyOnly},
    Field{"sell_balance_his", &Position::sell_balance_his, "前卖金额", Shown::kPropertyOnly},
    Field{"sell_fee_his", &Position::sell_fee_his, "前卖费用", Shown::kPropertyOnly},
    Field{"cost_his", &Position::cost_his, "前买入成本", Shown::kPropertyOnly},
    Field{"cost", &Position::cost, "当前成本"},
    Field{"market_value_his", &Position::market_value_his, "期初市值", Shown::kPropertyOnly},
    Field{"market_value", &Position::market_value, "持仓市值"},
    Field{"float_profit_today", &Position::float_profit_today, "当日浮动盈亏"},
    Field{"real_profit_today", &Position::real_profit_today, "当日实现盈亏"},
    Field{"profit_today", &Position::profit_today, "当日盈亏"},
    Field{"profit_rate_today", &Position::profit_rate_today, "当日收益率"},
    Field{"hold_profit", &Position::hold_profit, "持仓盈亏"},
    Field{"real_profit_total", &Position::real_profit_total, "累计实现盈亏"},
    Field{"real_profit_total_his", &Position::real_profit_total_his, "期初累计实现盈亏",
          Shown::kPropertyOnly},
    Field{"profit_total", &Position::profit_total, "总盈亏"},
    Field{"profit_rate_total", &Position::profit_rate_total, "累计收益率"},
};

}  // namespace security_position_fields

}  // namespace lumora2
