"""What each data class registers, one row a member, in the order Python lists them.

Prop(name, doc): a read-only property whose __doc__ is `doc` (None: checked apart),
followed by its twin `_get_<name>` unless twin=False. Method(name): a method of the class
(a twin registered apart from its property, __len__, __repr__, ...).
"""

from typing import NamedTuple


class Prop(NamedTuple):
    name: str
    doc: str | None
    twin: bool = True


class Method(NamedTuple):
    name: str


def members(table):
    """The member names of a table, in registration order."""
    names = []
    for row in table:
        names.append(row.name)
        if isinstance(row, Prop) and row.twin:
            names.append("_get_" + row.name)
    return names


def props(table):
    return [row for row in table if isinstance(row, Prop)]


QUOTE = [
    Prop("exchange_id", "交易所代码."),
    Prop("symbol", "合约代码."),
    Prop("last_price", "最新价."),
    Prop("ask_price1", "卖一价."),
    Prop("ask_price2", "卖二价."),
    Prop("ask_price3", "卖三价."),
    Prop("ask_price4", "卖四价."),
    Prop("ask_price5", "卖五价."),
    Prop("ask_volume1", "卖一量."),
    Prop("ask_volume2", "卖二量."),
    Prop("ask_volume3", "卖三量."),
    Prop("ask_volume4", "卖四量."),
    Prop("ask_volume5", "卖五量."),
    Prop("bid_price1", "买一价."),
    Prop("bid_price2", "买二价."),
    Prop("bid_price3", "买三价."),
    Prop("bid_price4", "买四价."),
    Prop("bid_price5", "买五价."),
    Prop("bid_volume1", "买一量."),
    Prop("bid_volume2", "买二量."),
    Prop("bid_volume3", "买三量."),
    Prop("bid_volume4", "买四量."),
    Prop("bid_volume5", "买五量."),
    Prop("highest", "当日最高价."),
    Prop("lowest", "当日最低价."),
    Prop("open", "当日开盘价."),
    Prop("close", "当日收盘价."),
    Prop("average", "当日均价."),
    Prop("volume", "成交量."),
    Prop("amount", "成交额."),
    Prop("open_interest", "持仓量."),
    Prop("settlement", "结算价."),
    Prop("upper_limit", "涨停价."),
    Prop("lower_limit", "跌停价."),
    Prop("pre_open_interest", "昨持仓量."),
    Prop("pre_settlement", "昨结算价."),
    Prop("pre_close", "昨收盘价."),
    Prop("price_tick", "合约价格变动单位."),
    Prop("price_decs", "合约价格小数位数."),
    Prop("volume_multiple", "合约乘数."),
    Prop("max_limit_order_volume", "最大限价单手数."),
    Prop("max_market_order_volume", "最大市价单手数."),
    Prop("strike_price", "行权价."),
    Prop("instrument_id", "合约代码."),
    Prop("instrument_name", "合约中文名."),
    Prop("expired", "合约是否已下市."),
    Prop("delivery_year", "期货交割日年份，只对期货品种有效."),
    Prop("delivery_month", "期货交割日月份，只对期货品种有效."),
    Prop("product_id", "品种代码."),
    Prop("margin", "预估单手保证金."),
    Prop("commission", "预估单手手续费."),
    Prop("underlying_symbol", "主力合约.", twin=False),
    Prop("expire_datetime", "最后交易时间.", twin=False),
    Prop("trading_time", "", twin=False),
    Prop("datetime", "", twin=False),
    Prop("ins_class", "", twin=False),
    Prop("last_exercise_datetime", "", twin=False),
    Prop("option_class", "", twin=False),
    Prop("exercise_type", "", twin=False),
    Method("_get_underlying_symbol"),
    Method("_get_datetime"),
    Method("__repr__"),
]

