#pragma once

#include <string>
#include <tuple>

#include "corvlib/content_node.h"
#include "corvlib/records.h"
#include "objects/record_field.h"

namespace lumora2 {

using AccountNode = corvlib::NodePtr<corvlib::future::Account>;

// What the Python class Account shows of an account's funds node (the
// reading rules of the Order fields).
namespace account_fields {

using corvlib::future::Account;

inline const RecordField<Account, std::string> kCurrency{&Account::currency, "CNY"};

// ctp_balance and ctp_available show the same fields as balance and available.
// The page leaves out what it has no place for.
inline const std::tuple kFields{
    Field{"currency", kCurrency, " 币种."},
    Field{"pre_balance", &Account::pre_balance, "昨日账户权益(不包含期权)."},
    Field{"balance", &Account::balance, "账户权益."},
    Field{"client_equity", &Account::client_equity, "客户权益.", Shown::kNotInText},
    Field{"available", &Account::available,
          "可用资金（可用资金 = 账户权益 - 冻结保证金 - 保证金 - 冻结权利金 - 冻结手续费 - "
          "期权市值）."},
    Field{"float_profit", &Account::float_profit, "浮动盈亏."},
    Field{"position_profit", &Account::position_profit, "持仓盈亏."},
    Field{"close_profit", &Account::close_profit, "本交易日内平仓盈亏."},
    Field{"frozen_margin", &Account::frozen_margin, "冻结保证金."},
    Field{"margin", &Account::margin, "保证金占用."},
    Field{"frozen_commission", &Account::frozen_commission, "冻结手续费."},
    Field{"commission", &Account::commission, "本交易日内交纳的手续费."},
    Field{"frozen_premium", &Account::frozen_premium, "冻结权利金."},
    Field{"premium", &Account::premium, "权利金."},
    Field{"deposit", &Account::deposit, "入金金额."},
    Field{"withdraw", &Account::withdraw, "出金金额."},
    Field{"risk_ratio", &Account::risk_ratio, "风险度."},
    Field{"market_value", &Account::market_value, "期权市值.", Shown::kNotOnPage},
    Field{"ctp_balance", &Account::balance, "期货公司返回的balance.", Shown::kPropertyOnly},
    Field{"ctp_available", &Account::available, "期货公司返回的available.", Shown::kPropertyOnly},
    Field{"investor_id", &Account::user_id, "投资者帐号.", Shown::kNotOnPage},
};

}  // namespace account_fields

// The one-line text of an account's latest snapshot (18 pairs, fixed notation):
// the text fields of the table.
std::string FormatAccount(const AccountNode& node);

}  // namespace lumora2
