/*
 * Reads the JSON payloads of the account history into trade and account records. Each static
 * reader makes its own parser, begins reading the payload, walks down to the wanted object with
 * Child, and only then points the parser at that object and runs the field list. A step that is
 * missing at any level leaves the record as it was constructed. The Define methods give each field
 * and its JSON member name once, through the Member calls of the Serializer base. ReadTrade also
 * gathers the lots a close names, beside the fields the base reads.
 */
#include "backtest/profit_report_parser.h"

#include <limits>

namespace lumora2 {

namespace {

// The member `name` of an object, or null.
rapidjson::Value* Child(rapidjson::Value* value, const std::string& name) {
  // Null or a non-object gives null, so lookups chain: Child(Child(root, "snaps"), key) stops at
  // the first missing step without a check at each level.
  if (value == nullptr || !value->IsObject()) return nullptr;
  // The name is passed with its full length, so matching uses the string's size rather than a
  // terminating zero.
  const auto member = value->FindMember(
      rapidjson::StringRef(name.data(), static_cast<rapidjson::SizeType>(name.size())));
  return member != value->MemberEnd() ? &member->value : nullptr;
}

}  // namespace

void ProfitReportParser::DefineTrade(corvlib::future::Trade& trade) {
  MemberInt(trade.seqno, "seqno");
  MemberString(trade.user_id, "user_id");
  MemberString(trade.exchange_id, "exchange_id");
  MemberString(trade.instrument_id, "instrument_id");
  MemberString(trade.order_id, "order_id");
  MemberString(trade.exchange_trade_id, "exchange_trade_id");
  // The report file names the codes by their own names.
  namespace future = corvlib::future;
  MemberDirection(trade.direction, {{future::kBuy, "kBuy"}, {future::kSell, "kSell"}});
  // Close and close-today are separate codes here; the header's MatchTrades uses the difference on
  // SHFE and INE.
  MemberOffset(
      trade.offset,
      {{future::kOpen, "kOpen"}, {future::kClose, "kClose"}, {future::kCloseToday, "kCloseToday"}});
  MemberInt(trade.volume, "volume");
  MemberDouble(trade.price, "price");
  MemberInt64(trade.trade_date_time, "trade_date_time");
  MemberDouble(trade.commission, "commission");
}

void ProfitReportParser::DefineAccount(corvlib::future::Account& account) {
  MemberString(account.user_id, "user_id");
  MemberString(account.currency, "currency");
  MemberDouble(account.pre_balance, "pre_balance");
  MemberDouble(account.deposit, "deposit");
  MemberDouble(account.withdraw, "withdraw");
  MemberDouble(account.close_profit, "close_profit");
  MemberDouble(account.commission, "commission");
  MemberDouble(account.premium, "premium");
  MemberDouble(account.position_profit, "position_profit");
  MemberDouble(account.float_profit, "float_profit");
  MemberDouble(account.balance, "balance");
  MemberDouble(account.margin, "margin");
  MemberDouble(account.frozen_margin, "frozen_margin");
  MemberDouble(account.frozen_commission, "frozen_commission");
  MemberDouble(account.frozen_premium, "frozen_premium");
  MemberDouble(account.available, "available");
  MemberDouble(account.risk_ratio, "risk_ratio");
  MemberDouble(account.market_value, "market_value");
}

corvlib::future::Trade ProfitReportParser::ReadTrade(std::string_view payload,
                                                     std::vector<ClosedLot>* closed_lots) {
  // This default record is what the caller gets when the payload has no "trade" object.
  corvlib::future::Trade trade;
  ProfitReportParser parser;
  parser.BeginRead(payload);  // skips a byte-order mark
  // On a root that is not an object, or has no "trade" member, object stays null and no field is
  // read.
  rapidjson::Value* object = Child(parser.Current(), "trade");
  if (object != nullptr && object->IsObject()) {
    parser.SetCurrent(object);
    parser.DefineTrade(trade);
  }
  // With object null this is null too, so lots are read only from inside a found trade object.
  const rapidjson::Value* lots = Child(object, "closed_lots");
  if (closed_lots != nullptr && lots != nullptr && lots->IsArray()) {
    for (const rapidjson::Value& item : lots->GetArray()) {
      // Entries that are not objects are dropped, so the list may be shorter than the JSON array.
      if (!item.IsObject()) continue;
      ClosedLot lot;
      const auto volume = item.FindMember("volume");
      // Volume stays 0 when the member is missing or not an int.
      if (volume != item.MemberEnd() && volume->value.IsInt()) lot.volume = volume->value.GetInt();
      // An unknown price is written "-".
      const auto price = item.FindMember("open_price");
      // A "-" or a missing price gives NaN: {"volume":2,"open_price":"-"} yields lot {2, NaN},
      // which MatchTrades then counts as a loss.
      lot.open_price = price != item.MemberEnd() && price->value.IsNumber()
                           ? price->value.GetDouble()
                           : std::numeric_limits<double>::quiet_NaN();
      closed_lots->push_back(lot);
    }
  }
  return trade;
}

ProfitReportParser::Snapshot ProfitReportParser::ReadSnapshot(std::string_view payload,
                                                              const std::string& account_key) {
  Snapshot snapshot;
  // Every field of the account starts at zero, the currency text too.
  snapshot.account.currency.clear();
  ProfitReportParser parser;
  parser.BeginRead(payload);
  rapidjson::Value* root = parser.Current();
  const rapidjson::Value* time = Child(root, "datetime");
  // Datetime stays 0 when missing or not an int64.
  if (time != nullptr && time->IsInt64()) snapshot.datetime = time->GetInt64();
  // Only the snapshot under account_key is read; another key, or a missing "snaps", leaves the
  // account as constructed.
  rapidjson::Value* account = Child(Child(Child(root, "snaps"), account_key), "account");
  if (account != nullptr && account->IsObject()) {
    parser.SetCurrent(account);
    parser.DefineAccount(snapshot.account);
  }
  return snapshot;
}

}  // namespace lumora2
