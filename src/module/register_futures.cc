// The futures trading data: Order, Trade, Account and Position, read-only
// views of the account's nodes, and the maps Orders, Trades and Positions.
#include <tuple>

#include "corvlib/records.h"
#include "module/module.h"
#include "module/register_data_class.h"
#include "objects/future/account_getters.h"
#include "objects/future/node_maps.h"
#include "objects/future/order_getters.h"
#include "objects/future/position_getters.h"
#include "objects/future/trade_getters.h"

namespace lumora2 {
namespace {

using corvlib::ContentNode;
using corvlib::future::Account;
using corvlib::future::Order;
using corvlib::future::Position;
using corvlib::future::Trade;

constexpr const char* kOrderIdDoc =
    "委托单ID, 对于一个用户的所有委托单，这个ID都是不重复的, 不同柜台的委托单号规则:\n"
    "\n"
    "        * :py:class:`~lumora2.LumSim` : 递增序列, 例如 \"0\", \"1\"\n"
    "\n"
    "        * :py:class:`~lumora2.LumPaper` : 纸盘模拟柜台, "
    "**当前连接 session_id + 自增长序列 + 交易单元编号**, 以 \".\" 分隔\n"
    "\n"
    "        * :py:class:`~lumora2.LumAccount` : 实盘账户, 规则同纸盘模拟柜台 "
    ":py:class:`~lumora2.LumPaper`\n"
    "\n"
    "        * :py:class:`~lumora2.LumCtp` : CTP 直连柜台, "
    "**报单引用类型 + 连接 session_id + CTP 前置编号**, 以 \"|\" 分隔\n"
    "\n"
    "        * :py:class:`~lumora2.LumRohon` : 融航资管柜台, 规则同 CTP 直连柜台 "
    ":py:class:`~lumora2.LumCtp`\n"
    "     ";
constexpr const char* kDirectionDoc = "下单方向, BUY=买, SELL=卖.";
constexpr const char* kOffsetDoc = "开平标志, OPEN=开仓, CLOSE=平仓, CLOSETODAY=平今.";

namespace order = order_fields;
const std::tuple kOrderTable{
    Field{"order_id", order::kOrderId, kOrderIdDoc},
    Field{"exchange_order_id", order::kExchangeOrderId, "交易所单号."},
    Field{"exchange_id", order::kExchangeId, "交易所."},
    Field{"instrument_id", order::kInstrumentId, "委托合约代码."},
    Field{"volume_orign", order::kVolumeOrign, "总报单手数."},
    Field{"volume_left", order::kVolumeLeft, "未成交手数."},
    Field{"limit_price", order::kLimitPrice, "委托价格."},
    Field{"insert_date_time", order::kInsertDateTime, "下单时间."},
    Field{"last_msg", order::kLastMsg, "委托单状态信息."},
    Field{"investor_id", order::kInvestorId, "投资者帐号."},
    Field{"unit_id", order::kUnitId, "交易单元."},
    Property{"direction", &order::Direction, kDirectionDoc},
    Property{"offset", &order::Offset, kOffsetDoc},
    Property{"price_type", &order::PriceType, "价格类型, ANY=市价, LIMIT=限价."},
    Property{"volume_condition", &order::VolumeCondition,
             "手数条件, ANY=任何数量, MIN=最小数量, ALL=全部数量."},
    Property{"time_condition", &order::TimeCondition,
             "时间条件, IOC=立即完成，否则撤销, GFS=本节有效, GFD=当日有效, GTC=撤销前有效, "
             "GFA=集合竞价有效."},
    Property{"status", &order::Status},
    Method{"_get_status", &order::GetStatus},
    Property{"is_dead", &order::IsDead,
             "委托单是否确定已死亡（以后一定不会再产生成交）(注意，False "
             "不代表委托单还存活，有可能交易所回来的信息还在路上或者丢掉了)"},
    Property{"is_online", &order::IsOnline,
             "委托单是否确定已报入交易所并等待成交 (注意，返回 False "
             "不代表确定未报入交易所，有可能交易所回来的信息还在路上或者丢掉了)"},
    Property{"is_error", &order::IsError,
             "委托单是否确定是错单（即下单失败，一定不会有成交）(注意，返回 False "
             "不代表确定不是错单，有可能交易所回来的信息还在路上或者丢掉了)"},
    Method{"__len__", &LengthOne<ContentNode<Order>>},
    Method{"__repr__", &FormatOrder},
};

namespace trade = trade_fields;
const std::tuple kTradeTable{
    Field{"order_id", trade::kOrderId, "委托单ID, 对于一个用户的所有委托单，这个ID都是不重复的."},
    Field{"trade_id", trade::kTradeId, "成交ID."},
    Field{"exchange_trade_id", trade::kExchangeTradeId, "交易所成交编号."},
    Field{"exchange_id", trade::kExchangeId, "交易所."},
    Field{"instrument_id", trade::kInstrumentId, "交易所内的合约代码."},
    Field{"price", trade::kPrice, "成交价格."},
    Field{"volume", trade::kVolume, "成交手数."},
    Property{"trade_date_time", &trade::TradeDateTime,
             "成交时间，自unix epoch(1970-01-01 00:00:00 GMT)以来的纳秒数."},
    Property{"direction", &trade::Direction, kDirectionDoc},
    Property{"offset", &trade::Offset, kOffsetDoc},
    Method{"__len__", &LengthOne<ContentNode<Trade>>},
    Method{"__getitem__", &trade::GetItem},
    Method{"__repr__", &FormatTrade},
};

// ctp_balance and ctp_available show the same fields as balance and available.
namespace account = account_fields;
const std::tuple kAccountTable{
    Field{"currency", account::kCurrency, " 币种."},
    Field{"pre_balance", account::kPreBalance, "昨日账户权益(不包含期权)."},
    Field{"balance", account::kBalance, "账户权益."},
    Field{"client_equity", account::kClientEquity, "客户权益."},
    Field{"available", account::kAvailable,
          "可用资金（可用资金 = 账户权益 - 冻结保证金 - 保证金 - 冻结权利金 - 冻结手续费 - "
          "期权市值）."},
    Field{"float_profit", account::kFloatProfit, "浮动盈亏."},
    Field{"position_profit", account::kPositionProfit, "持仓盈亏."},
    Field{"close_profit", account::kCloseProfit, "本交易日内平仓盈亏."},
    Field{"frozen_margin", account::kFrozenMargin, "冻结保证金."},
    Field{"margin", account::kMargin, "保证金占用."},
    Field{"frozen_commission", account::kFrozenCommission, "冻结手续费."},
    Field{"commission", account::kCommission, "本交易日内交纳的手续费."},
    Field{"frozen_premium", account::kFrozenPremium, "冻结权利金."},
    Field{"premium", account::kPremium, "权利金."},
    Field{"deposit", account::kDeposit, "入金金额."},
    Field{"withdraw", account::kWithdraw, "出金金额."},
    Field{"risk_ratio", account::kRiskRatio, "风险度."},
    Field{"market_value", account::kMarketValue, "期权市值."},
    Field{"ctp_balance", account::kBalance, "期货公司返回的balance."},
    Field{"ctp_available", account::kAvailable, "期货公司返回的available."},
    Field{"investor_id", account::kInvestorId, "投资者帐号."},
    Method{"__len__", &LengthOne<ContentNode<Account>>},
    Method{"__repr__", &FormatAccount},
};

// The pos_ and volume_ names of one side show the same values.
namespace position = position_fields;
const std::tuple kPositionTable{
    Field{"exchange_id", position::kExchangeId, "交易所."},
    Field{"instrument_id", position::kInstrumentId, "合约代码."},
    Field{"pos_long_his", position::kLongHis, "多头老仓手数."},
    Field{"pos_long_today", position::kLongToday, "多头今仓手数."},
    Field{"pos_short_his", position::kShortHis, "空头老仓手数."},
    Field{"pos_short_today", position::kShortToday, "空头今仓手数."},
    Field{"volume_long_today", position::kLongToday, "多头今仓手数."},
    Field{"volume_long_his", position::kLongHis, "多头老仓手数."},
    Field{"volume_long", position::kLong, "多头手数."},
    Field{"volume_long_frozen_today", position::kLongFrozenToday, "多头今仓冻结."},
    Field{"volume_long_frozen_his", position::kLongFrozenHis, "多头老仓冻结."},
    Field{"volume_short_today", position::kShortToday, "空头今仓手数."},
    Field{"volume_short_his", position::kShortHis, "空头老仓手数."},
    Field{"volume_short", position::kShort, "空头手数."},
    Field{"volume_short_frozen_today", position::kShortFrozenToday, "空头今仓冻结."},
    Field{"volume_short_frozen_his", position::kShortFrozenHis, "空头老仓冻结."},
    Field{"open_price_long", position::kOpenPriceLong, "多头开仓均价."},
    Field{"open_price_short", position::kOpenPriceShort, "空头开仓均价."},
    Field{"open_cost_long", position::kOpenCostLong, "多头开仓成本."},
    Field{"open_cost_short", position::kOpenCostShort, "空头开仓成本."},
    Field{"position_price_long", position::kPositionPriceLong, "多头持仓均价."},
    Field{"position_price_short", position::kPositionPriceShort, "空头持仓均价."},
    Field{"position_cost_long", position::kPositionCostLong, "多头持仓成本."},
    Field{"position_cost_short", position::kPositionCostShort, "空头持仓成本."},
    Field{"float_profit_long", position::kFloatProfitLong, "多头浮动盈亏."},
    Field{"float_profit_short", position::kFloatProfitShort, "空头浮动盈亏."},
    Field{"float_profit", position::kFloatProfit, "浮动盈亏."},
    Field{"position_profit_long", position::kPositionProfitLong, "多头持仓盈亏."},
    Field{"position_profit_short", position::kPositionProfitShort, "空头持仓盈亏."},
    Field{"position_profit", position::kPositionProfit,
          "持仓盈亏 （持仓盈亏: 相对于上一交易日结算价的盈亏），期权持仓盈亏为 0."},
    Field{"margin_long", position::kMarginLong, "多头占用保证金."},
    Field{"margin_short", position::kMarginShort, "空头占用保证金."},
    Field{"margin", position::kMargin, "占用保证金."},
    Field{"market_value_long", position::kMarketValueLong, "期权权利方市值."},
    Field{"market_value_short", position::kMarketValueShort, "期权义务方市值."},
    Field{"pos", position::kNet, "净持仓手数."},
    Field{"pos_long", position::kLong, "多头手数."},
    Field{"pos_short", position::kShort, "空头手数."},
    Field{"investor_id", position::kInvestorId, "投资者帐号."},
    Field{"close_profit", position::kCloseProfit, "平仓盈亏."},
    Field{"volume_long_yd", position::kLongYd, "昨多仓手数."},
    Field{"volume_short_yd", position::kShortYd, "昨空仓手数."},
    Field{"unit_id", position::kUnitId, "交易单元."},
    Field{"symbol", position::kSymbol, "合约代码."},
    Method{"__len__", &LengthOne<ContentNode<Position>>},
    Method{"__repr__", &FormatPosition},
};

}  // namespace

void RegisterFuturesData(pybind11::module_& m) {
  // Each map after its class, whose name its signatures show.
  RegisterDataClass<ContentNode<Order>>(m, "Order", kOrderTable);
  RegisterNodeMap<Order>(m, "Orders", &FormatOrder);
  RegisterDataClass<ContentNode<Trade>>(m, "Trade", kTradeTable);
  RegisterNodeMap<Trade>(m, "Trades", &FormatTrade);
  RegisterDataClass<ContentNode<Account>>(m, "Account", kAccountTable);
  RegisterDataClass<ContentNode<Position>>(m, "Position", kPositionTable);
  RegisterNodeMap<Position>(m, "Positions", &FormatPosition);
}

}  // namespace lumora2