TRADING_STATUS = [
    Prop("symbol", "合约代码", twin=False),
    Prop("trade_status",
         "交易状态, 对于每个在交易所交易的品种，它在任意时刻都处于以下三种状态之一.\n\n"
         "      * AUCTIONORDERING : 集合竞价报单, 允许用户报单, 报单不会立即成交, "
         "而是等到集合竞价撮合阶段成交\n\n"
         "      * CONTINOUS : 连续交易. 主要的交易时段\n\n"
         "      * NOTRADING : 非交易时段, 例如午休时间、收盘时间、集合竞价撮合. 不允许用户报单\n\n ",
         twin=False),
]

ORDER = [
    Prop("order_id", None),  # its docstring has a test of its own
    Prop("exchange_order_id", "交易所单号."),
    Prop("exchange_id", "交易所."),
    Prop("instrument_id", "委托合约代码."),
    Prop("volume_orign", "总报单手数."),
    Prop("volume_left", "未成交手数."),
    Prop("limit_price", "委托价格."),
    Prop("insert_date_time", "下单时间."),
    Prop("last_msg", "委托单状态信息."),
    Prop("investor_id", "投资者帐号."),
    Prop("unit_id", "交易单元."),
    Prop("direction", "下单方向, BUY=买, SELL=卖.", twin=False),
    Prop("offset", "开平标志, OPEN=开仓, CLOSE=平仓, CLOSETODAY=平今.", twin=False),
    Prop("price_type", "价格类型, ANY=市价, LIMIT=限价.", twin=False),
    Prop("volume_condition", "手数条件, ANY=任何数量, MIN=最小数量, ALL=全部数量.", twin=False),
    Prop("time_condition", "时间条件, IOC=立即完成，否则撤销, GFS=本节有效, GFD=当日有效, "
                           "GTC=撤销前有效, GFA=集合竞价有效.", twin=False),
    Prop("status", ""),
    Prop("is_dead", "委托单是否确定已死亡（以后一定不会再产生成交）(注意，False 不代表委托单还存活，"
                    "有可能交易所回来的信息还在路上或者丢掉了)", twin=False),
    Prop("is_online", "委托单是否确定已报入交易所并等待成交 (注意，返回 False 不代表确定未报入交易所，"
                      "有可能交易所回来的信息还在路上或者丢掉了)", twin=False),
    Prop("is_error", "委托单是否确定是错单（即下单失败，一定不会有成交）(注意，返回 False "
                     "不代表确定不是错单，有可能交易所回来的信息还在路上或者丢掉了)", twin=False),
    Method("__len__"),
    Method("__repr__"),
]

TRADE = [
    Prop("order_id", "委托单ID, 对于一个用户的所有委托单，这个ID都是不重复的."),
    Prop("trade_id", "成交ID."),
    Prop("exchange_trade_id", "交易所成交编号."),
    Prop("exchange_id", "交易所."),
    Prop("instrument_id", "交易所内的合约代码."),
    Prop("price", "成交价格."),
    Prop("volume", "成交手数."),
    Prop("trade_date_time", "成交时间，自unix epoch(1970-01-01 00:00:00 GMT)以来的纳秒数.",
         twin=False),
    Prop("direction", "下单方向, BUY=买, SELL=卖.", twin=False),
    Prop("offset", "开平标志, OPEN=开仓, CLOSE=平仓, CLOSETODAY=平今.", twin=False),
    Method("__len__"),
    Method("__getitem__"),
    Method("__repr__"),
]

ACCOUNT = [
    Prop("currency", " 币种."),
    Prop("pre_balance", "昨日账户权益(不包含期权)."),
    Prop("balance", "账户权益."),
    Prop("client_equity", "客户权益."),
    Prop("available", "可用资金（可用资金 = 账户权益 - 冻结保证金 - 保证金 - 冻结权利金 - 冻结手续费 - 期权市值）."),
    Prop("float_profit", "浮动盈亏."),
    Prop("position_profit", "持仓盈亏."),
    Prop("close_profit", "本交易日内平仓盈亏."),
    Prop("frozen_margin", "冻结保证金."),
    Prop("margin", "保证金占用."),
    Prop("frozen_commission", "冻结手续费."),
    Prop("commission", "本交易日内交纳的手续费."),
    Prop("frozen_premium", "冻结权利金."),
    Prop("premium", "权利金."),
    Prop("deposit", "入金金额."),
    Prop("withdraw", "出金金额."),
    Prop("risk_ratio", "风险度."),
    Prop("market_value", "期权市值."),
    Prop("ctp_balance", "期货公司返回的balance."),
    Prop("ctp_available", "期货公司返回的available."),
    Prop("investor_id", "投资者帐号."),
    Method("__len__"),
    Method("__repr__"),
]

