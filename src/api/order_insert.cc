// Futures order insertion.
// Built together with the API object's own definitions (lum_python_api.cc),
// which these members call.
#include <pybind11/pybind11.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "api/argument_parsers.h"
#include "api/lum_python_api.h"
#include "python/wait.h"
#include "corvlib/future_commands.h"
#include "corvlib/node_db.h"
#include "corvlib/record_factories.h"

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

}  // namespace

LumPythonApi::NodePtr<corvlib::future::Order> LumPythonApi::FileLocalFailedOrder(
    const corvlib::future::InsertOrder& command, std::int32_t volume) {
  auto order = corvlib::MakeFutureOrder();
  // Unique within this API object: its address and a counter that never goes down.
  order->order_id = "lumora2|" + std::to_string(reinterpret_cast<std::intptr_t>(this)) + "|" +
                    std::to_string(++order_counter_);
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
    auto quote = FindQuote(symbol);
    const auto current = quote->current.load();
    if (!current || current->quote_ready == 0) GetQuote(symbol);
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
        throw std::invalid_argument(symbol + " 不支持市价单, 请使用 limit_price 参数指定价格.");
      }
      command->price_type = kPriceAny;
      command->time_condition = kTimeIoc;
    } else {
      const double price = PythonFloat(limit_price);
      if (std::isnan(price)) throw std::invalid_argument("合约价格非法, 请检查价格是否填写正确.");
      command->price_type = kPriceLimit;
      command->time_condition = kTimeGfd;
      command->limit_price = price;
    }
    command->volume = volume;
    command->volume_condition = kVolumeAny;
    SendCommandAndWait(RequireApi(), command);

    auto db = RequireNodeDb();
    const std::string order_id = command->order_id;
    const std::string order_key = account_key_ + "|" + order_id;
    // Keyed by the order's own record: a new order costs the same however
    // many came before.
    order_views_[account_key_ + "|" + std::to_string(command->trading_unit) + "|" + order_id] =
        db->CreateKeyedView<corvlib::future::Order>(
            order_key,
            [order_id](const std::shared_ptr<corvlib::future::Order>& record) {
              return record->order_id == order_id;
            },
            nullptr);
    auto found = db->FindNode<corvlib::future::Order>(order_key);
    if (command->result_code == 0 || found) return found;
    return FileLocalFailedOrder(*command, volume);
  });
}

}  // namespace lumora2

