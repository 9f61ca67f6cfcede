// lumora2_testmod: builds record nodes with chosen snapshots for the Python
// tests of the data classes. Import lumora2 first: the nodes come back as
// lumora2's own classes (Quote, Order, ...), whose registrations are shared.
#include <pybind11/pybind11.h>

#include <memory>
#include <string>

#include "corvlib/records.h"
#include "future_records.h"
#include "instrument_record.h"
#include "node_factory.h"
#include "objects/trading_status.h"
#include "security_records.h"

namespace py = pybind11;

PYBIND11_MODULE(lumora2_testmod, m) {
  using namespace lumora2::testmod;
  // Plain record classes whose fields the tests set one by one.
  DefineInstrumentRecord(m);
  DefineNodeFactory<corvlib::md::Instrument>(m, "quote");
  DefineFutureRecords(m);
  DefineSecurityRecords(m);

  m.def(
      "trading_status",
      [](std::string symbol, std::string trade_status) {
        return std::make_shared<lumora2::TradingStatus>(
            lumora2::TradingStatus{std::move(symbol), std::move(trade_status)});
      },
      py::arg("symbol"), py::arg("trade_status") = "");
  m.def("set_trade_status", [](const std::shared_ptr<lumora2::TradingStatus>& status,
                               std::string text) { status->trade_status = std::move(text); });
  m.def("same_status", [](const std::shared_ptr<lumora2::TradingStatus>& s) { return s; });
}
