// The stock records as plain Python classes of the test module, every field
// settable, and their node factories.
#include "security_records.h"

#include "corvlib/security_records.h"
#include "node_factory.h"

namespace py = pybind11;

namespace lumora2::testmod {

namespace sec = corvlib::security;

// Registers the four stock record types in turn, each class followed by its node factory. The
// classes let tests build a record field by field and pass it as latest, current or previous to
// the factory. The factory stores a copy, so editing the Python record afterwards leaves the node
// unchanged.
void DefineSecurityRecords(py::module_& m) {
  // Attribute names equal the C++ member names, spellings such as volume_orign included.
  // py::init<>() builds a record from the type's default constructor with no arguments.
  py::class_<sec::Order>(m, "StockOrder", py::module_local())
      .def(py::init<>())
      .def_readwrite("account_key", &sec::Order::account_key)
      .def_readwrite("client_id", &sec::Order::client_id)
      .def_readwrite("user_id", &sec::Order::user_id)
      .def_readwrite("exchange_id", &sec::Order::exchange_id)
      .def_readwrite("instrument_id", &sec::Order::instrument_id)
      .def_readwrite("order_id", &sec::Order::order_id)
      .def_readwrite("direction", &sec::Order::direction)
      .def_readwrite("volume_orign", &sec::Order::volume_orign)
      .def_readwrite("price_type", &sec::Order::price_type)
      .def_readwrite("limit_price", &sec::Order::limit_price)
      .def_readwrite("exchange_order_id", &sec::Order::exchange_order_id)
      .def_readwrite("insert_date_time", &sec::Order::insert_date_time)
      .def_readwrite("status", &sec::Order::status)
      .def_readwrite("volume_left", &sec::Order::volume_left)
      .def_readwrite("status_msg", &sec::Order::status_msg)
      .def_readwrite("seqno", &sec::Order::seqno)
      .def_readwrite("request_id", &sec::Order::request_id)
      .def_readwrite("symbol", &sec::Order::symbol);
  // Besides stock_order, DefineNodeFactory defines set_latest, set_current, set_previous, step and
  // same_node under those fixed names. pybind11 chains a repeated m.def name into one overload
  // set, so these helpers accept order nodes as well as the node types of the other factory calls,
  // and the overload is chosen by the node type passed in.
  DefineNodeFactory<sec::Order>(m, "stock_order");

  // Trades are registered the same way as orders; only the fields differ from StockOrder.
  py::class_<sec::Trade>(m, "StockTrade", py::module_local())
      .def(py::init<>())
      .def_readwrite("account_key", &sec::Trade::account_key)
      .def_readwrite("client_id", &sec::Trade::client_id)
      .def_readwrite("user_id", &sec::Trade::user_id)
      .def_readwrite("trade_id", &sec::Trade::trade_id)
      .def_readwrite("exchange_id", &sec::Trade::exchange_id)
      .def_readwrite("instrument_id", &sec::Trade::instrument_id)
      .def_readwrite("order_id", &sec::Trade::order_id)
      .def_readwrite("exchange_trade_id", &sec::Trade::exchange_trade_id)
      .def_readwrite("direction", &sec::Trade::direction)
      .def_readwrite("volume", &sec::Trade::volume)
      .def_readwrite("price", &sec::Trade::price)
      .def_readwrite("fee", &sec::Trade::fee)
      .def_readwrite("trade_date_time", &sec::Trade::trade_date_time);
  // step on a trade node copies current into previous and then latest into current, leaving latest
  // as it was. For stock_trade(latest=a), one step gives current a and previous None, and a second
  // step gives previous a as well. Passing None for any slot leaves it empty.
  DefineNodeFactory<sec::Trade>(m, "stock_trade");

  // The position class mirrors its members name for name, so its attribute is
  // devidend_balance_today while StockAccount below exposes dividend_balance_today. Tests must use
  // the spelling of the record they set.
  py::class_<sec::Position>(m, "StockPosition", py::module_local())
      .def(py::init<>())
      .def_readwrite("account_key", &sec::Position::account_key)
      .def_readwrite("second_account_key", &sec::Position::second_account_key)
      .def_readwrite("user_id", &sec::Position::user_id)
      .def_readwrite("exchange_id", &sec::Position::exchange_id)
      .def_readwrite("instrument_id", &sec::Position::instrument_id)
      .def_readwrite("create_date", &sec::Position::create_date)
      .def_readwrite("volume_his", &sec::Position::volume_his)
      .def_readwrite("volume", &sec::Position::volume)
      .def_readwrite("last_price", &sec::Position::last_price)
      .def_readwrite("buy_volume_today", &sec::Position::buy_volume_today)
      .def_readwrite("buy_balance_today", &sec::Position::buy_balance_today)
      .def_readwrite("buy_fee_today", &sec::Position::buy_fee_today)
      .def_readwrite("sell_volume_today", &sec::Position::sell_volume_today)
      .def_readwrite("sell_balance_today", &sec::Position::sell_balance_today)
      .def_readwrite("sell_fee_today", &sec::Position::sell_fee_today)
      .def_readwrite("shared_volume_today", &sec::Position::shared_volume_today)
      .def_readwrite("devidend_balance_today", &sec::Position::devidend_balance_today)
      .def_readwrite("buy_volume_his", &sec::Position::buy_volume_his)
      .def_readwrite("buy_balance_his", &sec::Position::buy_balance_his)
      .def_readwrite("buy_fee_his", &sec::Position::buy_fee_his)
      .def_readwrite("sell_volume_his", &sec::Position::sell_volume_his)
      .def_readwrite("sell_balance_his", &sec::Position::sell_balance_his)
      .def_readwrite("sell_fee_his", &sec::Position::sell_fee_his)
      .def_readwrite("cost_his", &sec::Position::cost_his)
      .def_readwrite("cost", &sec::Position::cost)
      .def_readwrite("market_value_his", &sec::Position::market_value_his)
      .def_readwrite("market_value", &sec::Position::market_value)
      .def_readwrite("float_profit_today", &sec::Position::float_profit_today)
      .def_readwrite("real_profit_today", &sec::Position::real_profit_today)
      .def_readwrite("profit_today", &sec::Position::profit_today)
      .def_readwrite("profit_rate_today", &sec::Position::profit_rate_today)
      .def_readwrite("hold_profit", &sec::Position::hold_profit)
      .def_readwrite("real_profit_total", &sec::Position::real_profit_total)
      .def_readwrite("real_profit_total_his", &sec::Position::real_profit_total_his)
      .def_readwrite("profit_total", &sec::Position::profit_total)
      .def_readwrite("profit_rate_total", &sec::Position::profit_rate_total)
      .def_readwrite("symbol", &sec::Position::symbol);
  // stock_position takes a StockPosition value or None for each of its three snapshot arguments,
  // and all three default to None.
  DefineNodeFactory<sec::Position>(m, "stock_position");

  // Beyond account_key, user_id and currency, accounts carry only balances, fees, assets and
  // profits, all settable from Python.
  py::class_<sec::Account>(m, "StockAccount", py::module_local())
      .def(py::init<>())
      .def_readwrite("account_key", &sec::Account::account_key)
      .def_readwrite("user_id", &sec::Account::user_id)
      .def_readwrite("currency", &sec::Account::currency)
      .def_readwrite("available", &sec::Account::available)
      .def_readwrite("available_his", &sec::Account::available_his)
      .def_readwrite("buy_frozen_balance", &sec::Account::buy_frozen_balance)
      .def_readwrite("buy_frozen_fee", &sec::Account::buy_frozen_fee)
      .def_readwrite("buy_balance_today", &sec::Account::buy_balance_today)
      .def_readwrite("buy_fee_today", &sec::Account::buy_fee_today)
      .def_readwrite("sell_balance_today", &sec::Account::sell_balance_today)
      .def_readwrite("sell_fee_today", &sec::Account::sell_fee_today)
      .def_readwrite("deposit", &sec::Account::deposit)
      .def_readwrite("withdraw", &sec::Account::withdraw)
      .def_readwrite("drawable", &sec::Account::drawable)
      .def_readwrite("market_value", &sec::Account::market_value)
      .def_readwrite("asset", &sec::Account::asset)
      .def_readwrite("asset_his", &sec::Account::asset_his)
      .def_readwrite("dividend_balance_today", &sec::Account::dividend_balance_today)
      .def_readwrite("cost", &sec::Account::cost)
      .def_readwrite("hold_profit", &sec::Account::hold_profit)
      .def_readwrite("float_profit_today", &sec::Account::float_profit_today)
      .def_readwrite("real_profit_today", &sec::Account::real_profit_today)
      .def_readwrite("profit_today", &sec::Account::profit_today)
      .def_readwrite("profit_rate_today", &sec::Account::profit_rate_today);
  // same_node returns the shared node it receives, so a test can pass an account node through C++
  // and compare what comes back with what it passed.
  DefineNodeFactory<sec::Account>(m, "stock_account");
}

}  // namespace lumora2::testmod
