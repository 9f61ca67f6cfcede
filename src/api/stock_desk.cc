// The stock account's funds, orders, trades and positions: inserts, direct
// lookups and cached views filtered to the account (stock records lead with
// the account key; there are no trading units).
#include <pybind11/pybind11.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "api/argument_parsers.h"
#include "api/lum_python_api.h"
#include "api/order_desk.h"
#include "api/view_lookup.h"
#include "base/error.h"
#include "corvlib/node_db.h"
#include "corvlib/record_enums.h"
#include "corvlib/record_factories.h"
#include "corvlib/record_keys.h"
#include "pyglue/argument_types.h"

namespace py = pybind11;

namespace lumora2 {

auto StockDesk::Insert(const std::string& symbol, const std::string& direction, std::int32_t volume,
                       py::object limit_price) -> NodePtr<Order> {
  namespace stock = corvlib::security;
  return api_.CloseOnFailure([&] {
    // Zero and negative volumes are refused before any quote wait or command is built.
    if (volume < 1) {
      throw ArgumentError("下单股数 " + std::to_string(volume) +
                          " 错误, 请检查 volume 是否填写正确.");
    }
    // Nothing is built until AwaitQuote returns, so a wait that throws leaves no command.
    order_entry::AwaitQuote(api_, symbol);
    auto command = std::make_shared<stock::InsertOrder>();
    command->user_key = api_.account_key();
    std::tie(command->exchange_id, command->instrument_id) = SplitSymbol(symbol);
    // Exactly "BUY" or "SELL": a misspelt "buy" must never place a sell.
    command->direction = ParseDirection(direction);
    // None selects a market order with limit price 0; any other object goes through LimitPrice,
    // which is handed the text to raise when it refuses the value.
    if (limit_price.is_none()) {
      // Stock market orders go to every exchange.
      command->price_type = stock::kMarket;
      command->limit_price = 0;
    } else {
      command->limit_price =
          order_entry::LimitPrice(limit_price, "委托价格非法, 请检查价格是否填写正确.");
      command->price_type = stock::kLimit;
    }
    command->volume = volume;
    // Place gets the volume next to the command that already carries it.
    return Place(command, volume);
  });
}

auto StockDesk::GetAccount() -> NodePtr<Account> {
  return api_.CloseOnFailure([&] {
    // The account is found under StockAccountKey of the account key, not under the bare key.
    return api_.RecordDb()->FindNode<Account>(corvlib::StockAccountKey(api_.account_key()));
  });
}

// One view per account key, made at the first call and reused afterwards; the key function given
// is copied into the view and decides each record's key in the returned map.
template <class Record, class KeyOf>
const corvlib::NodeMap<Record>& StockDesk::AccountMap(Views<Record>& views, KeyOf key_of) {
  auto& view = views[api_.account_key()];
  if (!view) {
    // The filter holds a pointer to api_ and reads the key at each test, so it relies on api_
    // outliving the view.
    const LumPythonApi* owner = &api_;
    view = api_.RecordDb()->template CreateView<Record>(
        [owner](const std::shared_ptr<Record>& record) {
          return record->account_key == owner->account_key();
        },
        [key_of](const std::shared_ptr<Record>& record) { return key_of(*record); });
  }
  return view->nodes();
}

auto StockDesk::GetOrders() -> const corvlib::NodeMap<Order>& {
  return api_.CloseOnFailure([&]() -> const corvlib::NodeMap<Order>& {
    // Orders are keyed by order_id, trades below by exchange_trade_id.
    return AccountMap(order_views_, [](const Order& record) { return record.order_id; });
  });
}

auto StockDesk::GetTrades() -> const corvlib::NodeMap<Trade>& {
  return api_.CloseOnFailure([&]() -> const corvlib::NodeMap<Trade>& {
    return AccountMap(trade_views_, [](const Trade& record) { return record.exchange_trade_id; });
  });
}

// Positions are keyed by the joined symbol; unlike orders and trades this call is not run inside
// CloseOnFailure.
auto StockDesk::GetPositions() -> const corvlib::NodeMap<Position>& {
  return AccountMap(position_views_,
                    [](const Position& record) { return corvlib::JoinSymbol(record); });
}

auto StockDesk::GetPosition(const std::string& symbol) -> NodePtr<Position> {
  RefuseNul(symbol, "symbol");  // a position would be filed under it
  const std::string& account_key = api_.account_key();
  const std::string key = corvlib::StockPositionKey(account_key, symbol);
  auto db = api_.RecordDb();
  // The same map also holds GetPositions' view under the bare account key; this one is under the
  // position key of one symbol.
  auto& view = position_views_[key];
  if (!view) {
    const LumPythonApi* owner = &api_;
    view = db->CreateView<Position>(
        [owner, symbol](const std::shared_ptr<Position>& record) {
          return record->account_key == owner->account_key() &&
                 corvlib::JoinSymbol(*record) == symbol;
        },
        nullptr);
  }
  // A view with records returns the node filed under the position key.
  if (!view->nodes().empty()) return NodeUnderKey(view->nodes(), key);
  // The user id stays empty: only the library's own records carry it.
  auto position = corvlib::MakeSecurityPosition();
  position->account_key = account_key;
  // Both account fields take the account key, so the account filters of both views accept the
  // record.
  position->second_account_key = account_key;
  std::tie(position->exchange_id, position->instrument_id) = SplitSymbol(symbol);
  position->symbol = symbol;
  position->instrument = db->FindNode<corvlib::md::Instrument>(symbol);
  // FileDefaultRecord is told whether the API is closed.
  return FileDefaultRecord(*db, std::move(position), api_.IsClosed());
}

}  // namespace lumora2
