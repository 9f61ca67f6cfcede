#include "module/register_accounts.h"

#include <memory>
#include <string>

#include "accounts/account_kinds.h"
#include "accounts/lum_auth.h"
#include "module/account_docs.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

namespace docs = account_docs;

struct LumAuthBinding {
  static py::class_<LumAuth> DefineClass(py::module_& m) { return {m, "LumAuth"}; }
};
struct LumUserBinding {
  static py::class_<LumUser> DefineClass(py::module_& m) { return {m, "LumUser"}; }
};
struct LumAccountBinding {
  static py::class_<LumAccount, LumUser> DefineClass(py::module_& m) { return {m, "LumAccount"}; }
};
struct LumPaperBinding {
  static py::class_<LumPaper, LumUser> DefineClass(py::module_& m) { return {m, "LumPaper"}; }
};
struct LumPaperStockBinding {
  static py::class_<LumPaperStock, LumUser> DefineClass(py::module_& m) {
    return {m, "LumPaperStock"};
  }
};
struct LumSimBinding {
  static py::class_<LumSim, LumUser> DefineClass(py::module_& m) { return {m, "LumSim"}; }
};
struct LumCtpBinding {
  static py::class_<LumCtp, LumUser> DefineClass(py::module_& m) { return {m, "LumCtp"}; }
};
struct LumRohonBinding {
  static py::class_<LumRohon, LumUser> DefineClass(py::module_& m) { return {m, "LumRohon"}; }
};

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
  LumAuthBinding::DefineClass(m).def(
      py::init([](const std::string& user_name, const std::string& password) {
        return std::make_unique<LumAuth>(user_name, password, "");
      }),
      py::arg("user_name"), py::arg("password"), docs::kLumAuth);

  LumUserBinding::DefineClass(m);

  LumAccountBinding::DefineClass(m).def(py::init<const std::string&, const std::string&,
                                                 const std::string&, int32_t, const std::string&>(),
                                        py::arg("broker_id"), py::arg("account_id"),
                                        py::arg("password"), py::arg("default_trading_unit") = 0,
                                        py::arg("_td_url") = "", docs::kLumAccount.c_str());

  LumPaperBinding::DefineClass(m).def(py::init<int32_t, const std::string&>(),
                                      py::arg("default_trading_unit") = 0, py::arg("_td_url") = "",
                                      docs::kLumPaper.c_str());

  LumPaperStockBinding::DefineClass(m).def(py::init<int32_t, const std::string&>(),
                                           py::arg("default_trading_unit") = 0,
                                           py::arg("_td_url") = "", docs::kLumPaperStock.c_str());

  LumSimBinding::DefineClass(m)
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

  DefineCounterInit(LumCtpBinding::DefineClass(m), docs::kLumCtp);
  DefineCounterInit(LumRohonBinding::DefineClass(m), docs::kLumRohon);
}

}  // namespace lumora2
