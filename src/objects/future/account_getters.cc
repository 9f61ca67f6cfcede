#include "objects/future/account_getters.h"

#include "objects/data_defaults.h"
#include "objects/dict_text_writer.h"
#include "objects/snapshot.h"

namespace lumora2 {

using corvlib::future::Account;

std::string FormatAccount(const AccountNode& node) {
  // One snapshot for the whole text, so its figures agree with each other.
  const auto latest = LatestOf(node);
  const Account blank;
  const Account& r = latest ? *latest : blank;
  const auto number = [&](double value) { return latest ? value : kMissingNumber; };
  DictTextWriter w;
  w.Begin();
  w.AddText("currency", latest ? r.currency : "CNY");
  w.AddNumber("pre_balance", number(r.pre_balance));
  w.AddNumber("balance", number(r.balance));
  w.AddNumber("available", number(r.available));
  w.AddNumber("float_profit", number(r.float_profit));
  w.AddNumber("position_profit", number(r.position_profit));
  w.AddNumber("close_profit", number(r.close_profit));
  w.AddNumber("frozen_margin", number(r.frozen_margin));
  w.AddNumber("margin", number(r.margin));
  w.AddNumber("frozen_commission", number(r.frozen_commission));
  w.AddNumber("commission", number(r.commission));
  w.AddNumber("frozen_premium", number(r.frozen_premium));
  w.AddNumber("premium", number(r.premium));
  w.AddNumber("deposit", number(r.deposit));
  w.AddNumber("withdraw", number(r.withdraw));
  w.AddNumber("risk_ratio", number(r.risk_ratio));
  w.AddNumber("market_value", number(r.market_value));
  w.AddText("investor_id", latest ? r.user_id : "");
  return w.Finish();
}

}  // namespace lumora2