POSITION = [
    Prop("exchange_id", "交易所."),
    Prop("instrument_id", "合约代码."),
    Prop("pos_long_his", "多头老仓手数."),
    Prop("pos_long_today", "多头今仓手数."),
    Prop("pos_short_his", "空头老仓手数."),
    Prop("pos_short_today", "空头今仓手数."),
    Prop("volume_long_today", "多头今仓手数."),
    Prop("volume_long_his", "多头老仓手数."),
    Prop("volume_long", "多头手数."),
    Prop("volume_long_frozen_today", "多头今仓冻结."),
    Prop("volume_long_frozen_his", "多头老仓冻结."),
    Prop("volume_short_today", "空头今仓手数."),
    Prop("volume_short_his", "空头老仓手数."),
    Prop("volume_short", "空头手数."),
    Prop("volume_short_frozen_today", "空头今仓冻结."),
    Prop("volume_short_frozen_his", "空头老仓冻结."),
    Prop("open_price_long", "多头开仓均价."),
    Prop("open_price_short", "空头开仓均价."),
    Prop("open_cost_long", "多头开仓成本."),
    Prop("open_cost_short", "空头开仓成本."),
    Prop("position_price_long", "多头持仓均价."),
    Prop("position_price_short", "空头持仓均价."),
    Prop("position_cost_long", "多头持仓成本."),
    Prop("position_cost_short", "空头持仓成本."),
    Prop("float_profit_long", "多头浮动盈亏."),
    Prop("float_profit_short", "空头浮动盈亏."),
    Prop("float_profit", "浮动盈亏."),
    Prop("position_profit_long", "多头持仓盈亏."),
    Prop("position_profit_short", "空头持仓盈亏."),
    Prop("position_profit", "持仓盈亏 （持仓盈亏: 相对于上一交易日结算价的盈亏），期权持仓盈亏为 0."),
    Prop("margin_long", "多头占用保证金."),
    Prop("margin_short", "空头占用保证金."),
    Prop("margin", "占用保证金."),
    Prop("market_value_long", "期权权利方市值."),
    Prop("market_value_short", "期权义务方市值."),
    Prop("pos", "净持仓手数."),
    Prop("pos_long", "多头手数."),
    Prop("pos_short", "空头手数."),
    Prop("investor_id", "投资者帐号."),
    Prop("close_profit", "平仓盈亏."),
    Prop("volume_long_yd", "昨多仓手数."),
    Prop("volume_short_yd", "昨空仓手数."),
    Prop("unit_id", "交易单元."),
    Prop("symbol", "合约代码."),
    Method("__len__"),
    Method("__repr__"),
]

SECURITY_ACCOUNT = [
    Prop("user_id", "资金账号."),
    Prop("currency", "币种"),
    Prop("available", "可用金额"),
    Prop("available_his", "期初可用"),
    Prop("buy_frozen_balance", "委托买入冻结金额"),
    Prop("buy_frozen_fee", "委托买入冻结费用"),
    Prop("buy_balance_today", "当日买入占用资金"),
    Prop("buy_fee_today", "当日买入费用"),
    Prop("sell_balance_today", "当日卖出释放资金"),
    Prop("sell_fee_today", "当日卖出交易费用金额"),
    Prop("deposit", "当日入今"),
    Prop("withdraw", "当日出金"),
    Prop("drawable", "可取资金"),
    Prop("market_value", "持仓市值"),
    Prop("asset", "总资产"),
    Prop("asset_his", "期初资产"),
    Prop("dividend_balance_today", "当日分红金额"),
    Prop("cost", "当前买入成本"),
    Prop("hold_profit", "持仓盈亏"),
    Prop("float_profit_today", "当日浮动盈亏"),
    Prop("real_profit_today", "当日实现盈亏"),
    Prop("profit_today", "当日盈亏"),
    Prop("profit_rate_today", "当日收益率"),
    Method("__len__"),
    Method("__repr__"),
]

