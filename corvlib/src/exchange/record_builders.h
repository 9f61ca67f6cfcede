#pragma once

// Records the Python objects read, made from the exchange state. Every
// futures record carries the account key in both `user_id` and
// `investor_id`. Orders, trades and positions copy the published fields of
// their tables in state_fields.h; accounts are their state.

#include <memory>
#include <string>

#include "corvlib/future_records.h"
#include "corvlib/security_records.h"
#include "exchange/sim_types.h"

namespace corvlib::exchange {

std::shared_ptr<future::Account> FutureAccountRecord(const std::string& key, int32_t unit_id,
                                                     const FutureAccountState& a);
std::shared_ptr<future::Position> FuturePositionRecord(const std::string& key,
                                                       const FuturePositionState& p,
                                                       NodePtr<md::Instrument> instrument);
std::shared_ptr<future::Order> FutureOrderRecord(const std::string& key, const SimOrder& o);
std::shared_ptr<future::Trade> FutureTradeRecord(const std::string& key, const SimTrade& t);

std::shared_ptr<security::Account> StockAccountRecord(const std::string& key,
                                                      const StockAccountState& a);
std::shared_ptr<security::Position> StockPositionRecord(const std::string& key,
                                                        const StockPositionState& p,
                                                        NodePtr<md::Instrument> instrument);
std::shared_ptr<security::Order> StockOrderRecord(const std::string& key, const SimOrder& o);
std::shared_ptr<security::Trade> StockTradeRecord(const std::string& key, const SimTrade& t);

}  // namespace corvlib::exchange
