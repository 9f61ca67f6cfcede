#pragma once

#include <pybind11/pybind11.h>

namespace lumora2::testmod {

// StockOrder, StockTrade, StockPosition and StockAccount records and the
// factories stock_order(...), stock_trade(...), stock_position(...) and
// stock_account(...).
void DefineSecurityRecords(pybind11::module_& m);

}  // namespace lumora2::testmod
