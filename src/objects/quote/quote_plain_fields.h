#pragma once

// The Quote properties that read one record field each, with a twin
// `_get_<name>`, in registration order:
//   X(Getter, python name, C++ type, read from record `r`, default, docstring)
// The getters `Getter` / `GetGetter` are made from this list, and the class
// registration walks it in the same order.
#define LUMORA2_QUOTE_PLAIN_FIELDS(X)                                                           \
  X(ExchangeId, exchange_id, std::string, r.exchange_id, std::string(), "交易所代码.")       \
  X(Symbol, symbol, std::string, r.symbol, std::string(), "合约代码.")                       \
  X(LastPrice, last_price, double, r.last_price, kMissingNumber, "最新价.")                  \
  X(AskPrice1, ask_price1, double, r.ask_price[0], kMissingNumber, "卖一价.")                \
  X(AskPrice2, ask_price2, double, r.ask_price[1], kMissingNumber, "卖二价.")                \
  X(AskPrice3, ask_price3, double, r.ask_price[2], kMissingNumber, "卖三价.")                \
  X(AskPrice4, ask_price4, double, r.ask_price[3], kMissingNumber, "卖四价.")                \
  X(AskPrice5, ask_price5, double, r.ask_price[4], kMissingNumber, "卖五价.")                \
  X(AskVolume1, ask_volume1, std::int32_t, r.ask_volume[0], 0, "卖一量.")                    \
  X(AskVolume2, ask_volume2, std::int32_t, r.ask_volume[1], 0, "卖二量.")                    \
  X(AskVolume3, ask_volume3, std::int32_t, r.ask_volume[2], 0, "卖三量.")                    \
  X(AskVolume4, ask_volume4, std::int32_t, r.ask_volume[3], 0, "卖四量.")                    \
  X(AskVolume5, ask_volume5, std::int32_t, r.ask_volume[4], 0, "卖五量.")                    \
  X(BidPrice1, bid_price1, double, r.bid_price[0], kMissingNumber, "买一价.")                \
  X(BidPrice2, bid_price2, double, r.bid_price[1], kMissingNumber, "买二价.")                \
  X(BidPrice3, bid_price3, double, r.bid_price[2], kMissingNumber, "买三价.")                \
  X(BidPrice4, bid_price4, double, r.bid_price[3], kMissingNumber, "买四价.")                \
  X(BidPrice5, bid_price5, double, r.bid_price[4], kMissingNumber, "买五价.")                \
  X(BidVolume1, bid_volume1, std::int32_t, r.bid_volume[0], 0, "买一量.")                    \
  X(BidVolume2, bid_volume2, std::int32_t, r.bid_volume[1], 0, "买二量.")                    \
  X(BidVolume3, bid_volume3, std::int32_t, r.bid_volume[2], 0, "买三量.")                    \
  X(BidVolume4, bid_volume4, std::int32_t, r.bid_volume[3], 0, "买四量.")                    \
  X(BidVolume5, bid_volume5, std::int32_t, r.bid_volume[4], 0, "买五量.")                    \
  X(Highest, highest, double, r.highest, kMissingNumber, "当日最高价.")                      \
  X(Lowest, lowest, double, r.lowest, kMissingNumber, "当日最低价.")                         \
  X(Open, open, double, r.open, kMissingNumber, "当日开盘价.")                               \
  X(Close, close, double, r.close, kMissingNumber, "当日收盘价.")                            \
  X(Average, average, double, r.average, kMissingNumber, "当日均价.")                        \
  X(Volume, volume, std::int32_t, r.volume, 0, "成交量.")                                    \
  X(Amount, amount, double, r.amount, kMissingNumber, "成交额.")                             \
  X(OpenInterest, open_interest, std::int32_t, r.open_interest, 0, "持仓量.")                \
  X(Settlement, settlement, double, r.settlement, kMissingNumber, "结算价.")                 \
  X(UpperLimit, upper_limit, double, r.upper_limit, kMissingNumber, "涨停价.")               \
  X(LowerLimit, lower_limit, double, r.lower_limit, kMissingNumber, "跌停价.")               \
  X(PreOpenInterest, pre_open_interest, std::int32_t, r.pre_open_interest, 0, "昨持仓量.")   \
  X(PreSettlement, pre_settlement, double, r.pre_settlement, kMissingNumber, "昨结算价.")    \
  X(PreClose, pre_close, double, r.pre_close, kMissingNumber, "昨收盘价.")                   \
  X(PriceTick, price_tick, double, r.price_tick, kMissingNumber, "合约价格变动单位.")        \
  X(PriceDecs, price_decs, std::int32_t, r.price_decs, 0, "合约价格小数位数.")               \
  X(VolumeMultiple, volume_multiple, double, r.volume_multiple, 0.0, "合约乘数.")            \
  X(MaxLimitOrderVolume, max_limit_order_volume, std::int32_t, r.max_limit_order_volume, 0,   \
    "最大限价单手数.")                                                                          \
  X(MaxMarketOrderVolume, max_market_order_volume, std::int32_t, r.max_market_order_volume, \
    0, "最大市价单手数.")                                                                       \
  X(StrikePrice, strike_price, double, r.strike_price, kMissingNumber, "行权价.")            \
  X(InstrumentId, instrument_id, std::string, r.instrument_id, std::string(), "合约代码.")   \
  X(InstrumentName, instrument_name, std::string, r.instrument_name, std::string(),          \
    "合约中文名.")                                                                              \
  X(Expired, expired, bool, r.expired, false, "合约是否已下市.")                             \
  X(DeliveryYear, delivery_year, std::int32_t, r.delivery_year, 0,                           \
    "期货交割日年份，只对期货品种有效.")                                                      \
  X(DeliveryMonth, delivery_month, std::int32_t, r.delivery_month, 0,                        \
    "期货交割日月份，只对期货品种有效.")                                                      \
  X(ProductId, product_id, std::string, r.product_id, std::string(), "品种代码.")            \
  X(Margin, margin, double, r.margin, kMissingNumber, "预估单手保证金.")                     \
  X(Commission, commission, double, r.commission, kMissingNumber, "预估单手手续费.")
