// A method descriptor that picks one of two registered methods by the
// account kind of the LumApi it is read from.
#include "module/account_kind_methods.h"

#include <exception>

#include "api/lum_python_api.h"
#include "pyglue/never_constructed.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

struct KindMethod {
  py::object futures;  // the methods as the class holds them
  py::object stock;
};

bool IsStockApi(py::handle object) {
  // Its futures method refuses it.
  if (NeverConstructed(object)) return false;
  py::detail::make_caster<LumPythonApi> caster;
  try {
    if (!caster.load(object, false)) return false;
    const LumPythonApi* api = py::detail::cast_op<LumPythonApi*>(caster);
    return api != nullptr && api->stock_account();
  } catch (const std::exception&) {
    return false;  // an object whose construction failed: the futures method says so
  }
}

// Read on the class: the futures method as the class held it, so help()
// lists it as it lists the others.
py::object Pick(const KindMethod& method, py::handle object, py::handle type) {
  if (object.is_none()) return method.futures;
  const py::object& chosen = IsStockApi(object) ? method.stock : method.futures;
  return chosen.attr("__get__")(object, type);
}

}  // namespace

void AnswerByAccountKind(py::handle lum_api_class) {
  static const char* const kPairs[][2] = {
      {"get_account", "_get_stock_account"},   {"get_order", "_get_stock_order"},
      {"get_trade", "_get_stock_trade"},       {"get_position", "_get_stock_position"},
      {"insert_order", "_insert_stock_order"}, {"cancel_order", "_cancel_stock_order"},
  };
  // No module attribute: the class is reached only through the six names.
  py::class_<KindMethod> descriptor(py::handle(), "AccountKindMethod", py::module_local());
  // pybind11 keeps a class of no scope alive for good, and so registered:
  // this one lives as long as what holds it (its six objects), so that an
  // import that fails after this point leaves it unregistered too.
  descriptor.dec_ref();
  descriptor.attr("__module__") = "lumora2";
  descriptor.def("__get__", &Pick, py::arg("object"), py::arg("type") = py::none())
      .def_property_readonly(
          "__doc__", [](const KindMethod& method) { return method.futures.attr("__doc__"); });
  const py::dict members = lum_api_class.attr("__dict__");
  for (const auto& pair : kPairs) {
    py::setattr(lum_api_class, pair[0], py::cast(KindMethod{members[pair[0]], members[pair[1]]}));
  }
}

}  // namespace lumora2
