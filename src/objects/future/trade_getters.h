#pragma once

#include <cstdint>
#include <string>

#include "corvlib/content_node.h"
#include "corvlib/records.h"
#include "objects/record_field.h"

namespace lumora2 {

using TradeNode = corvlib::NodePtr<corvlib::future::Trade>;

// What the Python class Trade shows of a trade node (the reading rules of
// the Order fields). The record keeps one trade number, shown as both the
// trade id and the exchange's trade id.
namespace trade_fields {

using corvlib::future::Trade;
template <class Value>
using TradeField = RecordField<Trade, Value>;
using Text = TradeField<std::string>;
using Count = TradeField<std::int32_t>;
using Number = TradeField<double>;

inline const Text kOrderId{[](const Trade& r) { return r.order_id; }};
inline const Text kTradeId{[](const Trade& r) { return r.exchange_trade_id; }};
inline const Text kExchangeTradeId{[](const Trade& r) { return r.exchange_trade_id; }};
inline const Text kExchangeId{[](const Trade& r) { return r.exchange_id; }};
inline const Text kInstrumentId{[](const Trade& r) { return r.instrument_id; }};
inline const Number kPrice{[](const Trade& r) { return r.price; }};
inline const Count kVolume{[](const Trade& r) { return r.volume; }};

std::int64_t TradeDateTime(const TradeNode& node);
std::string Direction(const TradeNode& node);
std::string Offset(const TradeNode& node);
// One of five text fields by name; any other name throws std::invalid_argument.
std::string GetItem(const TradeNode& node, const std::string& key);

}  // namespace trade_fields

// The one-line text of a trade's latest snapshot (10 pairs, fixed notation).
std::string FormatTrade(const TradeNode& node);

}  // namespace lumora2
