// Position and Positions: read-only views of a futures position node and the
// position view's key-to-node map.
#include "module/register_data_class.h"
#include "module/register_account.h"
#include "module/register_node_map.h"
#include "objects/data_defaults.h"
#include "objects/future/position_getters.h"

namespace py = pybind11;

namespace lumora2 {

namespace PositionBinding {

using PositionClass = py::class_<corvlib::ContentNode<corvlib::future::Position>, PositionNode>;

PositionClass DefineClass(py::module_& m) { return PositionClass(m, "Position"); }

}  // namespace PositionBinding

void RegisterPosition(py::module_& m) {
  using namespace PositionBinding;
  auto cls = DefineClass(m);
// For each field in LUMORA2_POSITION_FIELDS, this adds a read-only property named py_name, read
// through Name, and a method _get_<py_name> that calls Get<Name>. The Type, read and fallback
// arguments are not used here.
#define LUMORA2_REGISTER_POSITION_FIELD(Name, py_name, Type, read, fallback, doc) \
  DefReadonly(cls, #py_name, MethodGetter(cls, &Name), doc);                      \
  cls.def("_get_" #py_name, &Get##Name);
  LUMORA2_POSITION_FIELDS(LUMORA2_REGISTER_POSITION_FIELD)
#undef LUMORA2_REGISTER_POSITION_FIELD
  cls.def("__len__", &Len);
  cls.def("__repr__", &Repr);
  // Positions maps keys to position nodes and prints through FormatPosition.
  DefineNodeMap<corvlib::future::Position>(m, "Positions", &FormatPosition);
}

}  // namespace lumora2
