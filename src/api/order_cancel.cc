// Futures and stock order cancellation.
#include <pybind11/pybind11.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "api/lum_python_api.h"
#include "pyglue/argument_types.h"
#include "corvlib/future_commands.h"
#include "corvlib/security_commands.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

// The order id of cancel_order's argument: that of an object of the class
// `order_class`, else the argument itself as a text. An empty id is sent: the
// library answers it with its own refusal.
std::string CancelledOrderId(py::handle order_or_order_id, const char* order_class) {
  // None is refused before any attribute is read from it.
  if (order_or_order_id.is_none()) {
    throw std::invalid_argument("撤单失败, 委托或委托单号不能为空.");
  }
  // The class is matched by its name alone, so an object of any class named exactly `order_class`
  // has its order_id attribute read.
  const std::string class_name =
      py::str(order_or_order_id.attr("__class__").attr("__name__")).cast<std::string>();
  // Anything else must cast to a text; a failed cast names the expected type, for example "Order 或
  // str".
  return class_name == order_class
             ? py::str(order_or_order_id.attr("order_id")).cast<std::string>()
             : CastArgument<std::string>(order_or_order_id, "order_or_order_id",
                                         (std::string(order_class) + " 或 str").c_str());
}

// Fills the account key and order id into a new command; the futures and stock cancels differ only
// in `Command`.
template <class Command>
std::shared_ptr<Command> CancelCommand(const std::string& account_key,
                                       const std::string& order_id) {
  auto command = std::make_shared<Command>();
  command->user_key = account_key;
  command->order_id = order_id;
  return command;
}

}  // namespace

void LumPythonApi::CancelOrder(py::object order_or_order_id) {
  const std::string order_id = CancelledOrderId(order_or_order_id, "Order");
  SendCancel(CancelCommand<corvlib::future::CancelOrder>(account_key_, order_id), order_id);
}

void LumPythonApi::CancelStockOrder(py::object order_or_order_id) {
  const std::string order_id = CancelledOrderId(order_or_order_id, "SecuritiesOrder");
  SendCancel(CancelCommand<corvlib::security::CancelOrder>(account_key_, order_id), order_id);
}

void LumPythonApi::SendCancel(std::shared_ptr<corvlib::UserCommand> command,
                              const std::string& order_id) {
  // The callback runs when the library answers; an empty answer is skipped. The callback captures
  // `this`, so it must not run after this object is gone.
  RequireApi()->SendCommandWithCallback(
      std::move(command), [this, order_id](std::shared_ptr<corvlib::UserCommand> answered) {
        if (answered) OnCancelOrderDone(order_id, *answered);
      });
}

void LumPythonApi::OnCancelOrderDone(const std::string& order_id,
                                     const corvlib::UserCommand& command) {
  // Only an answered command prints a notice; any other status prints nothing.
  if (command.status != corvlib::kCommandAnswered) return;
  Notify("通知: 委托单ID:" + order_id + ", " + command.result_message);
}

}  // namespace lumora2
