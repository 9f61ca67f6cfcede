// The futures records as plain Python classes of the test module, and the
// Orders / Trades / Positions maps made from (key, node) pairs.
#include "future_records.h"

#include "module/future_map_types.h"  // before the STL casters: maps stay bound classes

#include <pybind11/stl.h>

#include <utility>
#include <vector>

#include "node_factory.h"
#include "nodes/records.h"

namespace py = pybind11;

namespace lumora2::testmod {
namespace {

using corvlib::future::Order;
using corvlib::future::Trade;

template <class T>
void DefineMapMaker(py::module_& m, const char* name) {
  m.def(name, [](const std::vector<std::pair<std::string, corvlib::NodePtr<T>>>& entries) {
    NodeMap<T> map;
    for (const auto& [key, node] : entries) map[key] = node;
    return map;
  });
}

}  // namespace

void DefineFutureRecords(py::module_& m) {
  py::class_<Order>(m, "Order", py::module_local())
      .def(py::init<>())
      .def_readwrite("user_id", &Order::user_id)
      .def_readwrite("investor_id", &Order::investor_id)
      .def_readwrite("exchange_id", &Order::exchange_id)
      .def_readwrite("instrument_id", &Order::instrument_id)
      .def_readwrite("order_id", &Order::order_id)
      .def_readwrite("direction", &Order::direction)
      .def_readwrite("offset", &Order::offset)
      .def_readwrite("price_type", &Order::price_type)
      .def_readwrite("limit_price", &Order::limit_price)
      .def_readwrite("volume_orign", &Order::volume_orign)
      .def_readwrite("volume_left", &Order::volume_left)
      .def_readwrite("volume_condition", &Order::volume_condition)
      .def_readwrite("time_condition", &Order::time_condition)
      .def_readwrite("status", &Order::status)
      .def_readwrite("exchange_order_id", &Order::exchange_order_id)
      .def_readwrite("insert_date_time", &Order::insert_date_time)
      .def_readwrite("last_msg", &Order::last_msg)
      .def_readwrite("unit_id", &Order::unit_id);
  DefineNodeFactory<Order>(m, "order");
  DefineMapMaker<Order>(m, "orders");

  py::class_<Trade>(m, "Trade", py::module_local())
      .def(py::init<>())
      .def_readwrite("user_id", &Trade::user_id)
      .def_readwrite("exchange_trade_id", &Trade::exchange_trade_id)
      .def_readwrite("exchange_id", &Trade::exchange_id)
      .def_readwrite("instrument_id", &Trade::instrument_id)
      .def_readwrite("exchange_order_id", &Trade::exchange_order_id)
      .def_readwrite("order_id", &Trade::order_id)
      .def_readwrite("direction", &Trade::direction)
      .def_readwrite("offset", &Trade::offset)
      .def_readwrite("volume", &Trade::volume)
      .def_readwrite("price", &Trade::price)
      .def_readwrite("trade_date_time", &Trade::trade_date_time)
      .def_readwrite("unit_id", &Trade::unit_id);
  DefineNodeFactory<Trade>(m, "trade");
  DefineMapMaker<Trade>(m, "trades");
}

}  // namespace lumora2::testmod
