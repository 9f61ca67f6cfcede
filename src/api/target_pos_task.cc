#include "api/target_pos_task.h"

#include <utility>

#include "api/lum_python_api.h"

namespace py = pybind11;

namespace lumora2 {

TargetPosTask::TargetPosTask(LumPythonApi& api, const std::string& symbol, py::handle price,
                             const std::string& offset_priority, std::int32_t trading_unit)
    : step_lock_(api.shared_step_lock()) {
  const bool is_text = py::isinstance<py::str>(price);
  agent_ = api.GetTargetPosAgent(symbol, is_text ? price.cast<std::string>() : "ACTIVE",
                                 offset_priority, trading_unit,
                                 is_text ? py::none() : py::reinterpret_borrow<py::object>(price));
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
    py::object result = (*held)(direction == corvlib::future::kBuy ? "BUY" : "SELL");
    if (PyFloat_CheckExact(result.ptr())) return PyFloat_AS_DOUBLE(result.ptr());
    return result.cast<double>();
  };
}

}  // namespace lumora2
