// Futures order cancellation.
#include <pybind11/pybind11.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "api/lum_python_api.h"
#include "corvlib/future_commands.h"

namespace py = pybind11;

namespace lumora2 {

void LumPythonApi::CancelOrder(py::object order_or_order_id) {
  if (order_or_order_id.is_none()) {
    throw std::invalid_argument("撤单失败, 委托或委托单号不能为空.");
  }
  const std::string class_name =
      py::str(order_or_order_id.attr("__class__").attr("__name__")).cast<std::string>();
  // An Order gives its id; anything else must be the id text itself. An
  // empty id is sent: the library answers it with its own refusal.
  const std::string order_id = class_name == "Order"
                                   ? py::str(order_or_order_id.attr("order_id")).cast<std::string>()
                                   : order_or_order_id.cast<std::string>();
  auto command = std::make_shared<corvlib::future::CancelOrder>();
  command->user_key = account_key_;
  command->order_id = order_id;
  RequireApi()->SendCommandWithCallback(
      command, [this, order_id](std::shared_ptr<corvlib::UserCommand> answered) {
        if (answered) OnCancelOrderDone(order_id, *answered);
      });
}

void LumPythonApi::OnCancelOrderDone(const std::string& order_id,
                                     const corvlib::UserCommand& command) {
  if (command.status != corvlib::kCommandAnswered) return;
  Notify("通知: 委托单ID:" + order_id + ", " + command.result_message);
}

}  // namespace lumora2

