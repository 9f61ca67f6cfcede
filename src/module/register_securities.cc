// The stock trading data: SecurityAccount, SecurityPosition, SecuritiesOrder
// and SecuritiesTrade, read-only views of a stock account's nodes whose text
// form is compact JSON.
#include <tuple>

#include "corvlib/security_records.h"
#include "module/module.h"
#include "module/register_data_class.h"
#include "objects/security/account_getters.h"
#include "objects/security/field_serializer.h"
#include "objects/security/order_getters.h"
#include "objects/security/position_getters.h"
#include "objects/security/trade_getters.h"

namespace lumora2 {
// Named apart from the futures tables: the module may be built as one unit.
namespace securities_tables {

namespace stock = corvlib::security;
using corvlib::ContentNode;

constexpr const char* kFundsAccountDoc = "资金账号.";
constexpr const char* kStockDirectionDoc = "下单方向, BUY=买, SELL=卖.";

namespace funds = security_account_fields;
const std::tuple kSecurityAccountTable{
    Field{"user_id", funds::kUserId, kFundsAccountDoc},
    Field{"currency", funds::kCurrency, "币种"},
    Field{"available", funds::kAvailable, "可用金额"},
    Field{"available_his", funds::kAvailableHis, "期初可用"},
    Field{"buy_frozen_balance", funds::kBuyFrozenBalance, "委托买入冻结金额"},
    Field{"buy_frozen_fee", funds::kBuyFrozenFee, "委托买入冻结费用"},
    Field{"buy_balance_today", funds::kBuyBalanceToday, "当日买入占用资金"},
    Field{"buy_fee_today", funds::kBuyFeeToday, "当日买入费用"},
    Field{"sell_balance_today", funds::kSellBalanceToday, "当日卖出释放资金"},
    Field{"sell_fee_today", funds::kSellFeeToday, "当日卖出交易费用金额"},
    Field{"deposit", funds::kDeposit, "当日入今"},
    Field{"withdraw", funds::kWithdraw, "当日出金"},
    Field{"drawable", funds::kDrawable, "可取资金"},
    Field{"market_value", funds::kMarketValue, "持仓市值"},
    Field{"asset", funds::kAsset, "总资产"},
    Field{"asset_his", funds::kAssetHis, "期初资产"},
    Field{"dividend_balance_today", funds::kDividendBalanceToday, "当日分红金额"},
    Field{"cost", funds::kCost, "当前买入成本"},
    Field{"hold_profit", funds::kHoldProfit, "持仓盈亏"},
    Field{"float_profit_today", funds::kFloatProfitToday, "当日浮动盈亏"},
    Field{"real_profit_today", funds::kRealProfitToday, "当日实现盈亏"},
    Field{"profit_today", funds::kProfitToday, "当日盈亏"},
    Field{"profit_rate_today", funds::kProfitRateToday, "当日收益率"},
    Method{"__len__", &LengthOne<ContentNode<stock::Account>>},
    Method{"__repr__", &StockJson<stock::Account>},
};

// "devidend" is spelled as in the record.
namespace holding = security_position_fields;
const std::tuple kSecurityPositionTable{
    Field{"user_id", holding::kUserId, kFundsAccountDoc},
    Field{"exchange_id", holding::kExchangeId, "交易所代码"},
    Field{"instrument_id", holding::kInstrumentId, "证券代码"},
    Field{"symbol", holding::kSymbol, "证券代码"},
    Field{"create_date", holding::kCreateDate, "建仓日期"},
    Field{"volume_his", holding::kVolumeHis, "期初持仓数量"},
    Field{"volume", holding::kVolume, "当前数量"},
    Field{"last_price", holding::kLastPrice, "最新价"},
    Field{"buy_volume_today", holding::kBuyVolumeToday, "今买数量"},
    Field{"buy_balance_today", holding::kBuyBalanceToday, "今买金额"},
    Field{"buy_fee_today", holding::kBuyFeeToday, "今买费用"},
    Field{"sell_volume_today", holding::kSellVolumeToday, "今卖数量"},
    Field{"sell_balance_today", holding::kSellBalanceToday, "今卖金额"},
    Field{"sell_fee_today", holding::kSellFeeToday, "今卖费用"},
    Field{"shared_volume_today", holding::kSharedVolumeToday, "今送股数量"},
    Field{"devidend_balance_today", holding::kDevidendBalanceToday, "今红利金额"},
    Field{"buy_volume_his", holding::kBuyVolumeHis, "前买数量"},
    Field{"buy_balance_his", holding::kBuyBalanceHis, "前买金额"},
    Field{"buy_fee_his", holding::kBuyFeeHis, "前买费用"},
    Field{"sell_volume_his", holding::kSellVolumeHis, "前卖数量"},
    Field{"sell_balance_his", holding::kSellBalanceHis, "前卖金额"},
    Field{"sell_fee_his", holding::kSellFeeHis, "前卖费用"},
    Field{"cost_his", holding::kCostHis, "前买入成本"},
    Field{"cost", holding::kCost, "当前成本"},
    Field{"market_value_his", holding::kMarketValueHis, "期初市值"},
    Field{"market_value", holding::kMarketValue, "持仓市值"},
    Field{"float_profit_today", holding::kFloatProfitToday, "当日浮动盈亏"},
    Field{"real_profit_today", holding::kRealProfitToday, "当日实现盈亏"},
    Field{"profit_today", holding::kProfitToday, "当日盈亏"},
    Field{"profit_rate_today", holding::kProfitRateToday, "当日收益率"},
    Field{"hold_profit", holding::kHoldProfit, "持仓盈亏"},
    Field{"real_profit_total", holding::kRealProfitTotal, "累计实现盈亏"},
    Field{"real_profit_total_his", holding::kRealProfitTotalHis, "期初累计实现盈亏"},
    Field{"profit_total", holding::kProfitTotal, "总盈亏"},
    Field{"profit_rate_total", holding::kProfitRateTotal, "累计收益率"},
    Method{"__len__", &LengthOne<ContentNode<stock::Position>>},
    Method{"__repr__", &StockJson<stock::Position>},
};

namespace stock_order = securities_order_fields;
const std::tuple kSecuritiesOrderTable{
    Field{"user_id", stock_order::kUserId, "资金账户"},
    Field{"exchange_id", stock_order::kExchangeId, "交易所"},
    Field{"instrument_id", stock_order::kInstrumentId, "证券代码"},
    Field{"order_id", stock_order::kOrderId, "委托单号"},
    Field{"volume_orign", stock_order::kVolumeOrign, "委托手数."},
    Field{"volume_left", stock_order::kVolumeLeft, "未成交手数."},
    Field{"limit_price", stock_order::kLimitPrice, "委托价格."},
    Field{"insert_date_time", stock_order::kInsertDateTime, "下单时间."},
    Field{"status_msg", stock_order::kStatusMsg, "委托单状态信息."},
    Property{"direction", &stock_order::Direction, kStockDirectionDoc},
    Property{"price_type", &stock_order::PriceType, "价格类型, ANY=市价, LIMIT=限价."},
    Property{"status", &stock_order::Status},
    Method{"_get_status", &stock_order::GetStatus},
    Method{"__len__", &LengthOne<ContentNode<stock::Order>>},
    Method{"__repr__", &StockJson<stock::Order>},
};

namespace stock_trade = securities_trade_fields;
const std::tuple kSecuritiesTradeTable{
    Field{"user_id", stock_trade::kUserId, "资金账户"},
    Field{"trade_id", stock_trade::kTradeId, "成交合同编号"},
    Field{"exchange_id", stock_trade::kExchangeId, "交易所"},
    Field{"instrument_id", stock_trade::kInstrumentId, "证券代码"},
    Field{"order_id", stock_trade::kOrderId, "委托单号, 对应委托单的 order_id"},
    Field{"exchange_trade_id", stock_trade::kExchangeTradeId, "交易所成交编号"},
    Field{"price", stock_trade::kPrice, "成交价格"},
    Field{"volume", stock_trade::kVolume, "成交手数"},
    Field{"balance", stock_trade::kBalance, "成交发生金额"},
    Field{"fee", stock_trade::kFee, "成交手续费"},
    Property{"direction", &stock_trade::Direction, kStockDirectionDoc},
    Property{"trade_date_time", &stock_trade::TradeDateTime,
             "成交时间，自unix epoch(1970-01-01 00:00:00 GMT)以来的纳秒数."},
    Method{"__len__", &LengthOne<ContentNode<stock::Trade>>},
    Method{"__repr__", &StockJson<stock::Trade>},
};

}  // namespace securities_tables

void RegisterSecuritiesData(pybind11::module_& m) {
  using namespace securities_tables;
  RegisterDataClass<ContentNode<stock::Account>>(m, "SecurityAccount", kSecurityAccountTable);
  RegisterDataClass<ContentNode<stock::Position>>(m, "SecurityPosition", kSecurityPositionTable);
  RegisterDataClass<ContentNode<stock::Order>>(m, "SecuritiesOrder", kSecuritiesOrderTable);
  RegisterDataClass<ContentNode<stock::Trade>>(m, "SecuritiesTrade", kSecuritiesTradeTable);
}

}  // namespace lumora2
