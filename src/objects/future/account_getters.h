#pragma once

#include <string>

#include "corvlib/content_node.h"
#include "corvlib/records.h"
#include "objects/record_field.h"

namespace lumora2 {

using AccountNode = corvlib::NodePtr<corvlib::future::Account>;

// What the Python class Account shows of an account's funds node (the
// reading rules of the Order fields).
namespace account_fields {

using corvlib::future::Account;
template <class Value>
using AccountField = RecordField<Account, Value>;
using Text = AccountField<std::string>;
using Number = AccountField<double>;

inline const Text kCurrency{[](const Account& r) { return r.currency; }, "CNY"};
inline const Number kPreBalance{[](const Account& r) { return r.pre_balance; }};
inline const Number kBalance{[](const Account& r) { return r.balance; }};
inline const Number kClientEquity{[](const Account& r) { return r.client_equity; }};
inline const Number kAvailable{[](const Account& r) { return r.available; }};
inline const Number kFloatProfit{[](const Account& r) { return r.float_profit; }};
inline const Number kPositionProfit{[](const Account& r) { return r.position_profit; }};
inline const Number kCloseProfit{[](const Account& r) { return r.close_profit; }};
inline const Number kFrozenMargin{[](const Account& r) { return r.frozen_margin; }};
inline const Number kMargin{[](const Account& r) { return r.margin; }};
inline const Number kFrozenCommission{[](const Account& r) { return r.frozen_commission; }};
inline const Number kCommission{[](const Account& r) { return r.commission; }};
inline const Number kFrozenPremium{[](const Account& r) { return r.frozen_premium; }};
inline const Number kPremium{[](const Account& r) { return r.premium; }};
inline const Number kDeposit{[](const Account& r) { return r.deposit; }};
inline const Number kWithdraw{[](const Account& r) { return r.withdraw; }};
inline const Number kRiskRatio{[](const Account& r) { return r.risk_ratio; }};
inline const Number kMarketValue{[](const Account& r) { return r.market_value; }};
inline const Text kInvestorId{[](const Account& r) { return r.user_id; }};

}  // namespace account_fields

// The one-line text of an account's latest snapshot (18 pairs, fixed notation).
std::string FormatAccount(const AccountNode& node);

}  // namespace lumora2
