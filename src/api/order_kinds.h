#pragma once

// What differs between the futures and the stock order desk: record and
// command types, the keys of their records, the class a cancel takes and the
// local record of a refused insert.

#include <cstdint>
#include <memory>
#include <string>

#include "corvlib/future_commands.h"
#include "corvlib/future_records.h"
#include "corvlib/record_enums.h"
#include "corvlib/record_factories.h"
#include "corvlib/record_keys.h"
#include "corvlib/security_commands.h"
#include "corvlib/security_records.h"

namespace lumora2 {

struct FuturesKind {
  using Order = corvlib::future::Order;
  using Trade = corvlib::future::Trade;
  using Position = corvlib::future::Position;
  using Account = corvlib::future::Account;
  using InsertCommand = corvlib::future::InsertOrder;
  using CancelCommand = corvlib::future::CancelOrder;
  // The Python class whose objects cancel_order takes.
  static constexpr const char* kOrderClass = "Order";
  static constexpr std::int32_t kFinished = corvlib::future::kFinished;

  static std::string OrderKey(const std::string& account_key, const std::string& order_id) {
    return corvlib::FutureOrderKey(account_key, order_id);
  }
  static std::string TradeKey(const std::string& account_key, const std::string& trade_id) {
    return corvlib::FutureTradeKey(account_key, trade_id);
  }
  // The view of an inserted order is kept per trading unit.
  static std::string OrderViewKey(const std::string& account_key, const InsertCommand& command) {
    return account_key + "|" + std::to_string(command.trading_unit) + "|" + command.order_id;
  }
  // A finished local order of the account: what the refused command asked.
  static std::shared_ptr<Order> RefusedOrder(const InsertCommand& command,
                                             const std::string& account_key) {
    auto order = corvlib::MakeFutureOrder();
    order->offset = command.offset;
    order->volume_condition = command.volume_condition;
    order->time_condition = command.time_condition;
    order->last_msg = command.result_message;
    order->user_id = account_key;
    order->is_local = true;
    return order;
  }
};

struct StockKind {
  using Order = corvlib::security::Order;
  using Trade = corvlib::security::Trade;
  using Position = corvlib::security::Position;
  using Account = corvlib::security::Account;
  using InsertCommand = corvlib::security::InsertOrder;
  using CancelCommand = corvlib::security::CancelOrder;
  static constexpr const char* kOrderClass = "SecuritiesOrder";
  static constexpr std::int32_t kFinished = corvlib::security::kFinished;

  static std::string OrderKey(const std::string& account_key, const std::string& order_id) {
    return corvlib::StockOrderKey(account_key, order_id);
  }
  static std::string TradeKey(const std::string& account_key, const std::string& trade_id) {
    return corvlib::StockTradeKey(account_key, trade_id);
  }
  // Stock orders have no trading unit: the view and the node share one key.
  static std::string OrderViewKey(const std::string& account_key, const InsertCommand& command) {
    return OrderKey(account_key, command.order_id);
  }
  static std::shared_ptr<Order> RefusedOrder(const InsertCommand& command,
                                             const std::string& account_key) {
    auto order = corvlib::MakeSecurityOrder();
    order->status_msg = command.result_message;
    // The account key files it with the account's orders; the library's own
    // records carry it as the user id too.
    order->account_key = account_key;
    order->user_id = account_key;
    return order;
  }
};

}  // namespace lumora2
