// LumAuth, LumUser and the six account kinds.
#include <memory>
#include <string>

#include "accounts/account_kinds.h"
#include "accounts/lum_auth.h"
#include "module/account_docs.h"
#include "module/module.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

namespace docs = account_docs;

// LumCtp and LumRohon take the same seven arguments, every one defaulted.
template <class Account>
void DefineCounterInit(py::class_<Account, LumUser> cls, const std::string& doc) {
  cls.def(py::init<const std::string&, const std::string&, const std::string&, const std::string&,
                   const std::string&, const std::string&, int32_t>(),
          py::arg("td_url") = "", py::arg("broker_id") = "", py::arg("app_id") = "",
          py::arg("auth_code") = "", py::arg("user_name") = "", py::arg("password") = "",
          py::arg("default_trading_unit") = 0, doc.c_str());
}

}  // namespace

void RegisterAccountClasses(py::module_& m) {
  py::class_<LumAuth>(m, "LumAuth")
      .def(py::init([](const std::string& user_name, const std::string& password) {
             return std::make_unique<LumAuth>(user_name, password, "");
           }),
           py::arg("user_name"), py::arg("password"), docs::kLumAuth);

  // Each kind names LumUser as its base, so LumUser comes first.
  py::class_<LumUser>(m, "LumUser");

  py::class_<LumAccount, LumUser>(m, "LumAccount")
      .def(py::init<const std::string&, const std::string&, const std::string&, int32_t,
                    const std::string&>(),
           py::arg("broker_id"), py::arg("account_id"), py::arg("password"),
           py::arg("default_trading_unit") = 0, py::arg("_td_url") = "", docs::kLumAccount.c_str());

  py::class_<LumPaper, LumUser>(m, "LumPaper")
      .def(py::init<int32_t, const std::string&>(), py::arg("default_trading_unit") = 0,
           py::arg("_td_url") = "", docs::kLumPaper.c_str());

  py::class_<LumPaperStock, LumUser>(m, "LumPaperStock")
      .def(py::init<int32_t, const std::string&>(), py::arg("default_trading_unit") = 0,
           py::arg("_td_url") = "", docs::kLumPaperStock.c_str());

  py::class_<LumSim, LumUser>(m, "LumSim")
      .def(py::init<double, const std::string&>(),
           py::arg("init_balance") = LumSim::kDefaultBalance, py::arg("account_id") = "",
           docs::kLumSim)
      .def("set_margin", &LumSim::SetMargin, py::arg("symbol"), py::arg("margin"),
           docs::kSetMargin.c_str())
      .def("get_margin", &LumSim::GetMargin, py::arg("symbol"), docs::kGetMargin.c_str())
      .def("set_commission", &LumSim::SetCommission, py::arg("symbol"), py::arg("commission"),
           docs::kSetCommission.c_str())
      .def("get_commission", &LumSim::GetCommission, py::arg("symbol"),
           docs::kGetCommission.c_str());

  DefineCounterInit(py::class_<LumCtp, LumUser>(m, "LumCtp"), docs::kLumCtp);
  DefineCounterInit(py::class_<LumRohon, LumUser>(m, "LumRohon"), docs::kLumRohon);
}

}  // namespace lumora2
