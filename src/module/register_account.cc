// Account: a read-only view of the funds node of a futures account.
#include "module/register_account.h"

#include "module/register_data_class.h"
#include "objects/data_defaults.h"
#include "objects/future/account_getters.h"

namespace py = pybind11;

namespace lumora2 {

namespace AccountBinding {

using AccountClass = py::class_<corvlib::ContentNode<corvlib::future::Account>, AccountNode>;

// Binds ContentNode<corvlib::future::Account>, held by AccountNode, as the Python class Account;
// nothing below defines __init__.
AccountClass DefineClass(py::module_& m) { return AccountClass(m, "Account"); }

}  // namespace AccountBinding

void RegisterAccount(py::module_& m) {
  using namespace AccountBinding;
  auto cls = DefineClass(m);
// Each field becomes a read-only property whose getter is made a method of cls, so help() shows
// self, plus a `_get_<name>` method bound to Get<Name>; the read and fallback columns are not used
// here.
#define LUMORA2_REGISTER_ACCOUNT_FIELD(Name, py_name, Type, read, fallback, doc) \
  DefReadonly(cls, #py_name, MethodGetter(cls, &Name), doc);                     \
  cls.def("_get_" #py_name, &Get##Name);
  LUMORA2_ACCOUNT_FIELDS(LUMORA2_REGISTER_ACCOUNT_FIELD)
#undef LUMORA2_REGISTER_ACCOUNT_FIELD
  cls.def("__len__", &Len);
  cls.def("__repr__", &Repr);
}

}  // namespace lumora2
