#pragma once

#include <cstdint>
#include <string>

#include "corvlib/content_node.h"
#include "corvlib/security_records.h"
#include "objects/record_field.h"

namespace lumora2 {

using SecuritiesTradeNode = corvlib::NodePtr<corvlib::security::Trade>;

// What the Python class SecuritiesTrade shows of a stock trade node (the
// reading rules of the stock order fields). `trade_id` shows the exchange's
// trade number, the key the API files stock trades under; the record's own
// trade number appears only in the JSON text.
namespace securities_trade_fields {

using corvlib::security::Trade;
template <class Value>
using TradeField = RecordField<Trade, Value>;
using Text = TradeField<std::string>;

// Cash of a fill: volume x price plus the fee for a buy (0), less it for
// anything else; direction 2 has no amount (NaN).
double BalanceOf(const Trade& r);

inline const Text kUserId{[](const Trade& r) { return r.user_id; }};
inline const Text kTradeId{[](const Trade& r) { return r.exchange_trade_id; }};
inline const Text kExchangeId{[](const Trade& r) { return r.exchange_id; }};
inline const Text kInstrumentId{[](const Trade& r) { return r.instrument_id; }};
inline const Text kOrderId{[](const Trade& r) { return r.order_id; }};
inline const Text kExchangeTradeId{[](const Trade& r) { return r.exchange_trade_id; }};
inline const TradeField<double> kPrice{[](const Trade& r) { return r.price; }};
inline const TradeField<std::int32_t> kVolume{[](const Trade& r) { return r.volume; }};
inline const TradeField<double> kBalance{[](const Trade& r) { return BalanceOf(r); }, 0.0};
inline const TradeField<double> kFee{[](const Trade& r) { return r.fee; }, 0.0};

// "BUY" for 0, "SELL" for any other value; "" without a snapshot.
std::string Direction(const SecuritiesTradeNode& node);
std::int64_t TradeDateTime(const SecuritiesTradeNode& node);

}  // namespace securities_trade_fields

}  // namespace lumora2
