#pragma once

#include <cstdint>
#include <string>
#include <tuple>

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

// Cash of a fill: volume x price plus the fee for a buy (0), less it for
// anything else; direction 2 has no amount (NaN).
double BalanceOf(const Trade& r);

inline const RecordField<Trade, double> kBalance{[](const Trade& r) { return BalanceOf(r); }, 0.0};

// The JSON text writes the record's own trade number as "trade_id" and no
// balance; direction and trade_date_time follow the fields.
inline const std::tuple kFields{
    Field{"user_id", &Trade::user_id, "资金账户"},
    Field{"trade_id", &Trade::exchange_trade_id, "成交合同编号", Shown::kPropertyOnly},
    Field{"exchange_id", &Trade::exchange_id, "交易所"},
    Field{"instrument_id", &Trade::instrument_id, "证券代码"},
    Field{"trade_id", &Trade::trade_id, nullptr, Shown::kTextOnly},
    Field{"order_id", &Trade::order_id, "委托单号, 对应委托单的 order_id"},
    Field{"exchange_trade_id", &Trade::exchange_trade_id, "交易所成交编号"},
    Field{"price", &Trade::price, "成交价格"},
    Field{"volume", &Trade::volume, "成交手数"},
    Field{"balance", kBalance, "成交发生金额", Shown::kPropertyOnly},
    Field{"fee", &Trade::fee, "成交手续费", 0.0},
};

// "BUY" for 0, "SELL" for any other value; "" without a snapshot.
std::string Direction(const SecuritiesTradeNode& node);
std::int64_t TradeDateTime(const SecuritiesTradeNode& node);

}  // namespace securities_trade_fields

}  // namespace lumora2
