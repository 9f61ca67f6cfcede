#pragma once

#include <string>

#include "corvlib/content_node.h"
#include "corvlib/records.h"

namespace lumora2 {

using AccountNode = corvlib::NodePtr<corvlib::future::Account>;

// The Account properties, each with a twin, in registration order:
//   X(Getter, python name, C++ type, read from record `r`, default, docstring)
// ctp_balance and ctp_available show the same fields as balance and available.
#define LUMORA2_ACCOUNT_FIELDS(X)                                                              \
  X(Currency, currency, std::string, r.currency, std::string("CNY"), " 币种.")               \
  X(PreBalance, pre_balance, double, r.pre_balance, kMissingNumber, "昨日账户权益(不包含期权).") \
  X(Balance, balance, double, r.balance, kMissingNumber, "账户权益.")                         \
  X(ClientEquity, client_equity, double, r.client_equity, kMissingNumber, "客户权益.")        \
  X(Available, available, double, r.available, kMissingNumber,                               \
    "可用资金（可用资金 = 账户权益 - 冻结保证金 - 保证金 - 冻结权利金 - 冻结手续费 - "          \
    "期权市值）.")                                                                              \
  X(FloatProfit, float_profit, double, r.float_profit, kMissingNumber, "浮动盈亏.")           \
  X(PositionProfit, position_profit, double, r.position_profit, kMissingNumber, "持仓盈亏.")  \
  X(CloseProfit, close_profit, double, r.close_profit, kMissingNumber, "本交易日内平仓盈亏.") \
  X(FrozenMargin, frozen_margin, double, r.frozen_margin, kMissingNumber, "冻结保证金.")      \
  X(Margin, margin, double, r.margin, kMissingNumber, "保证金占用.")                           \
  X(FrozenCommission, frozen_commission, double, r.frozen_commission, kMissingNumber,        \
    "冻结手续费.")                                                                              \
  X(Commission, commission, double, r.commission, kMissingNumber, "本交易日内交纳的手续费.")  \
  X(FrozenPremium, frozen_premium, double, r.frozen_premium, kMissingNumber, "冻结权利金.")   \
  X(Premium, premium, double, r.premium, kMissingNumber, "权利金.")                           \
  X(Deposit, deposit, double, r.deposit, kMissingNumber, "入金金额.")                         \
  X(Withdraw, withdraw, double, r.withdraw, kMissingNumber, "出金金额.")                      \
  X(RiskRatio, risk_ratio, double, r.risk_ratio, kMissingNumber, "风险度.")                   \
  X(MarketValue, market_value, double, r.market_value, kMissingNumber, "期权市值.")           \
  X(CtpBalance, ctp_balance, double, r.balance, kMissingNumber, "期货公司返回的balance.")     \
  X(CtpAvailable, ctp_available, double, r.available, kMissingNumber,                        \
    "期货公司返回的available.")                                                                 \
  X(InvestorId, investor_id, std::string, r.user_id, std::string(), "投资者帐号.")

namespace AccountBinding {

#define LUMORA2_DECLARE_ACCOUNT_GETTERS(Name, py_name, Type, read, fallback, doc) \
  Type Name(const AccountNode& node);                                              \
  Type Get##Name(const AccountNode& node, bool previous);
LUMORA2_ACCOUNT_FIELDS(LUMORA2_DECLARE_ACCOUNT_GETTERS)
#undef LUMORA2_DECLARE_ACCOUNT_GETTERS

int Len(const AccountNode& node);
std::string Repr(const AccountNode& node);

}  // namespace AccountBinding

// The one-line text of an account's latest snapshot (18 pairs, fixed notation).
std::string FormatAccount(const AccountNode& node);

}  // namespace lumora2
