// Futures and stock order insertion.
#include <pybind11/pybind11.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "api/argument_parsers.h"
#include "api/lum_python_api.h"
#include "api/text_helpers.h"
#include "pyglue/wait.h"
#include "corvlib/future_commands.h"
#include "corvlib/node_db.h"
#include "corvlib/record_factories.h"
#include "corvlib/security_commands.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

constexpr std::int32_t kPriceLimit = 0;
constexpr std::int32_t kPriceAny = 1;
constexpr std::int32_t kTimeIoc = 1;
constexpr std::int32_t kTimeGfd = 3;
constexpr std::int32_t kVolumeAny = 0;
constexpr std::int32_t kStatusFinished = 1;

// Exchanges that take no market orders.
bool RefusesMarketOrders(const std::string& exchange_id) {
  return exchange_id == "CFFEX" || exchange_id == "SHFE" || exchange_id == "INE" ||
         exchange_id == "SSE" || exchange_id == "SZSE";
}

// Python's float(): numbers and numeric texts alike; its own error otherwise.
double PythonFloat(py::handle price) {
  PyObject* value = PyNumber_Float(price.ptr());
  if (value == nullptr) throw py::error_already_set();
  const double result = PyFloat_AsDouble(value);
  Py_DECREF(value);
  return result;
}

// The limit price as a double; NaN is refused with `nan_message`.
double LimitPrice(py::handle limit_price, const char* nan_message) {
  const double price = PythonFloat(limit_price);
  if (std::isnan(price)) throw std::invalid_argument(nan_message);
  return price;
}

// Subscribes the quote and waits for it unless its data is there already.
void AwaitQuote(LumPythonApi& api, const std::string& symbol) {
  const auto current = api.FindQuote(symbol)->current.load();
  if (!current || current->quote_ready == 0) api.GetQuote(symbol);
}

// Files a view of the one order `order_id` under `view_key` (replacing any
// there) and returns its node filed under `node_key`, empty while the
// library has none.
template <class Record, class Views>
corvlib::NodePtr<Record> WatchOrder(corvlib::NodeDb& db, Views& views,
                                    const std::string& view_key, const std::string& node_key,
                                    const std::string& order_id) {
  // Keyed by the order's own record: a new order costs the same however many
  // came before.
  views[view_key] = db.CreateKeyedView<Record>(
      node_key,
      [order_id](const std::shared_ptr<Record>& record) { return record->order_id == order_id; },
      nullptr);
  return db.FindNode<Record>(node_key);
}

}  // namespace

std::string LumPythonApi::NextLocalOrderId() {
  // Unique within this API object: its address and a counter that never goes down.
  return "lumora2|" + std::to_string(reinterpret_cast<std::intptr_t>(this)) + "|" +
         std::to_string(++order_counter_);
}

LumPythonApi::NodePtr<corvlib::future::Order> LumPythonApi::FileLocalFailedOrder(
    const corvlib::future::InsertOrder& command, std::int32_t volume) {
  auto order = corvlib::MakeFutureOrder();
  order->order_id = NextLocalOrderId();
  order->exchange_id = command.exchange_id;
  order->instrument_id = command.instrument_id;
  order->direction = command.direction;
  order->offset = command.offset;
  order->price_type = command.price_type;
  order->limit_price = command.limit_price;
  order->volume_condition = command.volume_condition;
  order->time_condition = command.time_condition;
  order->volume_orign = volume;
  order->volume_left = volume;
  order->status = kStatusFinished;
  order->last_msg = command.result_message;
  order->user_id = account_key_;
  order->is_local = true;
  Notify("通知: 下单失败, 委托单ID:" + order->order_id + ", " + command.result_message);
  return RequireNodeDb()->PutNode(order);
}

