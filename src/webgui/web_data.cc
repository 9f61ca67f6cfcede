/*
 * Starts a snapshot with one trade entry under the given account key. It holds one CNY account
 * whose report comes from MakeProfitReport.
 */
#include "webgui/web_data.h"

namespace lumora2 {

WebAccount::WebAccount() : report(MakeProfitReport()) {}

WebTrade::WebTrade() { accounts.emplace("CNY", std::make_shared<WebAccount>()); }

WebData::WebData(const std::string& account_key)
    : action(std::make_shared<Action>()), backtest(std::make_shared<WebBacktest>()) {
  trade.emplace(account_key, std::make_shared<WebTrade>());
}

}  // namespace lumora2
