// is_changing: whether the last update step changed an object the script
// holds, or one of its fields, read from the marks that step left in the
// object's view or serial window.
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

#include "api/lum_python_api.h"
#include "api/serial_wrappers.h"
#include "base/error.h"
#include "corvlib/future_records.h"
#include "corvlib/serial_store.h"
#include "pyglue/argument_types.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

// Names interned once: the type attribute cache serves interned names only,
// and a frame's class has a long method resolution order.
struct Names {
  py::handle class_attr = PyUnicode_InternFromString("__class__");
  py::handle name = PyUnicode_InternFromString("__name__");
  py::handle df_type = PyUnicode_InternFromString("_df_type");
  py::handle key = PyUnicode_InternFromString("_key");
};

const Names& Interned() {
  static const Names names;  // kept for the life of the process
  return names;
}

// A str's text without a copy (valid while `value` lives); anything else
// converts as a cast to std::string does, into `spare`.
std::string_view TextOf(py::handle value, std::string& spare) {
  if (PyUnicode_Check(value.ptr())) {
    Py_ssize_t size = 0;
    if (const char* data = PyUnicode_AsUTF8AndSize(value.ptr(), &size)) {
      return {data, static_cast<std::size_t>(size)};
    }
    PyErr_Clear();
  }
  spare = value.cast<std::string>();
  return spare;
}

// obj.__class__.__name__
std::string ClassName(py::handle obj) {
  std::string spare;
  const py::object name = obj.attr(Interned().class_attr).attr(Interned().name);
  return std::string(TextOf(name, spare));
}

bool IsFrame(const std::string& name) { return name == "DataFrame" || name == "Series"; }

// An object without a view here (an order this API did not insert, a map of
// another unit, ...) has not changed as far as this API knows.
template <class Views>
bool ViewChanging(const Views& views, const std::string& key) {
  auto it = views.find(key);
  return it != views.end() && it->second && !it->second->impl()->changing.empty();
}

std::string UnitText(py::handle value) { return std::to_string(value.cast<long long>()); }

// `_get_<key>(True)` reads the step before, `(False)` the last step.
bool FieldChanged(py::handle obj, const std::string& key) {
  py::object getter = obj.attr(("_get_" + key).c_str());
  const std::string type = ClassName(getter(true));
  if (type == "float" || type == "double") {
    const double now = getter(false).cast<double>();
    const double before = getter(true).cast<double>();
    return !(std::fabs(before - now) < 0.000001);
  }
  return !getter(true).equal(getter(false));
}

// The serial's own attribute; a frame pandas derived (tail(), copy(),
// iloc[a:b], a column of those) has none and belongs to no serial.
py::object SerialAttribute(py::handle frame, py::handle name) {
  PyObject* value = PyObject_GetAttr(frame.ptr(), name.ptr());
  if (value != nullptr) return py::reinterpret_steal<py::object>(value);
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
  PyErr_Clear();
  throw Error(
      "is_changing 只能判断 get_kline_serial 或 get_tick_serial 返回的 DataFrame "
      "及从中取出的列或行 (Series), 不能判断由它生成的新 " +
      ClassName(frame) + " (tail()、copy()、iloc[a:b] 等): 请判断原 DataFrame, 如 " +
      "api.is_changing(klines, \"close\").");
}

}  // namespace

bool LumPythonApi::SerialChanging(py::handle frame, const std::string* key) {
  std::string kind_spare, key_spare;
  const py::object kind_value = SerialAttribute(frame, Interned().df_type);
  const std::string_view kind = TextOf(kind_value, kind_spare);
  const py::object key_value = SerialAttribute(frame, Interned().key);
  const std::string_view serial_key = TextOf(key_value, key_spare);
  if (kind == "tick") {
    auto it = tick_serials_.find(serial_key);
    if (it == tick_serials_.end() || !data_manager_) return false;
    const auto& serial = it->second->window().serial();
    return serial && serial->change_number >= data_manager_->update_number;
  }
  auto it = kline_serials_.find(serial_key);
  if (it == kline_serials_.end()) return false;
  const KlineWrapper& wrapper = *it->second;
  if (wrapper.new_bar()) return true;
  const auto& states = wrapper.column_state();
  if (key != nullptr) {
    auto state = states.find(*key);
    return state != states.end() && state->second.changed;
  }
  for (const auto& [name, state] : states) {
    if (state.changed) return true;
  }
  return false;
}

bool LumPythonApi::IsChanging(py::handle obj) {
  const std::string name = ClassName(obj);
  if (IsFrame(name)) return SerialChanging(obj, nullptr);
  if (name == "Quote") return ViewChanging(quote_views_, obj.attr("symbol").cast<std::string>());
  const std::string account = account_key_ + "|";
  if (name == "Order") {
    return ViewChanging(futures_.order_views(), account + UnitText(obj.attr("unit_id")) + "|" +
                                                    obj.attr("order_id").cast<std::string>());
  }
  if (name == "Position") {
    return ViewChanging(futures_.position_views(), account + UnitText(obj.attr("unit_id")) + "|" +
                                                       obj.attr("symbol").cast<std::string>());
  }
  if (name == "Orders")
    return ViewChanging(futures_.order_views(), account + UnitText(obj.attr("_unit_id")));
  if (name == "Trades")
    return ViewChanging(futures_.trade_views(), account + UnitText(obj.attr("_unit_id")));
  if (name == "Positions") {
    return ViewChanging(futures_.position_views(), account + UnitText(obj.attr("_unit_id")));
  }
  if (name == "Account") {
    // The record names the unit the account was obtained for.
    const auto node = obj.cast<corvlib::NodePtr<corvlib::future::Account>>();
    const auto record = node ? node->latest.load() : nullptr;
    return record != nullptr &&
           ViewChanging(futures_.account_views(), account + std::to_string(record->unit_id));
  }
  throw Error("当前数据结构暂不支持 ischanging 用法.");
}

bool LumPythonApi::IsChangingField(py::handle obj, const std::string& key) {
  const std::string name = ClassName(obj);
  if (IsFrame(name)) return SerialChanging(obj, &key);
  if (name != "Quote" && name != "Order" && name != "Position" && name != "Account") {
    return false;
  }
  return IsChanging(obj) && FieldChanged(obj, key);
}

bool LumPythonApi::IsChangingAnyField(py::handle obj, const py::list& keys) {
  for (py::handle item : keys) {
    if (IsChangingField(obj, Utf8Of(py::str(item), "参数 key"))) return true;
  }
  return false;
}

}  // namespace lumora2
