#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <tuple>

#include "corvlib/content_node.h"
#include "corvlib/records.h"
#include "objects/record_field.h"

namespace lumora2 {

using QuoteNode = corvlib::NodePtr<corvlib::md::Instrument>;

// What the Python class Quote shows of an instrument node. Properties read
// the latest snapshot, twins the previous (true) or current (false) one; a
// missing node or snapshot gives the field's default, never an error.
namespace quote_fields {

using corvlib::md::Instrument;
template <class Value>
using QuoteField = RecordField<Instrument, Value>;
using Text = QuoteField<std::string>;
using Number = QuoteField<double>;
using Count = QuoteField<std::int32_t>;

// Level `n` (1 to 5) of a side of the book.
template <int n>
inline const Number kAskPrice{&ElementOf<&Instrument::ask_price, n - 1, Instrument>};
template <int n>
inline const Count kAskVolume{&ElementOf<&Instrument::ask_volume, n - 1, Instrument>};
template <int n>
inline const Number kBidPrice{&ElementOf<&Instrument::bid_price, n - 1, Instrument>};
template <int n>
inline const Count kBidVolume{&ElementOf<&Instrument::bid_volume, n - 1, Instrument>};

inline const Number kLastPrice{&Instrument::last_price};
inline const Number kVolumeMultiple{&Instrument::volume_multiple, 0.0};

inline const std::tuple kFields{
    Field{"exchange_id", &Instrument::exchange_id, "交易所代码."},
    Field{"symbol", &Instrument::symbol, "合约代码."},
    Field{"last_price", kLastPrice, "最新价."},
    Field{"ask_price1", kAskPrice<1>, "卖一价."},
    Field{"ask_price2", kAskPrice<2>, "卖二价."},
    Field{"ask_price3", kAskPrice<3>, "卖三价."},
    Field{"ask_price4", kAskPrice<4>, "卖四价."},
    Field{"ask_price5", kAskPrice<5>, "卖五价."},
    Field{"ask_volume1", kAskVolume<1>, "卖一量."},
    Field{"ask_volume2", kAskVolume<2>, "卖二量."},
    Field{"ask_volume3", kAskVolume<3>, "卖三量."},
    Field{"ask_volume4", kAskVolume<4>, "卖四量."},
    Field{"ask_volume5", kAskVolume<5>, "卖五量."},
    Field{"bid_price1", kBidPrice<1>, "买一价."},
    Field{"bid_price2", kBidPrice<2>, "买二价."},
    Field{"bid_price3", kBidPrice<3>, "买三价."},
    Field{"bid_price4", kBidPrice<4>, "买四价."},
    Field{"bid_price5", kBidPrice<5>, "买五价."},
    Field{"bid_volume1", kBidVolume<1>, "买一量."},
    Field{"bid_volume2", kBidVolume<2>, "买二量."},
    Field{"bid_volume3", kBidVolume<3>, "买三量."},
    Field{"bid_volume4", kBidVolume<4>, "买四量."},
    Field{"bid_volume5", kBidVolume<5>, "买五量."},
    Field{"highest", &Instrument::highest, "当日最高价."},
    Field{"lowest", &Instrument::lowest, "当日最低价."},
    Field{"open", &Instrument::open, "当日开盘价."},
    Field{"close", &Instrument::close, "当日收盘价."},
    Field{"average", &Instrument::average, "当日均价."},
    Field{"volume", &Instrument::volume, "成交量."},
    Field{"amount", &Instrument::amount, "成交额."},
    Field{"open_interest", &Instrument::open_interest, "持仓量."},
    Field{"settlement", &Instrument::settlement, "结算价."},
    Field{"upper_limit", &Instrument::upper_limit, "涨停价."},
    Field{"lower_limit", &Instrument::lower_limit, "跌停价."},
    Field{"pre_open_interest", &Instrument::pre_open_interest, "昨持仓量."},
    Field{"pre_settlement", &Instrument::pre_settlement, "昨结算价."},
    Field{"pre_close", &Instrument::pre_close, "昨收盘价."},
    Field{"price_tick", &Instrument::price_tick, "合约价格变动单位."},
    Field{"price_decs", &Instrument::price_decs, "合约价格小数位数."},
    Field{"volume_multiple", kVolumeMultiple, "合约乘数."},
    Field{"max_limit_order_volume", &Instrument::max_limit_order_volume, "最大限价单手数."},
    Field{"max_market_order_volume", &Instrument::max_market_order_volume, "最大市价单手数."},
    Field{"strike_price", &Instrument::strike_price, "行权价."},
    Field{"instrument_id", &Instrument::instrument_id, "合约代码."},
    Field{"instrument_name", &Instrument::instrument_name, "合约中文名."},
    Field{"expired", &Instrument::expired, "合约是否已下市."},
    Field{"delivery_year", &Instrument::delivery_year, "期货交割日年份，只对期货品种有效."},
    Field{"delivery_month", &Instrument::delivery_month, "期货交割日月份，只对期货品种有效."},
    Field{"product_id", &Instrument::product_id, "品种代码."},
    Field{"margin", &Instrument::margin, "预估单手保证金."},
    Field{"commission", &Instrument::commission, "预估单手手续费."},
};

// Current snapshot -> underlying link -> the linked node's current symbol.
std::string UnderlyingSymbol(const QuoteNode& node);
// Chosen snapshot -> underlying link -> the linked node's latest symbol.
std::string GetUnderlyingSymbol(const QuoteNode& node, bool previous);
// Epoch seconds of the current snapshot's expiry; 0.0 when there is none.
double ExpireDatetime(const QuoteNode& node);
// {"day": [[start, end], ...], "night": [...]} of the current snapshot; {} without one.
pybind11::dict TradingTime(const QuoteNode& node);
// China time text of the latest data; instant 0 when there is none.
std::string Datetime(const QuoteNode& node);
std::string GetDatetime(const QuoteNode& node, bool previous);
// Product class text of the current snapshot; "" without one.
std::string InsClass(const QuoteNode& node);
double LastExerciseDatetime(const QuoteNode& node);
std::string OptionClass(const QuoteNode& node);
std::string ExerciseType(const QuoteNode& node);

}  // namespace quote_fields

// The one-line text of a quote's latest snapshot (35 fields, general notation).
std::string FormatQuote(QuoteNode node);

}  // namespace lumora2
