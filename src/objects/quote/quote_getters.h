#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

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
inline const Number kAskPrice{[](const Instrument& r) { return r.ask_price[n - 1]; }};
template <int n>
inline const Count kAskVolume{[](const Instrument& r) { return r.ask_volume[n - 1]; }};
template <int n>
inline const Number kBidPrice{[](const Instrument& r) { return r.bid_price[n - 1]; }};
template <int n>
inline const Count kBidVolume{[](const Instrument& r) { return r.bid_volume[n - 1]; }};

inline const Text kExchangeId{[](const Instrument& r) { return r.exchange_id; }};
inline const Text kSymbol{[](const Instrument& r) { return r.symbol; }};
inline const Number kLastPrice{[](const Instrument& r) { return r.last_price; }};
inline const Number kHighest{[](const Instrument& r) { return r.highest; }};
inline const Number kLowest{[](const Instrument& r) { return r.lowest; }};
inline const Number kOpen{[](const Instrument& r) { return r.open; }};
inline const Number kClose{[](const Instrument& r) { return r.close; }};
inline const Number kAverage{[](const Instrument& r) { return r.average; }};
inline const Count kVolume{[](const Instrument& r) { return r.volume; }};
inline const Number kAmount{[](const Instrument& r) { return r.amount; }};
inline const Count kOpenInterest{[](const Instrument& r) { return r.open_interest; }};
inline const Number kSettlement{[](const Instrument& r) { return r.settlement; }};
inline const Number kUpperLimit{[](const Instrument& r) { return r.upper_limit; }};
inline const Number kLowerLimit{[](const Instrument& r) { return r.lower_limit; }};
inline const Count kPreOpenInterest{[](const Instrument& r) { return r.pre_open_interest; }};
inline const Number kPreSettlement{[](const Instrument& r) { return r.pre_settlement; }};
inline const Number kPreClose{[](const Instrument& r) { return r.pre_close; }};
inline const Number kPriceTick{[](const Instrument& r) { return r.price_tick; }};
inline const Count kPriceDecs{[](const Instrument& r) { return r.price_decs; }};
inline const Number kVolumeMultiple{[](const Instrument& r) { return r.volume_multiple; }, 0.0};
inline const Count kMaxLimitOrderVolume{
    [](const Instrument& r) { return r.max_limit_order_volume; }};
inline const Count kMaxMarketOrderVolume{
    [](const Instrument& r) { return r.max_market_order_volume; }};
inline const Number kStrikePrice{[](const Instrument& r) { return r.strike_price; }};
inline const Text kInstrumentId{[](const Instrument& r) { return r.instrument_id; }};
inline const Text kInstrumentName{[](const Instrument& r) { return r.instrument_name; }};
inline const QuoteField<bool> kExpired{[](const Instrument& r) { return r.expired; }};
inline const Count kDeliveryYear{[](const Instrument& r) { return r.delivery_year; }};
inline const Count kDeliveryMonth{[](const Instrument& r) { return r.delivery_month; }};
inline const Text kProductId{[](const Instrument& r) { return r.product_id; }};
inline const Number kMargin{[](const Instrument& r) { return r.margin; }};
inline const Number kCommission{[](const Instrument& r) { return r.commission; }};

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
