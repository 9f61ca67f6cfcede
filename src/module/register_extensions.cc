// LumMarketMaker, TargetPosTask and the module-import classes ta, lumdatetime
// and tafunc.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <string>

#include "api/lum_market_maker.h"
#include "api/lum_python_api.h"
#include "api/target_pos_task.h"
#include "module/checked_methods.h"
#include "module/extension_docs.h"
#include "module/module.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

// Empty objects whose construction imports the Python module of their name.
struct Ta {};
struct Datetime {};
struct TaFunc {};

// The class holds no state: constructing one imports the Python module `name` and then returns an
// empty instance, so a module that fails to import makes the constructor raise instead.
template <class Empty>
void DefineModuleImport(py::module_& m, const char* name) {
  py::class_<Empty> cls(m, name);
  // The lambda keeps only the pointer `name`, so that text must outlive the class; the string
  // literals passed below live for the whole process.
  DefInit(cls, [name] {
    py::module_::import(name);  // a failed import raises its own error
    return std::make_unique<Empty>();
  });
}

}  // namespace

void RegisterMarketMaker(py::module_& m) {
  // The API argument is a bare py::object, so pybind11 does no type check on it here, and
  // LumMarketMaker receives whatever object was passed.
  TurnClass<LumMarketMaker>(m, "LumMarketMaker")
      .DefInit<Turn::kApi>(
          [](py::object api, const std::string& symbol) {
            return std::make_unique<LumMarketMaker>(api, symbol);
          },
          py::arg("api"), py::arg("symbol"), extension_docs::kMarketMakerInit)
      .DefReadonly("status", &LumMarketMaker::Status, extension_docs::kMarketMakerStatus)
      .DefReadonly("status_msg", &LumMarketMaker::StatusMsg, extension_docs::kMarketMakerStatusMsg)
      .Def("cancel", &LumMarketMaker::Cancel, py::arg("reason") = "",
           extension_docs::kMarketMakerCancel)
      .Def("set_market_maker", &LumMarketMaker::SetMarketMaker, Positional{{"kwargs"}},
           extension_docs::kSetMarketMaker);
}

void RegisterTargetPosTask(py::module_& m) {
  // Here the API is taken as LumPythonApi&, so pybind11 refuses with TypeError an argument it
  // cannot convert to that class; price stays a Python object whose default is the text "ACTIVE".
  TurnClass<TargetPosTask>(m, "TargetPosTask")
      .DefInit<Turn::kApi>(
          [](LumPythonApi& api, const std::string& symbol, py::object price,
             const std::string& offset_priority, std::int32_t trading_unit) {
            return std::make_unique<TargetPosTask>(api, symbol, price, offset_priority,
                                                   trading_unit);
          },
          py::arg("api"), py::arg("symbol"), py::arg("price") = "ACTIVE",
          py::arg("offset_priority") = "今昨,开", py::arg("trading_unit") = 0,
          extension_docs::kTargetPosTaskInit)
      // Passed by position only.
      .Def("set_target_volume", &TargetPosTask::SetTargetVolume, Positional{{"volume"}},
           extension_docs::kSetTargetVolume);
  DefineModuleImport<Ta>(m, "ta");
  DefineModuleImport<Datetime>(m, "lumdatetime");
  DefineModuleImport<TaFunc>(m, "tafunc");
}

}  // namespace lumora2
