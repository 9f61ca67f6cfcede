#pragma once

#include <string>

#include "corvlib/content_node.h"
#include "corvlib/security_records.h"
#include "objects/record_field.h"

namespace lumora2 {

// What the Python class SecurityAccount shows of a stock account's funds
// node (the reading rules of the stock order fields). Unlike the other
// classes, a missing snapshot reads 0.0 for every amount and "CNY" for the
// currency.
namespace security_account_fields {

using corvlib::security::Account;
using Text = RecordField<Account, std::string>;
using Amount = RecordField<Account, double>;

inline const Text kUserId{[](const Account& r) { return r.user_id; }};
inline const Text kCurrency{[](const Account& r) { return r.currency; }, "CNY"};
inline const Amount kAvailable{[](const Account& r) { return r.available; }, 0.0};
inline const Amount kAvailableHis{[](const Account& r) { return r.available_his; }, 0.0};
inline const Amount kBuyFrozenBalance{[](const Account& r) { return r.buy_frozen_balance; }, 0.0};
inline const Amount kBuyFrozenFee{[](const Account& r) { return r.buy_frozen_fee; }, 0.0};
inline const Amount kBuyBalanceToday{[](const Account& r) { return r.buy_balance_today; }, 0.0};
inline const Amount kBuyFeeToday{[](const Account& r) { return r.buy_fee_today; }, 0.0};
inline const Amount kSellBalanceToday{[](const Account& r) { return r.sell_balance_today; }, 0.0};
inline const Amount kSellFeeToday{[](const Account& r) { return r.sell_fee_today; }, 0.0};
inline const Amount kDeposit{[](const Account& r) { return r.deposit; }, 0.0};
inline const Amount kWithdraw{[](const Account& r) { return r.withdraw; }, 0.0};
inline const Amount kDrawable{[](const Account& r) { return r.drawable; }, 0.0};
inline const Amount kMarketValue{[](const Account& r) { return r.market_value; }, 0.0};
inline const Amount kAsset{[](const Account& r) { return r.asset; }, 0.0};
inline const Amount kAssetHis{[](const Account& r) { return r.asset_his; }, 0.0};
inline const Amount kDividendBalanceToday{
    [](const Account& r) { return r.dividend_balance_today; }, 0.0};
inline const Amount kCost{[](const Account& r) { return r.cost; }, 0.0};
inline const Amount kHoldProfit{[](const Account& r) { return r.hold_profit; }, 0.0};
inline const Amount kFloatProfitToday{[](const Account& r) { return r.float_profit_today; }, 0.0};
inline const Amount kRealProfitToday{[](const Account& r) { return r.real_profit_today; }, 0.0};
inline const Amount kProfitToday{[](const Account& r) { return r.profit_today; }, 0.0};
inline const Amount kProfitRateToday{[](const Account& r) { return r.profit_rate_today; }, 0.0};

}  // namespace security_account_fields

}  // namespace lumora2
