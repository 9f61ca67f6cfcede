// LumAuth, LumUser and the six account kinds.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "accounts/account_kinds.h"
#include "accounts/lum_auth.h"
#include "module/account_docs.h"
#include "module/checked_methods.h"
#include "module/module.h"
#include "pyglue/argument_types.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

namespace docs = account_docs;

// The texts an account logs in with or is keyed by, in argument order: the
// first with a NUL is refused naming it.
void RefuseNuls(std::initializer_list<std::pair<const std::string&, const char*>> texts) {
  for (const auto& [text, argument] : texts) RefuseNul(text, argument);
}

// LumCtp and LumRohon take the same seven arguments, every one defaulted.
template <class Account>
void DefineCounterInit(py::class_<Account, LumUser> cls, const std::string& doc) {
  DefInit(
      cls,
      [](const std::string& td_url, const std::string& broker_id, const std::string& app_id,
         const std::string& auth_code, const std::string& user_name, const std::string& password,
         std::int32_t default_trading_unit) {
        RefuseNuls({{td_url, "td_url"},
                    {broker_id, "broker_id"},
                    {app_id, "app_id"},
                    {auth_code, "auth_code"},
                    {user_name, "user_name"},
                    {password, "password"}});
        return std::make_unique<Account>(td_url, broker_id, app_id, auth_code, user_name, password,
                                         default_trading_unit);
      },
      py::arg("td_url") = "", py::arg("broker_id") = "", py::arg("app_id") = "",
      py::arg("auth_code") = "", py::arg("user_name") = "", py::arg("password") = "",
      py::arg("default_trading_unit") = 0, doc.c_str());
}

// LumPaper and LumPaperStock: a default trading unit and a hidden front URL.
template <class Account>
void DefinePaperInit(py::class_<Account, LumUser> cls, const std::string& doc) {
  DefInit(
      cls,
      [](std::int32_t default_trading_unit, const std::string& td_url) {
        RefuseNul(td_url, "_td_url");
        return std::make_unique<Account>(default_trading_unit, td_url);
      },
      py::arg("default_trading_unit") = 0, py::arg("_td_url") = "", doc.c_str());
}

}  // namespace

void RegisterAccountClasses(py::module_& m) {
  py::class_<LumAuth> lum_auth(m, "LumAuth");
  DefInit(
      lum_auth,
      [](const std::string& user_name, const std::string& password) {
        // A key ends at a NUL: "pw\0" would log in as "pw".
        RefuseNuls({{user_name, "user_name"}, {password, "password"}});
        return std::make_unique<LumAuth>(user_name, password, "");
      },
      py::arg("user_name"), py::arg("password"), docs::kLumAuth);

  // Each kind names LumUser as its base, so LumUser comes first.
  py::class_<LumUser>(m, "LumUser");

  py::class_<LumAccount, LumUser> lum_account(m, "LumAccount");
  DefInit(
      lum_account,
      [](const std::string& broker_id, const std::string& account_id, const std::string& password,
         std::int32_t default_trading_unit, const std::string& td_url) {
        RefuseNuls({{broker_id, "broker_id"},
                    {account_id, "account_id"},
                    {password, "password"},
                    {td_url, "_td_url"}});
        return std::make_unique<LumAccount>(broker_id, account_id, password, default_trading_unit,
                                            td_url);
      },
      py::arg("broker_id"), py::arg("account_id"), py::arg("password"),
      py::arg("default_trading_unit") = 0, py::arg("_td_url") = "", docs::kLumAccount.c_str());

  DefinePaperInit(py::class_<LumPaper, LumUser>(m, "LumPaper"), docs::kLumPaper);
  DefinePaperInit(py::class_<LumPaperStock, LumUser>(m, "LumPaperStock"), docs::kLumPaperStock);

  // The rates are set and read in the steps of the API object that logged
  // the account in: in that object's turn.
  TurnClass<LumSim, LumUser> sim(m, "LumSim");
  sim.DefInit<Turn::kNone>(
      [](double init_balance, const std::string& account_id) {
        RefuseNul(account_id, "account_id");
        return std::make_unique<LumSim>(init_balance, account_id);
      },
      py::arg("init_balance") = LumSim::kDefaultBalance, py::arg("account_id") = "", docs::kLumSim);
  const auto symbol = py::arg("symbol");
  sim.Def("set_margin", &LumSim::SetMargin, symbol, py::arg("margin"), docs::kSetMargin.c_str())
      .Def("get_margin", &LumSim::GetMargin, symbol, docs::kGetMargin.c_str())
      .Def("set_commission", &LumSim::SetCommission, symbol, py::arg("commission"),
           docs::kSetCommission.c_str())
      .Def("get_commission", &LumSim::GetCommission, symbol, docs::kGetCommission.c_str());

  DefineCounterInit(py::class_<LumCtp, LumUser>(m, "LumCtp"), docs::kLumCtp);
  DefineCounterInit(py::class_<LumRohon, LumUser>(m, "LumRohon"), docs::kLumRohon);
}

}  // namespace lumora2
