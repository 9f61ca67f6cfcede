#pragma once

#include <cstdint>
#include <string>

#include "corvlib/content_node.h"
#include "corvlib/records.h"

namespace lumora2 {

using TradeNode = corvlib::NodePtr<corvlib::future::Trade>;

// The Trade properties with a twin, in registration order (see the Order list).
// The record keeps one trade number, shown as both trade_id and exchange_trade_id.
#define LUMORA2_TRADE_PLAIN_FIELDS(X)                                                         \
  X(OrderId, order_id, std::string, r.order_id, std::string(),                               \
    "委托单ID, 对于一个用户的所有委托单，这个ID都是不重复的.")                                  \
  X(TradeId, trade_id, std::string, r.exchange_trade_id, std::string(), "成交ID.")          \
  X(ExchangeTradeId, exchange_trade_id, std::string, r.exchange_trade_id, std::string(),     \
    "交易所成交编号.")                                                                          \
  X(ExchangeId, exchange_id, std::string, r.exchange_id, std::string(), "交易所.")           \
  X(InstrumentId, instrument_id, std::string, r.instrument_id, std::string(),                \
    "交易所内的合约代码.")                                                                      \
  X(Price, price, double, r.price, kMissingNumber, "成交价格.")                              \
  X(Volume, volume, std::int32_t, r.volume, 0, "成交手数.")

namespace TradeBinding {

#define LUMORA2_DECLARE_TRADE_GETTERS(Name, py_name, Type, read, fallback, doc) \
  Type Name(const TradeNode& node);                                              \
  Type Get##Name(const TradeNode& node, bool previous);
LUMORA2_TRADE_PLAIN_FIELDS(LUMORA2_DECLARE_TRADE_GETTERS)
#undef LUMORA2_DECLARE_TRADE_GETTERS

std::int64_t TradeDateTime(const TradeNode& node);
std::string Direction(const TradeNode& node);
std::string Offset(const TradeNode& node);
int Len(const TradeNode& node);
// One of five text fields by name; any other name throws std::invalid_argument.
std::string GetItem(const TradeNode& node, const std::string& key);
std::string Repr(const TradeNode& node);

}  // namespace TradeBinding

// The one-line text of a trade's latest snapshot (10 pairs, fixed notation).
std::string FormatTrade(const TradeNode& node);

}  // namespace lumora2
