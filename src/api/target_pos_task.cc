#include "api/target_pos_task.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "api/lum_python_api.h"
#include "api/text_helpers.h"
#include "pyglue/argument_types.h"
#include "pyglue/exit_gate.h"
#include "pyglue/shown_value.h"
#include "pyglue/stop_request.h"

namespace py = pybind11;

namespace lumora2 {

TargetPosTask::TargetPosTask(LumPythonApi& api, const std::string& symbol, py::handle price,
                             const std::string& offset_priority, std::int32_t trading_unit)
    : step_lock_(api.shared_step_lock()),
      api_object_(py::cast(&api, py::return_value_policy::reference)) {
  const bool is_text = py::isinstance<py::str>(price);
  // Anything else would be called at every step and fail there, for good.
  if (!is_text && PyCallable_Check(price.ptr()) == 0) {
    ThrowArgumentType("price", "str (ACTIVE 或 PASSIVE) 或返回价格的函数", price);
  }
  agent_ = api.GetTargetPosAgent(symbol, is_text ? Utf8Of(price, "参数 price") : "ACTIVE",
                                 offset_priority, trading_unit,
                                 is_text ? py::none() : py::reinterpret_borrow<py::object>(price));
}

void TargetPosTask::SetTargetVolume(std::int32_t volume) {
  CastToLumPythonApi(api_object_).RequireApi();
  agent_->SetTargetVolume(volume);
}

namespace {

// A price function by its qualified name, never its address; an object
// called as one by its own repr, or by its class's name.
std::string ShownFunction(py::handle function) {
  try {
    const py::object name = py::getattr(function, "__qualname__", py::none());
    if (py::isinstance<py::str>(name)) return ShownText(name.cast<std::string>());
    if (Py_TYPE(function.ptr())->tp_repr != PyBaseObject_Type.tp_repr) {
      return ShownValue(function);
    }
    return ShownText(py::type::handle_of(function).attr("__qualname__").cast<std::string>()) +
           " 对象";
  } catch (py::error_already_set&) {
    // A name that raises or that UTF-8 cannot hold.
    return std::string(Py_TYPE(function.ptr())->tp_name) + " 对象";
  }
}

std::string ShownPrice(const TargetPosSettings& settings) {
  if (settings.price_fn == nullptr) return ShownText(settings.price_text);
  return "价格函数 " + ShownFunction(py::handle(settings.price_fn));
}

}  // namespace

void CheckSameTaskSettings(const std::string& symbol, std::int32_t unit,
                           const TargetPosSettings& made, const TargetPosSettings& wanted) {
  std::string setting, was, asked;
  if (made.price_fn != wanted.price_fn || made.price_text != wanted.price_text) {
    setting = "price";
    was = ShownPrice(made);
    asked = ShownPrice(wanted);
  } else if (made.offset_priority != wanted.offset_priority) {
    setting = "offset_priority";
    was = ShownText(made.offset_priority);
    asked = ShownText(wanted.offset_priority);
  } else {
    return;
  }
  throw ArgumentError("合约 " + ShownText(symbol) + " 交易单元 " + std::to_string(unit) + " 已有 " +
                      setting + " 为 " + was + " 的目标持仓 task, 不能再创建 " + setting + " 为 " +
                      asked + " 的 task: 同一合约和交易单元的目标持仓 task 设置必须相同.");
}

corvlib::extension::TargetPosAgent::PriceFunction TargetPriceOf(py::object callable) {
  // Copies of the function share one reference, dropped with the lock held.
  std::shared_ptr<py::object> held(new py::object(std::move(callable)), [](py::object* object) {
    if (!Py_IsInitialized()) return;  // the interpreter is gone: nothing to release
    py::gil_scoped_acquire locked;
    delete object;
  });
  return [held](corvlib::future::Direction direction) {
    py::gil_scoped_acquire locked;
    // The script's code: a thread that Python ends at exit in there parks.
    py::object result =
        CallPython(*held, py::make_tuple(direction == corvlib::future::kBuy ? "BUY" : "SELL"));
    if (PyFloat_CheckExact(result.ptr())) return PyFloat_AS_DOUBLE(result.ptr());
    // Made only when refused: the function runs at every step of the task.
    const auto no_number = [&result] {
      return NoTargetPrice("价格函数必须返回数字 (int 或 float), 而不是 " +
                           std::string(Py_TYPE(result.ptr())->tp_name) + ".");
    };
    // Numbers only: float() would also read a text, take True as 1.0 and the
    // real part of a numpy complex.
    if (PyNumber_Check(result.ptr()) == 0 || IsNoFloat(result)) throw no_number();
    const std::optional<double> price = FloatValue(result);
    if (!price) {
      // A number float() refuses by its type (a numpy array that is no 0-d
      // one).
      py::error_already_set failure;
      if (failure.matches(PyExc_TypeError)) throw no_number();
      if (IsStopRequest(failure)) throw failure;  // Ctrl+C stays itself
      // One no float holds (10**400), or whose own __float__ fails.
      throw NoTargetPrice("价格函数的返回值无法转换为 float: " + ShownError(failure) + ".");
    }
    return *price;
  };
}

}  // namespace lumora2
