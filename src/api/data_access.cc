// Accounts, orders, trades and positions of the API object's account: direct
// lookups and cached views whose maps Python holds live.
#include <memory>
#include <string>

#include "api/argument_parsers.h"
#include "api/lum_python_api.h"
#include "api/view_lookup.h"
#include "corvlib/node_db.h"
#include "corvlib/record_factories.h"
#include "corvlib/record_keys.h"

namespace lumora2 {
namespace {

using corvlib::future::Account;
using corvlib::future::Order;
using corvlib::future::Position;
using corvlib::future::Trade;

}  // namespace

// Present only when the account was set up with a default trading unit; every unit other than 0
// reads from this separate store, and without it the call refuses with the same text
// ResolveTradingUnitFor raises.
std::shared_ptr<corvlib::TradingUnitNodeDb> LumPythonApi::RequireTradingUnitDb() const {
  if (!trading_unit_db_) {
    throw Error("交易单元功能未启用, 请在初始化账户实例时指定默认交易单元.");
  }
  return trading_unit_db_;
}

LumPythonApi::NodePtr<Account> LumPythonApi::GetAccount(std::int32_t trading_unit) {
  return CloseOnFailure([&] {
    const std::int32_t unit = ResolveTradingUnit(trading_unit);
    // Three parts, account, unit and currency: unit 3 gives "<account>|3|CNY".
    const std::string key = account_key_ + "|" + std::to_string(unit) + "|CNY";
    // The change test reads the account's changes from this view.
    auto& view = account_views_[account_key_ + "|" + std::to_string(unit)];
    // Unit 0 uses the main record store, units 1 to 99 the trading-unit store, so the view and the
    // node always come from the same store.
    if (unit == 0) {
      // The view is made once per account and unit and kept for the change test; the node is
      // looked up again on every call and may be null before the record arrives.
      if (!view) view = RecordDb()->CreateKeyedView<Account>(key, nullptr, nullptr);
      return RecordDb()->FindNode<Account>(key);
    }
    auto db = RequireTradingUnitDb();
    if (!view) view = db->CreateKeyedView<Account>(key, nullptr, nullptr);
    return db->FindNode<Account>(key);
  });
}

// Orders and trades are found under "<account>|<id>" in the main store, whatever their unit.
LumPythonApi::NodePtr<Order> LumPythonApi::GetOrder(const std::string& order_id) {
  return RecordDb()->FindNode<Order>(account_key_ + "|" + order_id);
}

LumPythonApi::NodePtr<Trade> LumPythonApi::GetTrade(const std::string& trade_id) {
  return RecordDb()->FindNode<Trade>(account_key_ + "|" + trade_id);
}

OrderMap& LumPythonApi::GetOrders(std::int32_t trading_unit) {
  return CloseOnFailure([&]() -> OrderMap& {
    const std::int32_t unit = ResolveTradingUnit(trading_unit);
    const std::string cache_key = account_key_ + "|" + std::to_string(unit);
    auto& view = order_views_[cache_key];
    if (!view) {
      // Built once per account and unit, then reused: unit 0 keeps every order of the account,
      // another unit only its own, keyed by order id. Python holds the returned map, so the view
      // must stay in order_views_.
      view = RecordDb()->CreateView<Order>(
          [this, unit](const std::shared_ptr<Order>& record) {
            return record->user_id == account_key_ && (unit == 0 || record->unit_id == unit);
          },
          [](const std::shared_ptr<Order>& record) { return record->order_id; });
    }
    return view->nodes();
  });
}

TradeMap& LumPythonApi::GetTrades(std::int32_t trading_unit) {
  return CloseOnFailure([&]() -> TradeMap& {
    const std::int32_t unit = ResolveTradingUnit(trading_unit);
    const std::string cache_key = account_key_ + "|" + std::to_string(unit);
    auto& view = trade_views_[cache_key];
    if (!view) {
      view = RecordDb()->CreateView<Trade>(
          [this, unit](const std::shared_ptr<Trade>& record) {
            return record->user_id == account_key_ && (unit == 0 || record->unit_id == unit);
          },
          [](const std::shared_ptr<Trade>& record) {
            // Keyed by exchange trade id and exchange order id together, so one trade id under two
            // orders gives two entries.
            return record->exchange_trade_id + "|" + record->exchange_order_id;
          });
    }
    return view->nodes();
  });
}

// Unlike orders and trades, positions of units other than 0 come from the trading-unit store, and
// this call runs without CloseOnFailure.
PositionMap& LumPythonApi::GetPositions(std::int32_t trading_unit) {
  const std::int32_t unit = ResolveTradingUnit(trading_unit);
  const std::string cache_key = account_key_ + "|" + std::to_string(unit);
  auto& view = position_views_[cache_key];
  if (!view) {
    const auto symbol_key = [](const std::shared_ptr<Position>& record) {
      return corvlib::JoinSymbol(*record);
    };
    if (unit == 0) {
      view = RecordDb()->CreateView<Position>(
          [this](const std::shared_ptr<Position>& record) {
            return record->user_id == account_key_;
          },
          symbol_key);
    } else {
      view = RequireTradingUnitDb()->CreateView<Position>(
          [this, unit](const std::shared_ptr<Position>& record) {
            return record->unit_id == unit && record->user_id == account_key_;
          },
          symbol_key);
    }
  }
  return view->nodes();
}

// A blank position for a symbol not held: exchange and instrument id come from SplitSymbol, so
// "cu2201" without a dot fills both with "cu2201"; the instrument node is null for a symbol the
// store lacks.
std::shared_ptr<Position> LumPythonApi::NewFuturePosition(const std::string& symbol,
                                                          std::int32_t unit) {
  auto position = corvlib::MakeFuturePosition();
  position->user_id = account_key_;
  position->unit_id = unit;
  position->investor_id = account_key_;
  std::tie(position->exchange_id, position->instrument_id) = SplitSymbol(symbol);
  position->symbol = symbol;
  position->instrument = RecordDb()->FindNode<corvlib::md::Instrument>(symbol);
  return position;
}

LumPythonApi::NodePtr<Position> LumPythonApi::GetPosition(const std::string& symbol,
                                                          std::int32_t trading_unit) {
  const std::int32_t unit = ResolveTradingUnit(trading_unit);
  const std::string key = account_key_ + "|" + std::to_string(unit) + "|" + symbol;
  auto db = RecordDb();
  // Unlike the list views, this keyed view is made again on every call and replaces the one kept
  // under "<account>|<unit>|<symbol>".
  auto& view = position_views_[key];
  view = db->CreateKeyedView<Position>(
      key, [this, unit, symbol](const std::shared_ptr<Position>& record) {
        return record->unit_id == unit && record->user_id == account_key_ &&
               corvlib::JoinSymbol(*record) == symbol;
      },
      nullptr);
  // A held position returns its node; otherwise a default record built by NewFuturePosition is
  // filed in the main store, with IsClosed() passed along.
  if (!view->nodes().empty()) return NodeUnderKey(view->nodes(), key);
  return FileDefaultRecord(*db, NewFuturePosition(symbol, unit), IsClosed());
}

}  // namespace lumora2

