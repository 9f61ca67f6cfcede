// The futures account's orders, trades, positions and funds: inserts, direct
// lookups and cached views whose maps Python holds live.
#include <pybind11/pybind11.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "api/argument_parsers.h"
#include "api/lum_python_api.h"
#include "api/order_desk.h"
#include "api/text_helpers.h"
#include "api/view_lookup.h"
#include "base/error.h"
#include "corvlib/node_db.h"
#include "corvlib/record_enums.h"
#include "corvlib/record_factories.h"
#include "corvlib/record_keys.h"
#include "pyglue/argument_types.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

// Exchanges that take no market orders.
bool RefusesMarketOrders(const std::string& exchange_id) {
  // An exact, case-sensitive comparison with the exchange_id that SplitSymbol produced; any other
  // exchange, the empty one included, takes market orders here.
  return exchange_id == "CFFEX" || exchange_id == "SHFE" || exchange_id == "INE" ||
         exchange_id == "SSE" || exchange_id == "SZSE";
}

// The key of a unit's cached views: the account key and the unit.
std::string UnitViewKey(const std::string& account_key, std::int32_t unit) {
  // E.g. account key "acc" and unit 3 give "acc|3"; the account, order, trade and position maps
  // each keep one view per such key.
  return account_key + "|" + std::to_string(unit);
}

}  // namespace

// The quote is awaited first, then the volume is tested, then the command is filled field by field
// and passed to Place with the volume; the whole body runs as a lambda handed to
// api_.CloseOnFailure.
auto FuturesDesk::Insert(const std::string& symbol, const std::string& direction,
                         const std::string& offset, std::int32_t volume, py::object limit_price,
                         std::int32_t trading_unit) -> NodePtr<Order> {
  namespace future = corvlib::future;
  return api_.CloseOnFailure([&] {
    order_entry::AwaitQuote(api_, symbol);
    // Zero and negative volumes are refused, e.g. volume 0 is reported as "下单数量 0".
    if (volume < 1) {
      throw ArgumentError("下单数量 " + std::to_string(volume) +
                          " 错误, 请检查 volume 是否填写正确.");
    }
    auto command = std::make_shared<future::InsertOrder>();
    command->user_key = api_.account_key();
    command->trading_unit = api_.ResolveTradingUnit(trading_unit);
    command->direction = ParseDirection(direction);
    command->offset = ParseOffset(offset);
    std::tie(command->exchange_id, command->instrument_id) = SplitSymbol(symbol);
    // A None price asks for a market order, sent as kAnyPrice with kIoc; any other value becomes a
    // kLimit order with kGfd.
    if (limit_price.is_none()) {
      // On the five exchanges listed in RefusesMarketOrders, a None price raises here instead of
      // sending an order.
      if (RefusesMarketOrders(command->exchange_id)) {
        throw ArgumentError(ShownText(symbol) + " 不支持市价单, 请使用 limit_price 参数指定价格.");
      }
      command->price_type = future::kAnyPrice;
      command->time_condition = future::kIoc;
    } else {
      command->limit_price =
          order_entry::LimitPrice(limit_price, "合约价格非法, 请检查价格是否填写正确.");
      command->price_type = future::kLimit;
      command->time_condition = future::kGfd;
    }
    command->volume = volume;
    command->volume_condition = future::kVolumeAny;
    return Place(command, volume);
  });
}

// Unit 0, as ResolveTradingUnit returns it, reads the main record database; any other unit needs
// the trading-unit database. Either way the keyed view is made once per account and unit and then
// kept, and the node itself comes from FindNode.
auto FuturesDesk::GetAccount(std::int32_t trading_unit) -> NodePtr<Account> {
  return api_.CloseOnFailure([&] {
    const std::int32_t unit = api_.ResolveTradingUnit(trading_unit);
    const std::string key = corvlib::FutureAccountKey(api_.account_key(), unit);
    // The change test reads the account's changes from this view.
    auto& view = account_views_[UnitViewKey(api_.account_key(), unit)];
    if (unit == 0) {
      if (!view) view = api_.RecordDb()->CreateKeyedView<Account>(key, nullptr, nullptr);
      return api_.RecordDb()->FindNode<Account>(key);
    }
    auto db = api_.RequireTradingUnitDb();
    if (!view) view = db->CreateKeyedView<Account>(key, nullptr, nullptr);
    return db->FindNode<Account>(key);
  });
}

