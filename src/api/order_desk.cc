// What both order desks share: sending an insert and filing its refusal,
// cancelling, and the lookups of one order or trade.
#include "api/order_desk.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "api/live_apis.h"
#include "api/lum_python_api.h"
#include "base/error.h"
#include "base/symbol_texts.h"
#include "corvlib/node_db.h"
#include "corvlib/user_command.h"
#include "pyglue/argument_types.h"
#include "pyglue/shown_value.h"
#include "pyglue/stop_request.h"
#include "pyglue/wait.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

// The order id of cancel_order's argument: that of an object of the class
// `order_class`, else the argument itself as a text. An empty id is sent: the
// library answers it with its own refusal.
std::string CancelledOrderId(py::handle order_or_order_id, const char* order_class) {
  if (order_or_order_id.is_none()) {
    throw std::invalid_argument("撤单失败, 委托或委托单号不能为空.");
  }
  const std::string class_name =
      py::str(order_or_order_id.attr("__class__").attr("__name__")).cast<std::string>();
  return class_name == order_class
             ? py::str(order_or_order_id.attr("order_id")).cast<std::string>()
             : CastArgument<std::string>(order_or_order_id, "order_or_order_id",
                                         (std::string(order_class) + " 或 str").c_str());
}

// An API object as a refusal names it: its number in the process (unless
// it is gone) and its account.
std::string ApiText(std::int64_t number, const std::string& account) {
  const std::string named = number > 0 ? "本进程第 " + std::to_string(number) + " 个, " : "";
  return named + "账户 " + ShownText(account);
}

}  // namespace

namespace order_entry {

void AwaitQuote(LumPythonApi& api, const std::string& symbol) {
  const auto current = api.FindQuote(symbol)->current.load();
  if (!current || current->quote_ready == 0) api.GetQuote(symbol);
}

double LimitPrice(py::handle limit_price, const char* message) {
  // True (or an array of it) is 1.0 to Python, never a price.
  if (IsTruthValue(limit_price) || IsTruthArray(limit_price)) throw ArgumentError(message);
  // Nor a complex one, of which float() may keep the real part.
  if (IsComplexNumber(limit_price)) ThrowArgumentType("limit_price", "float 或 None", limit_price);
  const std::optional<double> price = FloatValue(limit_price);
  if (!price) {
    // A text (bytes and a bytearray too, which float() reads as it reads
    // one) that reads as no number is an illegal price.
    if (PyUnicode_Check(limit_price.ptr()) || PyBytes_Check(limit_price.ptr()) ||
        PyByteArray_Check(limit_price.ptr())) {
      PyErr_Clear();
      throw ArgumentError(message);
    }
    // Any other value is refused naming the argument, before anything is
    // sent: the session goes on (a Ctrl+C in a __float__ stays itself).
    py::error_already_set failure;
    if (IsStopRequest(failure)) throw failure;
    const PyNumberMethods* number = Py_TYPE(limit_price.ptr())->tp_as_number;
    if (number == nullptr || (number->nb_float == nullptr && number->nb_index == nullptr)) {
      ThrowArgumentType("limit_price", "float 或 None", limit_price);
    }
    // A conversion of its own that failed: its error says why.
    failure.restore();
    ThrowNotConverted("参数 limit_price", "float");
  }
  if (std::isnan(*price)) throw ArgumentError(message);
  return *price;
}

}  // namespace order_entry

template <class Kind>
auto OrderDesk<Kind>::Place(const std::shared_ptr<typename Kind::InsertCommand>& command,
                            std::int32_t volume) -> NodePtr<Order> {
  SendCommandAndWait(api_.RequireApi(), command);
  const std::string& account_key = api_.account_key();
  const std::string order_id = command->order_id;
  const std::string node_key = Kind::OrderKey(account_key, order_id);
  corvlib::NodeDb& db = *api_.RequireNodeDb();
  // A view of the one order, keyed by the order's own record: a new order
  // costs the same however many came before. It replaces any view there.
  order_views_[Kind::OrderViewKey(account_key, *command)] = db.CreateKeyedView<Order>(
      node_key,
      [order_id](const std::shared_ptr<Order>& record) { return record->order_id == order_id; },
      nullptr);
  auto found = db.FindNode<Order>(node_key);
  if (command->result_code == 0 || found) return found;
  return FileLocalFailedOrder(*command, volume);
}

