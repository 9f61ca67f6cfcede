// The stock account's funds, orders, trades and positions: direct lookups
// and cached views filtered to the account (stock records lead with the
// account key; there are no trading units).
#include <map>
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

// The map of the view of the account's records of one type, made over
// `db()` at the first call and cached under the account key (a closed API
// object still shows it); `key_of` gives a record's key.
template <class Record, class Db, class KeyOf>
const corvlib::NodeMap<Record>& AccountMap(
    const LumPythonApi& api, Db db,
    std::map<std::string, std::shared_ptr<corvlib::NodeDbView<Record>>>& views, KeyOf key_of) {
  auto& view = views[api.account_key()];
  if (!view) {
    const LumPythonApi* owner = &api;
    view = db()->template CreateView<Record>(
        [owner](const std::shared_ptr<Record>& record) {
          return record->account_key == owner->account_key();
        },
        [key_of](const std::shared_ptr<Record>& record) { return key_of(*record); });
  }
  return view->nodes();
}

}  // namespace

LumPythonApi::NodePtr<stock::Account> LumPythonApi::GetStockAccount() {
  return CloseOnFailure(
      [&] { return RecordDb()->FindNode<stock::Account>(account_key_ + "|CNY"); });
}

LumPythonApi::NodePtr<stock::Order> LumPythonApi::GetStockOrder(const std::string& order_id) {
  return RecordDb()->FindNode<stock::Order>(account_key_ + "|" + order_id);
}

LumPythonApi::NodePtr<stock::Trade> LumPythonApi::GetStockTrade(const std::string& trade_id) {
  return RecordDb()->FindNode<stock::Trade>(account_key_ + "|" + trade_id);
}

const corvlib::NodeMap<stock::Order>& LumPythonApi::GetStockOrders() {
  const auto db = [this] { return RecordDb(); };
  return CloseOnFailure([&]() -> const corvlib::NodeMap<stock::Order>& {
    return AccountMap(*this, db, stock_order_views_,
                      [](const stock::Order& record) { return record.order_id; });
  });
}

const corvlib::NodeMap<stock::Trade>& LumPythonApi::GetStockTrades() {
  const auto db = [this] { return RecordDb(); };
  return CloseOnFailure([&]() -> const corvlib::NodeMap<stock::Trade>& {
    return AccountMap(*this, db, stock_trade_views_,
                      [](const stock::Trade& record) { return record.exchange_trade_id; });
  });
}

const corvlib::NodeMap<stock::Position>& LumPythonApi::GetStockPositions() {
  const auto db = [this] { return RecordDb(); };
  return AccountMap(*this, db, stock_position_views_,
                    [](const stock::Position& record) { return corvlib::JoinSymbol(record); });
}

LumPythonApi::NodePtr<stock::Position> LumPythonApi::GetStockPosition(const std::string& symbol) {
  const std::string key = account_key_ + "|" + symbol;
  auto db = RecordDb();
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
  return FileDefaultRecord(*db, std::move(position), IsClosed());
}

}  // namespace lumora2
