// Trading units in the API: the per-call resolution, the list of units that
// hold local data and their deletion.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "accounts/lum_user.h"
#include "accounts/trading_unit.h"
#include "api/argument_parsers.h"
#include "api/lum_python_api.h"
#include "corvlib/future_commands.h"
#include "corvlib/node_db.h"
#include "corvlib/trading_unit_service.h"
#include "pyglue/argument_types.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

// Units 1 to 99, and 0 for "the default" (or "every unit"); a negative unit
// is out of range too.
void CheckUnitRange(std::int32_t unit) {
  if (static_cast<std::uint32_t>(unit) > 99) throw TradingUnitError(kTradingUnitError);
}

}  // namespace

bool LumPythonApi::IsLocalSimAccount() const {
  const auto& request = account_.cast<const LumUser&>().login_request();
  return request && request->backend_kind == corvlib::future::kBackendLocalSim;
}

std::int32_t LumPythonApi::DefaultTradingUnit() const {
  const auto& unit = account_.cast<const LumUser&>().trading_unit();
  return unit ? unit->unit() : 0;
}

std::int32_t LumPythonApi::ResolveTradingUnit(std::int32_t trading_unit) {
  // The range is checked before the account is looked at.
  CheckUnitRange(trading_unit);
  const bool local_sim = trading_unit != 0 && IsLocalSimAccount();
  return ResolveTradingUnitFor(trading_unit, local_sim, DefaultTradingUnit());
}

std::vector<std::int32_t> LumPythonApi::GetTradingUnit() {
  std::vector<std::int32_t> units;
  // Without a default unit there is no trading-unit data to list.
  if (!trading_unit_db_) return units;
  auto view = trading_unit_db_->CreateView<corvlib::future::Position>(
      [this](const std::shared_ptr<corvlib::future::Position>& record) {
        return record->user_id == account_key_;
      },
      nullptr);
  for (const auto& [key, node] : view->nodes()) {
    const auto current = node->current.load();
    if (!current) continue;  // not through a step yet
    if (std::find(units.begin(), units.end(), current->unit_id) == units.end()) {
      units.push_back(current->unit_id);
    }
  }
  return units;
}

void LumPythonApi::DeleteTradingUnit(py::object trading_unit) {
  CloseOnFailure([&] {
    std::int32_t unit = 0;
    if (!(py::isinstance<py::str>(trading_unit) &&
          Utf8Of(trading_unit, "参数 trading_unit") == "ALL")) {
      unit = CastArgument<std::int32_t>(trading_unit, "trading_unit", "int 或 \"ALL\"");
      CheckUnitRange(unit);
    }
    // The library deletes the unit's records and rewrites its data file;
    // unit 0 means every unit of this account.
    RequireTradingUnitService().DeleteTradingUnit(account_key_, unit);
  });
}

std::shared_ptr<corvlib::TradingUnitNodeDb> LumPythonApi::RequireTradingUnitDb() const {
  if (!trading_unit_db_) {
    throw TradingUnitError("交易单元功能未启用, 请在初始化账户实例时指定默认交易单元.");
  }
  return trading_unit_db_;
}

}  // namespace lumora2
