// The stock account's funds, orders, trades and positions: direct lookups
// and cached views filtered to the account (stock records lead with the
// account key; there are no trading units).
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

// Not using-declarations: the futures names share this scope in a unity build.
namespace stock = corvlib::security;

}  // namespace

LumPythonApi::NodePtr<stock::Account> LumPythonApi::GetStockAccount() {
  return CloseOnFailure(
      [&] { return RequireNodeDb()->FindNode<stock::Account>(account_key_ + "|CNY"); });
}

LumPythonApi::NodePtr<stock::Order> LumPythonApi::GetStockOrder(const std::string& order_id) {
  return RequireNodeDb()->FindNode<stock::Order>(account_key_ + "|" + order_id);
}

LumPythonApi::NodePtr<stock::Trade> LumPythonApi::GetStockTrade(const std::string& trade_id) {
  return RequireNodeDb()->FindNode<stock::Trade>(account_key_ + "|" + trade_id);
}

const corvlib::NodeMap<stock::Order>& LumPythonApi::GetStockOrders() {
  return CloseOnFailure([&]() -> const corvlib::NodeMap<stock::Order>& {
    auto& view = stock_order_views_[account_key_];
    if (!view) {
      view = RequireNodeDb()->CreateView<stock::Order>(
          [this](const std::shared_ptr<stock::Order>& record) {
            return record->account_key == account_key_;
          },
          [](const std::shared_ptr<stock::Order>& record) { return record->order_id; });
    }
    return view->nodes();
  });
}

const corvlib::NodeMap<stock::Trade>& LumPythonApi::GetStockTrades() {
  return CloseOnFailure([&]() -> const corvlib::NodeMap<stock::Trade>& {
    auto& view = stock_trade_views_[account_key_];
    if (!view) {
      view = RequireNodeDb()->CreateView<stock::Trade>(
          [this](const std::shared_ptr<stock::Trade>& record) {
            return record->account_key == account_key_;
          },
          [](const std::shared_ptr<stock::Trade>& record) {
            return record->exchange_trade_id;
          });
    }
    return view->nodes();
  });
}

const corvlib::NodeMap<stock::Position>& LumPythonApi::GetStockPositions() {
  auto& view = stock_position_views_[account_key_];
  if (!view) {
    view = RequireNodeDb()->CreateView<stock::Position>(
        [this](const std::shared_ptr<stock::Position>& record) {
          return record->account_key == account_key_;
        },
        [](const std::shared_ptr<stock::Position>& record) {
          return corvlib::JoinSymbol(*record);
        });
  }
  return view->nodes();
}

LumPythonApi::NodePtr<stock::Position> LumPythonApi::GetStockPosition(const std::string& symbol) {
  const std::string key = account_key_ + "|" + symbol;
  auto db = RequireNodeDb();
  auto& view = stock_position_views_[key];
  if (!view) {
    view = db->CreateView<stock::Position>(
        [this, symbol](const std::shared_ptr<stock::Position>& record) {
          return record->account_key == account_key_ && corvlib::JoinSymbol(*record) == symbol;
        },
        nullptr);
  }
  if (!view->nodes().empty()) return NodeUnderKey(view->nodes(), key);
  // The user id stays empty: only the library's own records carry it.
  auto position = corvlib::MakeSecurityPosition();
  position->account_key = account_key_;
  position->second_account_key = account_key_;
  std::tie(position->exchange_id, position->instrument_id) = SplitSymbol(symbol);
  position->symbol = symbol;
  position->instrument = db->FindNode<corvlib::md::Instrument>(symbol);
  return db->PutNode(position);
}

}  // namespace lumora2
