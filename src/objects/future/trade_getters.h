#pragma once

#include <cstdint>
#include <string>
#include <tuple>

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

inline const std::tuple kFields{
    Field{"order_id", &Trade::order_id, "委托单ID, 对于一个用户的所有委托单，这个ID都是不重复的."},
    Field{"trade_id", &Trade::exchange_trade_id, "成交ID."},
    Field{"exchange_trade_id", &Trade::exchange_trade_id, "交易所成交编号."},
    Field{"exchange_id", &Trade::exchange_id, "交易所."},
    Field{"instrument_id", &Trade::instrument_id, "交易所内的合约代码."},
    Field{"price", &Trade::price, "成交价格."},
    Field{"volume", &Trade::volume, "成交手数."},
};

std::int64_t TradeDateTime(const TradeNode& node);
std::string Direction(const TradeNode& node);
std::string Offset(const TradeNode& node);
// One of five text fields by name; any other name throws std::invalid_argument.
std::string GetItem(const TradeNode& node, const std::string& key);

}  // namespace trade_fields

// The one-line text of a trade's latest snapshot (10 pairs, fixed notation):
// the text fields of the table, then the time and the codes.
std::string FormatTrade(const TradeNode& node);

}  // namespace lumora2
