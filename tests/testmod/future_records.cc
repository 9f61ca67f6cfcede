// The futures records as plain Python classes of the test module, and the
// Orders / Trades / Positions maps made from (key, node) pairs.
#include "future_records.h"

#include <pybind11/stl.h>

#include <utility>
#include <vector>

#include "corvlib/records.h"
#include "node_factory.h"
#include "objects/future/node_maps.h"

namespace py = pybind11;

namespace lumora2::testmod {
namespace {

using corvlib::future::Account;
using corvlib::future::Order;
using corvlib::future::Position;
using corvlib::future::PositionSide;
using corvlib::future::Trade;

template <class T>
void DefineMapMaker(py::module_& m, const char* name) {
  m.def(name, [](const std::vector<std::pair<std::string, corvlib::NodePtr<T>>>& entries) {
    corvlib::NodeMap<T> map;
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

  py::class_<Account>(m, "Account", py::module_local())
      .def(py::init<>())
      .def_readwrite("user_id", &Account::user_id)
      .def_readwrite("investor_id", &Account::investor_id)
      .def_readwrite("currency", &Account::currency)
      .def_readwrite("pre_balance", &Account::pre_balance)
      .def_readwrite("deposit", &Account::deposit)
      .def_readwrite("withdraw", &Account::withdraw)
      .def_readwrite("close_profit", &Account::close_profit)
      .def_readwrite("commission", &Account::commission)
      .def_readwrite("premium", &Account::premium)
      .def_readwrite("position_profit", &Account::position_profit)
      .def_readwrite("float_profit", &Account::float_profit)
      .def_readwrite("client_equity", &Account::client_equity)
      .def_readwrite("balance", &Account::balance)
      .def_readwrite("margin", &Account::margin)
      .def_readwrite("frozen_margin", &Account::frozen_margin)
      .def_readwrite("frozen_commission", &Account::frozen_commission)
      .def_readwrite("frozen_premium", &Account::frozen_premium)
      .def_readwrite("available", &Account::available)
      .def_readwrite("risk_ratio", &Account::risk_ratio)
      .def_readwrite("market_value", &Account::market_value)
      .def_readwrite("unit_id", &Account::unit_id);
  DefineNodeFactory<Account>(m, "account");

  py::class_<PositionSide>(m, "PositionSide", py::module_local())
      .def(py::init<>())
      .def_readwrite("direction", &PositionSide::direction)
      .def_readwrite("side_code", &PositionSide::side_code)
      .def_readwrite("volume_yd", &PositionSide::volume_yd)
      .def_readwrite("volume_today", &PositionSide::volume_today)
      .def_readwrite("volume_his", &PositionSide::volume_his)
      .def_readwrite("volume_frozen_today", &PositionSide::volume_frozen_today)
      .def_readwrite("volume_frozen_his", &PositionSide::volume_frozen_his)
      .def_readwrite("open_price", &PositionSide::open_price)
      .def_readwrite("float_profit", &PositionSide::float_profit)
      .def_readwrite("position_price", &PositionSide::position_price)
      .def_readwrite("position_profit", &PositionSide::position_profit)
      .def_readwrite("close_profit", &PositionSide::close_profit)
      .def_readwrite("margin", &PositionSide::margin)
      .def_readwrite("market_value", &PositionSide::market_value)
      .def_readwrite("open_cost", &PositionSide::open_cost)
      .def_readwrite("position_cost", &PositionSide::position_cost);
  // A fresh position as the library makes it; `sides` reads and writes the four
  // side records (first long, second long, first short, second short) as a list.
  py::class_<Position>(m, "Position", py::module_local())
      .def(py::init([] { return *corvlib::MakeFuturePosition(); }))
      .def_readwrite("user_id", &Position::user_id)
      .def_readwrite("investor_id", &Position::investor_id)
      .def_readwrite("exchange_id", &Position::exchange_id)
      .def_readwrite("instrument_id", &Position::instrument_id)
      .def_readwrite("sides", &Position::sides)
      .def_readwrite("unit_id", &Position::unit_id);
  DefineNodeFactory<Position>(m, "position");
  DefineMapMaker<Position>(m, "positions");
}

}  // namespace lumora2::testmod