SECURITY_POSITION = [
    Prop("user_id", "资金账号."),
    Prop("exchange_id", "交易所代码"),
    Prop("instrument_id", "证券代码"),
    Prop("symbol", "证券代码"),
    Prop("create_date", "建仓日期"),
    Prop("volume_his", "期初持仓数量"),
    Prop("volume", "当前数量"),
    Prop("last_price", "最新价"),
    Prop("buy_volume_today", "今买数量"),
    Prop("buy_balance_today", "今买金额"),
    Prop("buy_fee_today", "今买费用"),
    Prop("sell_volume_today", "今卖数量"),
    Prop("sell_balance_today", "今卖金额"),
    Prop("sell_fee_today", "今卖费用"),
    Prop("shared_volume_today", "今送股数量"),
    Prop("devidend_balance_today", "今红利金额"),
    Prop("buy_volume_his", "前买数量"),
    Prop("buy_balance_his", "前买金额"),
    Prop("buy_fee_his", "前买费用"),
    Prop("sell_volume_his", "前卖数量"),
    Prop("sell_balance_his", "前卖金额"),
    Prop("sell_fee_his", "前卖费用"),
    Prop("cost_his", "前买入成本"),
    Prop("cost", "当前成本"),
    Prop("market_value_his", "期初市值"),
    Prop("market_value", "持仓市值"),
    Prop("float_profit_today", "当日浮动盈亏"),
    Prop("real_profit_today", "当日实现盈亏"),
    Prop("profit_today", "当日盈亏"),
    Prop("profit_rate_today", "当日收益率"),
    Prop("hold_profit", "持仓盈亏"),
    Prop("real_profit_total", "累计实现盈亏"),
    Prop("real_profit_total_his", "期初累计实现盈亏"),
    Prop("profit_total", "总盈亏"),
    Prop("profit_rate_total", "累计收益率"),
    Method("__len__"),
    Method("__repr__"),
]

SECURITIES_ORDER = [
    Prop("user_id", "资金账户"),
    Prop("exchange_id", "交易所"),
    Prop("instrument_id", "证券代码"),
    Prop("order_id", "委托单号"),
    Prop("volume_orign", "委托手数."),
    Prop("volume_left", "未成交手数."),
    Prop("limit_price", "委托价格."),
    Prop("insert_date_time", "下单时间."),
    Prop("status_msg", "委托单状态信息."),
    Prop("direction", "下单方向, BUY=买, SELL=卖.", twin=False),
    Prop("price_type", "价格类型, ANY=市价, LIMIT=限价.", twin=False),
    Prop("status", ""),
    Method("__len__"),
    Method("__repr__"),
]

SECURITIES_TRADE = [
    Prop("user_id", "资金账户"),
    Prop("trade_id", "成交合同编号"),
    Prop("exchange_id", "交易所"),
    Prop("instrument_id", "证券代码"),
    Prop("order_id", "委托单号, 对应委托单的 order_id"),
    Prop("exchange_trade_id", "交易所成交编号"),
    Prop("price", "成交价格"),
    Prop("volume", "成交手数"),
    Prop("balance", "成交发生金额"),
    Prop("fee", "成交手续费"),
    Prop("direction", "下单方向, BUY=买, SELL=卖.", twin=False),
    Prop("trade_date_time", "成交时间，自unix epoch(1970-01-01 00:00:00 GMT)以来的纳秒数.",
         twin=False),
    Method("__len__"),
    Method("__repr__"),
]
