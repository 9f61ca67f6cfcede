// is_changing: whether the last update step changed an object the script
// holds, or one of its fields, read from the marks that step left in the
// object's view or serial window.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "api/lum_python_api.h"
#include "api/serial_wrappers.h"
#include "base/error.h"
#include "base/symbol_texts.h"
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

// "<class> 没有字段 <key>." as an AttributeError: an unknown field never
// changes, and answering False would hide the typo.
[[noreturn]] void ThrowNoSuchField(py::handle obj, const std::string& key) {
  throw py::attribute_error(ClassName(obj) + " 没有字段 " + ShownText(key) + ".");
}

// `_get_<key>(True)` reads the step before, `(False)` the last step.
py::object FieldGetter(py::handle obj, const std::string& key) {
  PyObject* getter = PyObject_GetAttrString(obj.ptr(), ("_get_" + key).c_str());
  if (getter != nullptr) return py::reinterpret_steal<py::object>(getter);
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
  PyErr_Clear();
  ThrowNoSuchField(obj, key);
}

bool FieldChanged(py::handle obj, const std::string& key) {
  py::object getter = FieldGetter(obj, key);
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

bool HasFields(const std::string& name) {
  return name == "Quote" || name == "Order" || name == "Position" || name == "Account";
}

// Refuses a field `obj` has not, before any field is tested: a field of a
// list that changed must not hide a misspelt one.
void RequireField(py::handle obj, const std::string& name, const std::string& key) {
  if (IsFrame(name)) {
    std::string spare;
    const py::object kind = SerialAttribute(obj, Interned().df_type);
    if (TextOf(kind, spare) != "kline") return;  // a tick's fields all change together
    if (std::find(std::begin(kKlineColumns), std::end(kKlineColumns), key) ==
        std::end(kKlineColumns)) {
      ThrowNoSuchField(obj, key);
    }
  } else if (HasFields(name)) {
    FieldGetter(obj, key);
  }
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
    auto state = states.find(*key);  // "id" changes with a new bar only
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
    // The view under its id is this object's own order.
    const std::string order_id = obj.attr("order_id").cast<std::string>();
    futures_.RequireOwnOrder(obj, order_id, "无法判断委托单是否更新");
    return ViewChanging(futures_.order_views(),
                        account + UnitText(obj.attr("unit_id")) + "|" + order_id);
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
  RequireField(obj, name, key);
  if (IsFrame(name)) return SerialChanging(obj, &key);
  if (!HasFields(name)) return false;
  return IsChanging(obj) && FieldChanged(obj, key);
}

bool LumPythonApi::IsChangingAnyField(py::handle obj, const py::list& keys) {
  std::vector<std::string> texts;
  const std::string name = ClassName(obj);
  for (py::handle item : keys) {
    texts.push_back(Utf8Of(py::str(item), "参数 key"));
    RequireField(obj, name, texts.back());
  }
  for (const std::string& key : texts) {
    if (IsChangingField(obj, key)) return true;
  }
  return false;
}

}  // namespace lumora2