// One filtered view per account and unit is built on the first call and reused after. The returned
// reference is the view's own map, so Python keeps seeing it change. Unit 0 takes the account's
// orders of every unit, each keyed by order_id.
OrderMap& FuturesDesk::GetOrders(std::int32_t trading_unit) {
  return api_.CloseOnFailure([&]() -> OrderMap& {
    const std::int32_t unit = api_.ResolveTradingUnit(trading_unit);
    auto& view = order_views_[UnitViewKey(api_.account_key(), unit)];
    if (!view) {
      // The filter holds a pointer to the API object, not a copy of the key, so each test compares
      // with account_key() as it is at that moment.
      const LumPythonApi* owner = &api_;
      view = api_.RecordDb()->CreateView<Order>(
          [owner, unit](const std::shared_ptr<Order>& record) {
            return record->user_id == owner->account_key() &&
                   (unit == 0 || record->unit_id == unit);
          },
          [](const std::shared_ptr<Order>& record) { return record->order_id; });
    }
    return view->nodes();
  });
}

// Built like GetOrders. A trade is keyed by exchange trade id and exchange order id, e.g. "T1|O9",
// so equal trade ids of two orders stay apart.
TradeMap& FuturesDesk::GetTrades(std::int32_t trading_unit) {
  return api_.CloseOnFailure([&]() -> TradeMap& {
    const std::int32_t unit = api_.ResolveTradingUnit(trading_unit);
    auto& view = trade_views_[UnitViewKey(api_.account_key(), unit)];
    if (!view) {
      const LumPythonApi* owner = &api_;
      view = api_.RecordDb()->CreateView<Trade>(
          [owner, unit](const std::shared_ptr<Trade>& record) {
            return record->user_id == owner->account_key() &&
                   (unit == 0 || record->unit_id == unit);
          },
          [](const std::shared_ptr<Trade>& record) {
            return record->exchange_trade_id + "|" + record->exchange_order_id;
          });
    }
    return view->nodes();
  });
}

// Positions are keyed by symbol. Unit 0 reads the main database and filters on the account alone;
// any other unit reads the trading-unit database and filters on account and unit.
PositionMap& FuturesDesk::GetPositions(std::int32_t trading_unit) {
  const std::int32_t unit = api_.ResolveTradingUnit(trading_unit);
  auto& view = position_views_[UnitViewKey(api_.account_key(), unit)];
  if (!view) {
    const LumPythonApi* owner = &api_;
    const auto symbol_key = [](const std::shared_ptr<Position>& record) {
      return corvlib::JoinSymbol(*record);
    };
    if (unit == 0) {
      view = api_.RecordDb()->CreateView<Position>(
          [owner](const std::shared_ptr<Position>& record) {
            return record->user_id == owner->account_key();
          },
          symbol_key);
    } else {
      const auto ours = [owner, unit](const std::shared_ptr<Position>& record) {
        return record->unit_id == unit && record->user_id == owner->account_key();
      };
      // A change of a record the filter turns away takes out the entry under
      // that record's key: another unit's position of the same contract must
      // name no symbol, or it would take this unit's out of the listing.
      view = api_.RequireTradingUnitDb()->CreateView<Position>(
          ours, [ours](const std::shared_ptr<Position>& record) {
            return ours(record) ? corvlib::JoinSymbol(*record) : "|" + corvlib::RecordKey(*record);
          });
    }
  }
  return view->nodes();
}

// A default position of `symbol` for this account and unit, with exchange and instrument ids split
// from the symbol and the instrument node taken from the main database.
std::shared_ptr<FuturesDesk::Position> FuturesDesk::NewPosition(const std::string& symbol,
                                                                std::int32_t unit) {
  auto position = corvlib::MakeFuturePosition();
  position->user_id = api_.account_key();
  position->unit_id = unit;
  position->investor_id = api_.account_key();
  std::tie(position->exchange_id, position->instrument_id) = SplitSymbol(symbol);
  position->symbol = symbol;
  position->instrument = api_.RecordDb()->FindNode<corvlib::md::Instrument>(symbol);
  return position;
}

// Builds a keyed view for this account, unit and symbol. When the view holds a record, the stored
// node is returned; otherwise a NewPosition is handed to FileDefaultRecord along with whether the
// API is closed.
auto FuturesDesk::GetPosition(const std::string& symbol, std::int32_t trading_unit)
    -> NodePtr<Position> {
  RefuseNul(symbol, "symbol");  // a position would be filed under it
  const std::int32_t unit = api_.ResolveTradingUnit(trading_unit);
  const std::string key = corvlib::FuturePositionKey(api_.account_key(), unit, symbol);
  auto db = api_.RecordDb();
  // Shares position_views_ with GetPositions, but under the full position key, and each call
  // replaces the view stored there.
  auto& view = position_views_[key];
  const LumPythonApi* owner = &api_;
  view = db->CreateKeyedView<Position>(
      key,
      [owner, unit, symbol](const std::shared_ptr<Position>& record) {
        return record->unit_id == unit && record->user_id == owner->account_key() &&
               corvlib::JoinSymbol(*record) == symbol;
      },
      nullptr);
  if (!view->nodes().empty()) return NodeUnderKey(view->nodes(), key);
  return FileDefaultRecord(*db, NewPosition(symbol, unit), api_.IsClosed());
}

}  // namespace lumora2
