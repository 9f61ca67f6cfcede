#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <optional>

#include "corvlib/content_node.h"

namespace lumora2::testmod {

// `name(latest=None, current=None, previous=None)` makes a node holding copies
// of the given records; `set_latest`, `set_current`, `set_previous` replace one
// snapshot (None empties it); `step` moves latest -> current -> previous as the
// library's update step does; `same_node` hands a node back unchanged.
template <class T>
void DefineNodeFactory(pybind11::module_& m, const char* name) {
  namespace py = pybind11;
  using Node = corvlib::ContentNode<T>;
  using NodePtr = std::shared_ptr<Node>;
  using Record = std::optional<T>;
  const auto share = [](const Record& r) { return r ? std::make_shared<T>(*r) : nullptr; };
  m.def(
      name,
      [share](const Record& latest, const Record& current, const Record& previous) {
        auto node = std::make_shared<Node>();
        node->latest = share(latest);
        node->current = share(current);
        node->previous = share(previous);
        return node;
      },
      py::arg("latest") = py::none(), py::arg("current") = py::none(),
      py::arg("previous") = py::none());
  m.def("set_latest", [share](const NodePtr& n, const Record& r) { n->latest = share(r); });
  m.def("set_current", [share](const NodePtr& n, const Record& r) { n->current = share(r); });
  m.def("set_previous", [share](const NodePtr& n, const Record& r) { n->previous = share(r); });
  m.def("step", [](const NodePtr& n) {
    n->previous = n->current.load();
    n->current = n->latest.load();
  });
  m.def("same_node", [](const NodePtr& n) { return n; });
}

}  // namespace lumora2::testmod
