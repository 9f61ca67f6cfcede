#pragma once

#include <tuple>

#include "corvlib/security_records.h"
#include "objects/record_field.h"

namespace lumora2 {

// The docstring of the stock records' account id.
inline constexpr const char* kFundsAccountDoc = "资金账号.";

// What the Python class SecurityAccount shows of a stock account's funds
// node (the reading rules of the stock order fields). Unlike the other
// classes, a missing snapshot reads 0.0 for every amount and "CNY" for the
// currency; the JSON text always writes "CNY".
namespace security_account_fields {

using corvlib::security::Account;

// The JSON text's currency, whatever the record holds.
inline const RecordField<Account, std::string> kConstCurrency{[](const Account&) { return "CNY"; }};

inline const std::tuple kFields{
    Field{"user_id", &Account::user_id, kFundsAccountDoc},
    Field{"currency", &Account::currency, "币种", "CNY", Shown::kPropertyOnly},
    Field{"currency", kConstCurrency, nullptr, Shown::kTextOnly},
    Field{"available", &Account::available, "可用金额", 0.0},
    Field{"available_his", &Account::available_his, "期初可用", 0.0},
    Field{"buy_frozen_balance", &Account::buy_frozen_balance, "委托买入冻结金额", 0.0},
    Field{"buy_frozen_fee", &Account::buy_frozen_fee, "委托买入冻结费用", 0.0},
    Field{"buy_balance_today", &Account::buy_balance_today, "当日买入占用资金", 0.0},
    Field{"buy_fee_today", &Account::buy_fee_today, "当日买入费用", 0.0},
    Field{"sell_balance_today", &Account::sell_balance_today, "当日卖出释放资金", 0.0},
    Field{"sell_fee_today", &Account::sell_fee_today, "当日卖出交易费用金额", 0.0},
    Field{"deposit", &Account::deposit, "当日入今", 0.0},
    Field{"withdraw", &Account::withdraw, "当日出金", 0.0},
    Field{"drawable", &Account::drawable, "可取资金", 0.0},
    Field{"market_value", &Account::market_value, "持仓市值", 0.0},
    Field{"asset", &Account::asset, "总资产", 0.0},
    Field{"asset_his", &Account::asset_his, "期初资产", 0.0},
    Field{"dividend_balance_today", &Account::dividend_balance_today, "当日分红金额", 0.0},
    Field{"cost", &Account::cost, "当前买入成本", 0.0},
    Field{"hold_profit", &Account::hold_profit, "持仓盈亏", 0.0},
    Field{"float_profit_today", &Account::float_profit_today, "当日浮动盈亏", 0.0},
    Field{"real_profit_today", &Account::real_profit_today, "当日实现盈亏", 0.0},
    Field{"profit_today", &Account::profit_today, "当日盈亏", 0.0},
    Field{"profit_rate_today", &Account::profit_rate_today, "当日收益率", 0.0},
};

}  // namespace security_account_fields

}  // namespace lumora2