template <class Kind>
auto OrderDesk<Kind>::FileLocalFailedOrder(const typename Kind::InsertCommand& command,
                                           std::int32_t volume) -> NodePtr<Order> {
  std::shared_ptr<Order> order = Kind::RefusedOrder(command, api_.account_key());
  order->order_id = api_.NextLocalOrderId();
  order->exchange_id = command.exchange_id;
  order->instrument_id = command.instrument_id;
  order->direction = command.direction;
  order->price_type = command.price_type;
  order->limit_price = command.limit_price;
  order->volume_orign = volume;
  order->volume_left = volume;
  order->status = Kind::kFinished;
  api_.Notify("通知: 下单失败, 委托单ID:" + order->order_id + ", " + command.result_message);
  return api_.RequireNodeDb()->PutNode(order);
}

template <class Kind>
bool OrderDesk<Kind>::Files(const LumPythonApi& api, const NodePtr<Order>& node,
                            const std::string& order_id) {
  return api.node_db_ != nullptr && api.node_db_->template FindNode<Order>(
                                        Kind::OrderKey(api.account_key(), order_id)) == node;
}

template <class Kind>
void OrderDesk<Kind>::RequireOwnOrder(py::handle order, const std::string& order_id,
                                      const char* failed) const {
  using Node = corvlib::ContentNode<Order>;
  if (!py::isinstance<Node>(order)) return;  // an id
  const auto node = order.cast<NodePtr<Order>>();
  api_.RecordDb();  // not connected: its own refusal
  if (Files(api_, node, order_id)) return;
  const auto record = node->latest.load();
  std::string owner;
  if constexpr (requires { record->account_key; }) {
    if (record != nullptr) owner = record->account_key;  // a stock order's own key
  } else {
    if (record != nullptr) owner = record->user_id;
  }
  const std::int64_t owner_number =
      live_apis::NumberOf([&](const LumPythonApi& api) { return Files(api, node, order_id); });
  throw ArgumentError(std::string(failed) + ", 委托单 " + ShownText(order_id) +
                      " 属于另一个 LumApi 实例 (" + ApiText(owner_number, owner) +
                      "), 不属于本实例 (" + ApiText(api_.number(), api_.account_key()) + ").");
}

template <class Kind>
void OrderDesk<Kind>::Cancel(py::object order_or_order_id) {
  const std::string order_id = CancelledOrderId(order_or_order_id, Kind::kOrderClass);
  RequireOwnOrder(order_or_order_id, order_id, "撤单失败");
  auto command = std::make_shared<typename Kind::CancelCommand>();
  command->user_key = api_.account_key();
  command->order_id = order_id;
  api_.RequireApi()->SendCommandWithCallback(
      std::move(command), [this, order_id](std::shared_ptr<corvlib::UserCommand> answered) {
        if (answered) OnCancelDone(order_id, *answered);
      });
}

template <class Kind>
void OrderDesk<Kind>::OnCancelDone(const std::string& order_id,
                                   const corvlib::UserCommand& command) {
  if (command.status != corvlib::kCommandAnswered) return;
  api_.Notify("通知: 委托单ID:" + order_id + ", " + command.result_message);
}

template <class Kind>
auto OrderDesk<Kind>::GetOrder(const std::string& order_id) -> NodePtr<Order> {
  RefuseNul(order_id, "order_id");
  return api_.RecordDb()->template FindNode<Order>(Kind::OrderKey(api_.account_key(), order_id));
}

template <class Kind>
auto OrderDesk<Kind>::GetTrade(const std::string& trade_id) -> NodePtr<Trade> {
  RefuseNul(trade_id, "trade_id");
  return api_.RecordDb()->template FindNode<Trade>(Kind::TradeKey(api_.account_key(), trade_id));
}

template class OrderDesk<FuturesKind>;
template class OrderDesk<StockKind>;

}  // namespace lumora2
