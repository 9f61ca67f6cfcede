// Quote and TradingStatus: read-only views of an instrument node and of a
// trading-status record.
#include <memory>
#include <string>
#include <tuple>

#include "corvlib/records.h"
#include "module/module.h"
#include "module/register_data_class.h"
#include "objects/quote/quote_getters.h"
#include "objects/trading_status.h"

namespace lumora2 {
namespace {

namespace quote = quote_fields;
const std::tuple kQuoteTable{
    Field{"exchange_id", quote::kExchangeId, "交易所代码."},
    Field{"symbol", quote::kSymbol, "合约代码."},
    Field{"last_price", quote::kLastPrice, "最新价."},
    Field{"ask_price1", quote::kAskPrice<1>, "卖一价."},
    Field{"ask_price2", quote::kAskPrice<2>, "卖二价."},
    Field{"ask_price3", quote::kAskPrice<3>, "卖三价."},
    Field{"ask_price4", quote::kAskPrice<4>, "卖四价."},
    Field{"ask_price5", quote::kAskPrice<5>, "卖五价."},
    Field{"ask_volume1", quote::kAskVolume<1>, "卖一量."},
    Field{"ask_volume2", quote::kAskVolume<2>, "卖二量."},
    Field{"ask_volume3", quote::kAskVolume<3>, "卖三量."},
    Field{"ask_volume4", quote::kAskVolume<4>, "卖四量."},
    Field{"ask_volume5", quote::kAskVolume<5>, "卖五量."},
    Field{"bid_price1", quote::kBidPrice<1>, "买一价."},
    Field{"bid_price2", quote::kBidPrice<2>, "买二价."},
    Field{"bid_price3", quote::kBidPrice<3>, "买三价."},
    Field{"bid_price4", quote::kBidPrice<4>, "买四价."},
    Field{"bid_price5", quote::kBidPrice<5>, "买五价."},
    Field{"bid_volume1", quote::kBidVolume<1>, "买一量."},
    Field{"bid_volume2", quote::kBidVolume<2>, "买二量."},
    Field{"bid_volume3", quote::kBidVolume<3>, "买三量."},
    Field{"bid_volume4", quote::kBidVolume<4>, "买四量."},
    Field{"bid_volume5", quote::kBidVolume<5>, "买五量."},
    Field{"highest", quote::kHighest, "当日最高价."},
    Field{"lowest", quote::kLowest, "当日最低价."},
    Field{"open", quote::kOpen, "当日开盘价."},
    Field{"close", quote::kClose, "当日收盘价."},
    Field{"average", quote::kAverage, "当日均价."},
    Field{"volume", quote::kVolume, "成交量."},
    Field{"amount", quote::kAmount, "成交额."},
    Field{"open_interest", quote::kOpenInterest, "持仓量."},
    Field{"settlement", quote::kSettlement, "结算价."},
    Field{"upper_limit", quote::kUpperLimit, "涨停价."},
    Field{"lower_limit", quote::kLowerLimit, "跌停价."},
    Field{"pre_open_interest", quote::kPreOpenInterest, "昨持仓量."},
    Field{"pre_settlement", quote::kPreSettlement, "昨结算价."},
    Field{"pre_close", quote::kPreClose, "昨收盘价."},
    Field{"price_tick", quote::kPriceTick, "合约价格变动单位."},
    Field{"price_decs", quote::kPriceDecs, "合约价格小数位数."},
    Field{"volume_multiple", quote::kVolumeMultiple, "合约乘数."},
    Field{"max_limit_order_volume", quote::kMaxLimitOrderVolume, "最大限价单手数."},
    Field{"max_market_order_volume", quote::kMaxMarketOrderVolume, "最大市价单手数."},
    Field{"strike_price", quote::kStrikePrice, "行权价."},
    Field{"instrument_id", quote::kInstrumentId, "合约代码."},
    Field{"instrument_name", quote::kInstrumentName, "合约中文名."},
    Field{"expired", quote::kExpired, "合约是否已下市."},
    Field{"delivery_year", quote::kDeliveryYear, "期货交割日年份，只对期货品种有效."},
    Field{"delivery_month", quote::kDeliveryMonth, "期货交割日月份，只对期货品种有效."},
    Field{"product_id", quote::kProductId, "品种代码."},
    Field{"margin", quote::kMargin, "预估单手保证金."},
    Field{"commission", quote::kCommission, "预估单手手续费."},
    Property{"underlying_symbol", &quote::UnderlyingSymbol, "主力合约."},
    Property{"expire_datetime", &quote::ExpireDatetime, "最后交易时间."},
    Property{"trading_time", &quote::TradingTime},
    Property{"datetime", &quote::Datetime},
    Property{"ins_class", &quote::InsClass},
    Property{"last_exercise_datetime", &quote::LastExerciseDatetime},
    Property{"option_class", &quote::OptionClass},
    Property{"exercise_type", &quote::ExerciseType},
    Method{"_get_underlying_symbol", &quote::GetUnderlyingSymbol},
    Method{"_get_datetime", &quote::GetDatetime},
    Method{"__repr__", &FormatQuote},
};

using StatusPtr = std::shared_ptr<TradingStatus>;
const std::tuple kTradingStatusTable{
    Property{"symbol", +[](const StatusPtr& status) { return status->symbol; }, "合约代码"},
    Property{"trade_status", +[](const StatusPtr& status) { return status->trade_status; },
             "交易状态, 对于每个在交易所交易的品种，它在任意时刻都处于以下三种状态之一.\n\n"
             "      * AUCTIONORDERING : 集合竞价报单, 允许用户报单, 报单不会立即成交, "
             "而是等到集合竞价撮合阶段成交\n\n"
             "      * CONTINOUS : 连续交易. 主要的交易时段\n\n"
             "      * NOTRADING : 非交易时段, 例如午休时间、收盘时间、集合竞价撮合. 不允许用户报单\n\n "},
};

}  // namespace

void RegisterQuote(pybind11::module_& m) {
  RegisterDataClass<corvlib::ContentNode<corvlib::md::Instrument>>(m, "Quote", kQuoteTable);
}

void RegisterTradingStatus(pybind11::module_& m) {
  RegisterDataClass<TradingStatus>(m, "TradingStatus", kTradingStatusTable);
}

}  // namespace lumora2
