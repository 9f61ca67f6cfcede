/*
 * Maps each snapshot type onto JSON members. Every DefineStruct overload adds its fields to the
 * serializer's current object, and the Nested, Array and MapObject calls pass child records on, so
 * one call on the package walks the whole snapshot. Scalars go through Add, which copies the key
 * into the document; numbers that are not finite are dropped. Enum codes become texts through
 * tables built once on first use. Library records reuse their field tables, filtered to the fields
 * marked for the page.
 */
#include "webgui/web_data_serializer.h"

#include <cmath>

#include "objects/enum_texts.h"
#include "objects/future/account_getters.h"
#include "objects/future/order_getters.h"
#include "objects/future/position_getters.h"
#include "objects/future/trade_getters.h"

namespace lumora2 {
namespace {

const struct_codec::EnumNameMap& DirectionTable() {
  static const struct_codec::EnumNameMap table = [] {
    // Built once from the shared direction texts, with "UNKNOWN" for the unset code, which the
    // page expects.
    auto names = NamesOf(enum_texts::kDirection);
    names.emplace(corvlib::future::kDirectionUnset, "UNKNOWN");
    return names;
  }();
  return table;
}

const struct_codec::EnumNameMap& OffsetTable() {
  static const struct_codec::EnumNameMap table = [] {
    auto names = NamesOf(enum_texts::kOffset);
    names.emplace(corvlib::future::kOffsetUnset, "UNKNOWN");
    return names;
  }();
  return table;
}

const struct_codec::EnumNameMap& StatusTable() {
  // No "UNKNOWN" entry here: an unlisted status falls to kUnknownEnumText in Enum.
  static const struct_codec::EnumNameMap table = NamesOf(enum_texts::kOrderStatus);
  return table;
}

}  // namespace

template <class Table, class Record>
void WebDataSerializer::PageFields(const Table& table, const Record& record) {
  // Only members marked for the page are written, each under its own name, through the Put that
  // matches the field's type.
  ForEachShownField(table, Shown::kPage,
                    [&](const auto& member) { Put(member.name, member.field.Read(record)); });
}

void WebDataSerializer::Add(const char* key, rapidjson::Value& value) {
  // The key is copied with the allocator, so a temporary key is fine. AddMember moves the value
  // into the object, leaving the caller's value null.
  Current()->AddMember(rapidjson::Value(key, Allocator()), value, Allocator());
}

void WebDataSerializer::Text(const char* key, const std::string& value) {
  // The explicit length keeps embedded NULs, and the copy lets the source string die before the
  // document.
  rapidjson::Value v(value.data(), static_cast<rapidjson::SizeType>(value.size()), Allocator());
  Add(key, v);
}

void WebDataSerializer::Bool(const char* key, bool value) {
  rapidjson::Value v(value);
  Add(key, v);
}

void WebDataSerializer::Int(const char* key, std::int32_t value) {
  rapidjson::Value v(value);
  Add(key, v);
}

void WebDataSerializer::Int64(const char* key, std::int64_t value) {
  rapidjson::Value v(static_cast<int64_t>(value));
  Add(key, v);
}

void WebDataSerializer::Number(const char* key, double value) {
  // NaN or infinity would make invalid JSON, so such a statistic is simply absent. A NaN
  // sharpe_ratio leaves no "sharpe_ratio" key.
  if (!std::isfinite(value)) return;
  rapidjson::Value v(value);
  Add(key, v);
}

void WebDataSerializer::Enum(const char* key, std::int32_t value,
                             const struct_codec::EnumNameMap& table) {
  const auto found = table.find(value);
  const char* text = found != table.end() ? found->second : struct_codec::kUnknownEnumText;
  // StringRef keeps only the pointer, so the texts must outlive the document.
  rapidjson::Value v(rapidjson::StringRef(text));
  Add(key, v);
}

void WebDataSerializer::DefineStruct(const RtnDataPackage& r) {
  Text("aid", r.aid);
  Array("data", r.data);
}

void WebDataSerializer::DefineStruct(const WebData& r) {
  // Keys appear in the JSON in the order of these calls.
  Bool("changed", r.changed);
  Nested("action", r.action);
  MapObject("trade", r.trade);
  Array("subscribed", r.subscribed);
  Nested("_lumora_backtest", r.backtest);
  MapObject("snapshots", r.snapshots);
}

void WebDataSerializer::DefineStruct(const Action& r) {
  Text("mode", r.mode);
  Bool("md_url_status", r.md_url_status);
  Bool("td_url_status", r.td_url_status);
  Text("user_name", r.user_name);
  Text("account_id", r.account_id);
  Text("account_key", r.account_key);
  Text("broker_id", r.broker_id);
  Text("file_path", r.file_path);
  Text("file_name", r.file_name);
}

void WebDataSerializer::DefineStruct(const WebBacktest& r) {
  Int64("start_dt", r.start_dt);
  Int64("end_dt", r.end_dt);
  Int64("current_dt", r.current_dt);
}

// The page reads the repeated keys in order, so this is one object, not a list.
void WebDataSerializer::DefineStruct(const Subscribed& r) {
  // Symbols {"A","B"} and one serial ("A", 60000000000) give
  // {"symbol":"A","symbol":"B","symbol":"A","dur_nano":60000000000}. Duplicate keys in one object
  // are kept as written.
  for (const std::string& symbol : r.symbols) Text("symbol", symbol);
  for (const auto* serials : {&r.serials, &r.web_serials}) {
    for (const Subscribed::Serial& serial : *serials) {
      Text("symbol", serial.symbol);
      Int64("dur_nano", serial.dur_nano);
    }
  }
}

void WebDataSerializer::DefineStruct(const WebTrade& r) {
  MapObject("accounts", r.accounts);
  // Empty record maps are left out entirely, while accounts is always written.
  if (!r.positions.empty()) MapObject("positions", r.positions);
  if (!r.orders.empty()) MapObject("orders", r.orders);
  if (!r.trades.empty()) MapObject("trades", r.trades);
}

void WebDataSerializer::DefineStruct(const WebAccount& r) {
  // An account with no record adds nothing, statistics included.
  if (!r.account) return;
  PageFields(account_fields::kFields, *r.account);
  // The statistics appear only once the report is marked ready.
  if (r.report && r.report->ready) Nested("_lumora_stat", *r.report);
}

void WebDataSerializer::DefineStruct(const ProfitReport& r) {
  Number("annual_yield", r.annual_yield);
  Number("balance", r.balance);
  Number("init_balance", r.init_balance);
  Number("loss_value", r.loss_value);
  Number("loss_volumes", r.loss_volumes);
  Number("max_drawdown", r.max_drawdown);
  Number("profit_loss_ratio", r.profit_loss_ratio);
  Number("profit_value", r.profit_value);
  Number("profit_volumes", r.profit_volumes);
  Number("ror", r.ror);
  Number("sharpe_ratio", r.sharpe_ratio);
  Number("winning_rate", r.winning_rate);
  Text("lumora2_punchline", r.lumora2_punchline);
}

void WebDataSerializer::DefineStruct(const corvlib::future::Position& r) {
  PageFields(position_fields::kFields, r);
}

void WebDataSerializer::DefineStruct(const corvlib::future::Order& r) {
  PageFields(order_fields::kFields, r);
  // The page's own code texts: an unset code reads "UNKNOWN".
  Enum("direction", r.direction, DirectionTable());
  Enum("offset", r.offset, OffsetTable());
  Enum("status", r.status, StatusTable());
}

void WebDataSerializer::DefineStruct(const corvlib::future::Trade& r) {
  PageFields(trade_fields::kFields, r);
  // Then the commission, which the Trade class does not show, the time and
  // the codes.
  Number("commission", r.commission);
  // Added by hand after the trade's shown fields, with the direction and offset as texts.
  Int64("trade_date_time", r.trade_date_time);
  Enum("direction", r.direction, DirectionTable());
  Enum("offset", r.offset, OffsetTable());
}

}  // namespace lumora2