LumPythonApi::NodePtr<corvlib::future::Order> LumPythonApi::InsertOrder(
    const std::string& symbol, const std::string& direction, const std::string& offset,
    std::int32_t volume, py::object limit_price, std::int32_t trading_unit) {
  return CloseOnFailure([&] {
    AwaitQuote(*this, symbol);
    if (volume < 1) {
      throw std::invalid_argument("下单数量 " + std::to_string(volume) +
                                  " 错误, 请检查 volume 是否填写正确.");
    }
    auto command = std::make_shared<corvlib::future::InsertOrder>();
    command->user_key = account_key_;
    command->trading_unit = ResolveTradingUnit(trading_unit);
    command->direction = ParseDirection(direction);
    command->offset = ParseOffset(offset);
    std::tie(command->exchange_id, command->instrument_id) = SplitSymbol(symbol);
    if (limit_price.is_none()) {
      if (RefusesMarketOrders(command->exchange_id)) {
        throw std::invalid_argument(ShownText(symbol) +
                                    " 不支持市价单, 请使用 limit_price 参数指定价格.");
      }
      command->price_type = kPriceAny;
      command->time_condition = kTimeIoc;
    } else {
      command->limit_price = LimitPrice(limit_price, "合约价格非法, 请检查价格是否填写正确.");
      command->price_type = kPriceLimit;
      command->time_condition = kTimeGfd;
    }
    command->volume = volume;
    command->volume_condition = kVolumeAny;
    SendCommandAndWait(RequireApi(), command);

    const std::string& order_id = command->order_id;
    auto found = WatchOrder<corvlib::future::Order>(
        *RequireNodeDb(), order_views_,
        account_key_ + "|" + std::to_string(command->trading_unit) + "|" + order_id,
        account_key_ + "|" + order_id, order_id);
    if (command->result_code == 0 || found) return found;
    return FileLocalFailedOrder(*command, volume);
  });
}

LumPythonApi::NodePtr<corvlib::security::Order> LumPythonApi::FileLocalFailedStockOrder(
    const corvlib::security::InsertOrder& command, std::int32_t volume) {
  auto order = corvlib::MakeSecurityOrder();
  order->order_id = NextLocalOrderId();
  order->exchange_id = command.exchange_id;
  order->instrument_id = command.instrument_id;
  order->direction = command.direction;
  order->price_type = command.price_type;
  order->limit_price = command.limit_price;
  order->volume_orign = volume;
  order->volume_left = volume;
  order->status = kStatusFinished;
  order->status_msg = command.result_message;
  // The account key files it with the account's orders; the library's own
  // records carry it as the user id too.
  order->account_key = account_key_;
  order->user_id = account_key_;
  Notify("通知: 下单失败, 委托单ID:" + order->order_id + ", " + command.result_message);
  return RequireNodeDb()->PutNode(order);
}

LumPythonApi::NodePtr<corvlib::security::Order> LumPythonApi::InsertStockOrder(
    const std::string& symbol, const std::string& direction, std::int32_t volume,
    py::object limit_price) {
  return CloseOnFailure([&] {
    if (volume < 1) {
      throw std::invalid_argument("下单股数 " + std::to_string(volume) +
                                  " 错误, 请检查 volume 是否填写正确.");
    }
    AwaitQuote(*this, symbol);
    auto command = std::make_shared<corvlib::security::InsertOrder>();
    command->user_key = account_key_;
    std::tie(command->exchange_id, command->instrument_id) = SplitSymbol(symbol);
    // Exactly "BUY" or "SELL": a misspelt "buy" must never place a sell.
    command->direction = ParseDirection(direction);
    if (limit_price.is_none()) {
      // Stock market orders go to every exchange.
      command->price_type = kPriceAny;
      command->limit_price = 0;
    } else {
      command->limit_price = LimitPrice(limit_price, "委托价格非法, 请检查价格是否填写正确.");
      command->price_type = kPriceLimit;
    }
    command->volume = volume;
    SendCommandAndWait(RequireApi(), command);

    // Stock orders have no trading unit: the view and the node share one key.
    const std::string key = account_key_ + "|" + command->order_id;
    auto found = WatchOrder<corvlib::security::Order>(*RequireNodeDb(), stock_order_views_, key,
                                                      key, command->order_id);
    if (command->result_code == 0 || found) return found;
    return FileLocalFailedStockOrder(*command, volume);
  });
}

}  // namespace lumora2

