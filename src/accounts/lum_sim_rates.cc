// The rates of the local simulated account: margin and commission per lot,
// set through the trading library and read back from its records.
#include <cmath>
#include <stdexcept>
#include <vector>

#include "accounts/account_kinds.h"
#include "base/symbol_texts.h"
#include "corvlib/future_records.h"
#include "corvlib/md_commands.h"
#include "corvlib/md_records.h"
#include "corvlib/node_db.h"
#include "corvlib/record_enums.h"
#include "corvlib/record_keys.h"
#include "pyglue/wait.h"

namespace lumora2 {
namespace {

// "SHFE.cu2201" -> "cu2201": rates are kept per instrument id, whatever the
// exchange.
std::string InstrumentIdOf(const std::string& symbol) {
  const size_t dot = symbol.find('.');
  return dot == std::string::npos ? symbol : symbol.substr(dot + 1);
}

constexpr const char* kMargin = "保证金";
constexpr const char* kCommission = "手续费";

constexpr const char* kClosedForSetting =
    "该 LumSim 账户所属的 LumApi 已关闭, 无法设置模拟交易费率.";
constexpr const char* kClosedForReading =
    "该 LumSim 账户所属的 LumApi 已关闭, 无法查询模拟交易费率.";

// The symbol's instrument record. A backtest loads instruments only when
// asked, so a missing one is asked of the library as an instrument request
// does (no market data); a symbol the library does not know is refused.
std::shared_ptr<const corvlib::md::Instrument> InstrumentOf(
    const std::shared_ptr<corvlib::LumApi>& api, const std::string& symbol,
    const char* closed_message) {
  auto db = api->GetNodeDb();
  auto node = db->FindNode<corvlib::md::Instrument>(symbol);
  if (!node) {
    auto command = std::make_shared<corvlib::md::SubscribeObjectInfo>();
    command->symbols.push_back(symbol);
    command->expiry_selector = corvlib::md::kExpiryLiveAndExpired;
    SendCommandAndWait(api, command);
    if (command->result_code == corvlib::kCodeStopped) throw Error(closed_message);
    if (command->result_code == 0) node = db->FindNode<corvlib::md::Instrument>(symbol);
  }
  auto record = node ? node->latest.load() : nullptr;
  if (!record) throw ArgumentError(UnknownSymbolText(symbol));
  return record;
}

template <class Command>
double SendRate(const std::shared_ptr<corvlib::LumApi>& api, const std::string& key,
                const std::string& symbol, double value, const char* rate) {
  const auto instrument = InstrumentOf(api, symbol, kClosedForSetting);
  // Orders go to contracts: a rate filed for a stock, a continuous or an
  // index symbol would never be used.
  if (instrument->ins_class != corvlib::md::kInsFuture &&
      instrument->ins_class != corvlib::md::kInsOption) {
    throw ArgumentError(std::string("只能为期货或期权合约设置") + rate + ", " + ShownText(symbol) +
                        " 不是期货或期权合约.");
  }
  auto command = std::make_shared<Command>();
  command->user_key = key;
  command->instrument_id = InstrumentIdOf(symbol);
  command->value = value;
  SendCommandAndWait(api, command);
  if (command->result_code == corvlib::kCodeStopped) throw Error(kClosedForSetting);
  return value;
}

// Past this a lot's money is no longer exact to the cent, and a rate near the
// largest double makes the account's figures infinite once multiplied by lots.
constexpr double kLargestRate = 1e15;

// A negative rate would pay the account (a margin of -1e9 frees 1e9 of funds);
// NaN and infinity would poison every figure computed from it.
void CheckRate(const std::string& symbol, double value, const char* rate) {
  if (!std::isfinite(value) || value < 0) {
    throw std::invalid_argument(ShownText(symbol) + " 的" + rate + "必须为非负的有限数值, 而不是 " +
                                ShownNumber(value) + ".");
  }
  if (value > kLargestRate) {
    throw std::invalid_argument(ShownText(symbol) + " 的" + rate + "不能超过 " +
                                ShownNumber(kLargestRate) + ", 而不是 " + ShownNumber(value) + ".");
  }
}

// The rate in force: the first element of the account's list when set,
// else the instrument's own value.
double RateOf(const std::shared_ptr<corvlib::LumApi>& api, const std::string& key,
              const std::string& symbol,
              std::vector<double> corvlib::future::InstrumentRate::* list,
              double corvlib::md::Instrument::* own) {
  const auto instrument = InstrumentOf(api, symbol, kClosedForReading);
  auto db = api->GetNodeDb();
  if (auto rate = db->FindNode<corvlib::future::InstrumentRate>(
          corvlib::InstrumentRateKey(key, InstrumentIdOf(symbol)))) {
    if (auto value = rate->latest.load()) {
      const auto& rates = (*value).*list;
      if (!rates.empty() && !std::isnan(rates.front())) return rates.front();
    }
  }
  return (*instrument).*own;
}

}  // namespace

const std::shared_ptr<corvlib::LumApi>& LumSim::ConnectedApi() const {
  if (!api_) {
    throw Error("该 LumSim 账户尚未被 LumApi 登录, 请先用它创建 LumApi 再设置或查询模拟交易费率.");
  }
  return api_;
}

double LumSim::SetMargin(const std::string& symbol, double margin) {
  CheckRate(symbol, margin, kMargin);
  return SendRate<corvlib::future::SetMarginRate>(ConnectedApi(), account_key_, symbol, margin,
                                                  kMargin);
}

double LumSim::SetCommission(const std::string& symbol, double commission) {
  CheckRate(symbol, commission, kCommission);
  return SendRate<corvlib::future::SetCommissionRate>(ConnectedApi(), account_key_, symbol,
                                                      commission, kCommission);
}

double LumSim::GetMargin(const std::string& symbol) {
  return RateOf(ConnectedApi(), account_key_, symbol, &corvlib::future::InstrumentRate::margin,
                &corvlib::md::Instrument::margin);
}

double LumSim::GetCommission(const std::string& symbol) {
  return RateOf(ConnectedApi(), account_key_, symbol, &corvlib::future::InstrumentRate::commission,
                &corvlib::md::Instrument::commission);
}

}  // namespace lumora2
