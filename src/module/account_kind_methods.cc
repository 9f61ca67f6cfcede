// A method descriptor that picks one of two registered methods by the
// account kind of the LumApi it is read from.
#include "module/account_kind_methods.h"

#include <Python.h>

#include "api/lum_python_api.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

struct KindMethod {
  PyObject_HEAD PyObject* futures;  // the methods as the class holds them
  PyObject* stock;
};

bool IsStockApi(PyObject* object) {
  py::detail::make_caster<LumPythonApi> caster;
  try {
    if (!caster.load(object, false)) return false;
    const LumPythonApi* api = py::detail::cast_op<LumPythonApi*>(caster);
    return api != nullptr && api->stock_account();
  } catch (const std::exception&) {
    return false;  // an object whose construction failed: the futures method says so
  }
}

PyObject* KindMethodGet(PyObject* self, PyObject* object, PyObject* type) {
  auto* method = reinterpret_cast<KindMethod*>(self);
  // Read on the class: the futures method as the class held it, so help()
  // lists it as it lists the others.
  if (object == nullptr || object == Py_None) return Py_NewRef(method->futures);
  PyObject* chosen = IsStockApi(object) ? method->stock : method->futures;
  descrgetfunc get = Py_TYPE(chosen)->tp_descr_get;
  if (get == nullptr) return Py_NewRef(chosen);
  return get(chosen, object, type);
}

// Read on the class, the docstring is the futures method's.
PyObject* KindMethodDoc(PyObject* self, void*) {
  return PyObject_GetAttrString(reinterpret_cast<KindMethod*>(self)->futures, "__doc__");
}

int KindMethodTraverse(PyObject* self, visitproc visit, void* arg) {
  auto* method = reinterpret_cast<KindMethod*>(self);
  Py_VISIT(method->futures);
  Py_VISIT(method->stock);
  Py_VISIT(Py_TYPE(self));
  return 0;
}

int KindMethodClear(PyObject* self) {
  auto* method = reinterpret_cast<KindMethod*>(self);
  Py_CLEAR(method->futures);
  Py_CLEAR(method->stock);
  return 0;
}

void KindMethodDealloc(PyObject* self) {
  PyTypeObject* type = Py_TYPE(self);
  PyObject_GC_UnTrack(self);
  KindMethodClear(self);
  type->tp_free(self);
  Py_DECREF(type);
}

PyGetSetDef kKindMethodGetSet[] = {
    {"__doc__", KindMethodDoc, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot kKindMethodSlots[] = {
    {Py_tp_descr_get, reinterpret_cast<void*>(KindMethodGet)},
    {Py_tp_getset, kKindMethodGetSet},
    {Py_tp_traverse, reinterpret_cast<void*>(KindMethodTraverse)},
    {Py_tp_clear, reinterpret_cast<void*>(KindMethodClear)},
    {Py_tp_dealloc, reinterpret_cast<void*>(KindMethodDealloc)},
    {0, nullptr},
};

PyType_Spec kKindMethodSpec = {
    "lumora2.AccountKindMethod",
    sizeof(KindMethod),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC,
    kKindMethodSlots,
};

}  // namespace

void AnswerByAccountKind(py::handle lum_api_class) {
  static const char* const kPairs[][2] = {
      {"get_account", "_get_stock_account"},   {"get_order", "_get_stock_order"},
      {"get_trade", "_get_stock_trade"},       {"get_position", "_get_stock_position"},
      {"insert_order", "_insert_stock_order"}, {"cancel_order", "_cancel_stock_order"},
  };
  const py::object type = py::reinterpret_steal<py::object>(PyType_FromSpec(&kKindMethodSpec));
  if (!type) throw py::error_already_set();
  const py::dict members = lum_api_class.attr("__dict__");
  for (const auto& pair : kPairs) {
    py::object descriptor = py::reinterpret_steal<py::object>(
        PyType_GenericAlloc(reinterpret_cast<PyTypeObject*>(type.ptr()), 0));
    if (!descriptor) throw py::error_already_set();
    auto* method = reinterpret_cast<KindMethod*>(descriptor.ptr());
    method->futures = py::object(members[pair[0]]).release().ptr();
    method->stock = py::object(members[pair[1]]).release().ptr();
    py::setattr(lum_api_class, pair[0], descriptor);
  }
}

}  // namespace lumora2
