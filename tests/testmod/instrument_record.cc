// The instrument record as a plain Python class of the test module, with the
// book levels 1 to 5 spelled as Quote spells them (ask_price1, ...).
#include "instrument_record.h"

#include <pybind11/stl.h>

#include <string>

#include "corvlib/records.h"

namespace py = pybind11;

namespace lumora2::testmod {
namespace {

using corvlib::md::Instrument;

// Adds five properties named prefix1 to prefix5, each reading and writing one slot of an
// array-like member of Instrument. For prefix "ask_price" and level 3, the property ask_price3
// maps to ask_price[2]. Column must provide value_type and operator[], and the member must hold at
// least five entries, since indices 0 to 4 are used.
template <class Column>
void DefineLevels(py::class_<Instrument>& cls, const char* prefix, Column Instrument::* column) {
  // Levels count from 1 in the Python names, matching Quote, while the array index is level - 1.
  for (int level = 1; level <= 5; ++level) {
    const std::string name = prefix + std::to_string(level);
    // Both lambdas capture column and level by value, so each property keeps its own slot after
    // the loop moves on. The getter returns the element by value, and the setter converts the
    // Python value to Column::value_type before storing it.
    cls.def_property(
        name.c_str(), [column, level](const Instrument& r) { return (r.*column)[level - 1]; },
        [column, level](Instrument& r, typename Column::value_type v) {
          (r.*column)[level - 1] = v;
        });
  }
}

}  // namespace

void DefineInstrumentRecord(py::module_& m) {
  // module_local keeps this Instrument registration private to the test module, so it does not
  // collide with another extension that registers the same C++ type under its own class.
  py::class_<Instrument> cls(m, "Instrument", py::module_local());
  // Each def_readwrite exposes a member as a plain attribute, so assigning from Python writes
  // straight into the C++ field.
  cls.def(py::init<>())
      .def_readwrite("exchange_id", &Instrument::exchange_id)
      .def_readwrite("ins_class", &Instrument::ins_class)
      .def_readwrite("trading_time_day", &Instrument::trading_time_day)
      .def_readwrite("trading_time_night", &Instrument::trading_time_night)
      .def_readwrite("symbol", &Instrument::symbol)
      .def_readwrite("instrument_id", &Instrument::instrument_id)
      .def_readwrite("instrument_name", &Instrument::instrument_name)
      .def_readwrite("price_tick", &Instrument::price_tick)
      .def_readwrite("price_decs", &Instrument::price_decs)
      .def_readwrite("expired", &Instrument::expired)
      .def_readwrite("underlying", &Instrument::underlying)
      .def_readwrite("volume_multiple", &Instrument::volume_multiple)
      .def_readwrite("max_market_order_volume", &Instrument::max_market_order_volume)
      .def_readwrite("max_limit_order_volume", &Instrument::max_limit_order_volume)
      .def_readwrite("expire_datetime", &Instrument::expire_datetime)
      .def_readwrite("last_exercise_datetime", &Instrument::last_exercise_datetime)
      .def_readwrite("option_class", &Instrument::option_class)
      .def_readwrite("strike_price", &Instrument::strike_price)
      .def_readwrite("exercise_type", &Instrument::exercise_type)
      .def_readwrite("delivery_year", &Instrument::delivery_year)
      .def_readwrite("delivery_month", &Instrument::delivery_month)
      .def_readwrite("product_id", &Instrument::product_id)
      .def_readwrite("margin", &Instrument::margin)
      .def_readwrite("commission", &Instrument::commission)
      .def_readwrite("datetime", &Instrument::datetime)
      .def_readwrite("last_price", &Instrument::last_price)
      .def_readwrite("highest", &Instrument::highest)
      .def_readwrite("lowest", &Instrument::lowest)
      .def_readwrite("amount", &Instrument::amount)
      .def_readwrite("volume", &Instrument::volume)
      .def_readwrite("open_interest", &Instrument::open_interest)
      .def_readwrite("pre_open_interest", &Instrument::pre_open_interest)
      .def_readwrite("pre_close", &Instrument::pre_close)
      .def_readwrite("open", &Instrument::open)
      .def_readwrite("close", &Instrument::close)
      .def_readwrite("upper_limit", &Instrument::upper_limit)
      .def_readwrite("lower_limit", &Instrument::lower_limit)
      .def_readwrite("average", &Instrument::average)
      .def_readwrite("pre_settlement", &Instrument::pre_settlement)
      .def_readwrite("settlement", &Instrument::settlement);
  // Four array members with five levels each add twenty properties, from ask_price1 to
  // bid_volume5.
  DefineLevels(cls, "ask_price", &Instrument::ask_price);
  DefineLevels(cls, "ask_volume", &Instrument::ask_volume);
  DefineLevels(cls, "bid_price", &Instrument::bid_price);
  DefineLevels(cls, "bid_volume", &Instrument::bid_volume);
}

}  // namespace lumora2::testmod
