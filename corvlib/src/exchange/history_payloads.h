#pragma once

#include <cstdint>
#include <string>

#include "exchange/sim_types.h"

// The exchange's trades and settlements in the form the account history
// keeps them (corvlib/account_his_service.h): written on the exchange's side,
// so that history/ needs nothing of the exchange.
namespace corvlib::history {

// {"trade":{...}}: one fill of the account, as the backtest report reads it.
// Volumes and times are JSON integers, amounts doubles that read back exactly.
// A close names the lots it took: "closed_lots":[{"volume":..,"open_price":..}].
std::string TradePayload(const std::string& user_id, const exchange::SimTrade& trade);

// {"datetime":..,"snaps":{"<key>":{"account":{...}}}}: the account at a
// settlement.
std::string SnapshotPayload(int64_t datetime, const std::string& account_key,
                            const exchange::FutureAccountState& account);

}  // namespace corvlib::history
