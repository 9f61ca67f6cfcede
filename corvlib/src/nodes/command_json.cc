/*
 * Turns command records into JSON and back through one field list per command type: each
 * DefineStruct overload names a command's fields and the serializer reads or writes them. The
 * masking members here act on writing only, so a command read from JSON keeps the values it was
 * given while any JSON written hides its secrets and the user information of its addresses.
 * CommandToJson writes one command, skipping the fields of its base.
 */
#include "base/masked_url.h"
#include "nodes/command_serializer.h"

namespace corvlib {

void CommandSerializer::MemberSecret(std::string& field, const char* name) {
  if (!IsWriting()) {
    MemberString(field, name);
    return;
  }
  // An empty field stays empty, so the text still shows that none was given; any other value,
  // whatever its length, becomes the same mask.
  std::string masked = field.empty() ? std::string() : std::string(kMaskedSecret);
  MemberString(masked, name);
}

void CommandSerializer::MemberUrl(std::string& field, const char* name) {
  if (!IsWriting()) {
    MemberString(field, name);
    return;
  }
  // The mask goes into a copy, so the command keeps its real address.
  std::string masked = lumora2::MaskedUrl(field);
  MemberString(masked, name);
}

void CommandSerializer::MemberUrlList(std::vector<std::string>& field, const char* name) {
  if (!IsWriting()) {
    MemberStringList(field, name);
    return;
  }
  std::vector<std::string> masked;
  // Each address is masked on its own, keeping the list's length and order.
  for (const std::string& url : field) masked.push_back(lumora2::MaskedUrl(url));
  MemberStringList(masked, name);
}

// The base's field list runs first and is then wiped, so only the command's
// own members reach the text.
template <typename Command>
std::string CommandToJson(const Command& command) {
  // Writing never changes the record.
  auto& record = const_cast<Command&>(command);
  CommandSerializer serializer;
  serializer.BeginWrite();
  // Command::CommandBase must name a type with a DefineStruct overload, such as FutureCommand or
  // SecurityCommand, or the instantiation does not compile.
  struct_codec::DefineStruct(serializer, static_cast<typename Command::CommandBase&>(record));
  serializer.BeginWrite();
  struct_codec::DefineStruct(serializer, record);
  serializer.SetCurrent(nullptr);
  std::string text;
  // Only what the second pass wrote reaches the text.
  serializer.ToJson(text);
  return text;
}

// The template body is in this file, so callers elsewhere can use CommandToJson only with the
// command types instantiated here; a new command type needs a line here and a DefineStruct
// overload below.
template std::string CommandToJson(const future::ReqLogin&);
template std::string CommandToJson(const future::InsertOrder&);
template std::string CommandToJson(const future::CancelOrder&);
template std::string CommandToJson(const future::ConfirmSettlementInfo&);
template std::string CommandToJson(const future::TransferMoney&);
template std::string CommandToJson(const future::SetMarginRate&);
template std::string CommandToJson(const future::SetCommissionRate&);
template std::string CommandToJson(const security::ReqLogin&);
template std::string CommandToJson(const security::InsertOrder&);
template std::string CommandToJson(const security::CancelOrder&);
template std::string CommandToJson(const md::SubscribeObjectInfo&);
template std::string CommandToJson(const md::SubscribeOptionsByUnderlyingSymbol&);
template std::string CommandToJson(const md::SubscribeQuote&);
template std::string CommandToJson(const md::SubscribeChartLatest&);

}  // namespace corvlib

namespace struct_codec {

using corvlib::CommandSerializer;

// Fields shared by every command; FutureCommand and SecurityCommand run this before their
// user_key.
void DefineStruct(CommandSerializer& s, corvlib::UserCommand& c) {
  s.MemberInt(c.type_id, "type_id");
  s.MemberInt(c.time_limit_ms, "time_limit_ms");
  s.MemberInt(c.status, "status");
  s.MemberInt(c.result_code, "result_code");
  s.MemberString(c.result_message, "result_message");
}

void DefineStruct(CommandSerializer& s, corvlib::future::FutureCommand& c) {
  DefineStruct(s, static_cast<corvlib::UserCommand&>(c));
  s.MemberString(c.user_key, "user_key");
}

void DefineStruct(CommandSerializer& s, corvlib::security::SecurityCommand& c) {
  DefineStruct(s, static_cast<corvlib::UserCommand&>(c));
  s.MemberString(c.user_key, "user_key");
}

// password and auth_code are written as the mask and both addresses through MaskedUrl, while
// reading takes every one of them as plain text.
void DefineStruct(CommandSerializer& s, corvlib::future::ReqLogin& c) {
  s.MemberInt(c.backend_kind, "backend_kind");
  s.MemberString(c.user_name, "user_name");
  s.MemberSecret(c.password, "password");
  s.MemberString(c.counter_broker_id, "counter_broker_id");
  s.MemberUrlList(c.front_list, "front_list");
  s.MemberString(c.client_product_info, "client_product_info");
  s.MemberString(c.app_id, "app_id");
  s.MemberSecret(c.auth_code, "auth_code");
  s.MemberString(c.client_product_text, "client_product_text");
  s.MemberUrl(c.front_url, "front_url");
  s.MemberString(c.broker_id, "broker_id");
}

void DefineStruct(CommandSerializer& s, corvlib::future::InsertOrder& c) {
  s.MemberString(c.exchange_id, "exchange_id");
  s.MemberString(c.instrument_id, "instrument_id");
  s.MemberInt(c.direction, "direction");
  s.MemberInt(c.offset, "offset");
  s.MemberInt(c.volume, "volume");
  s.MemberInt(c.price_type, "price_type");
  s.MemberDouble(c.limit_price, "limit_price");
  s.MemberInt(c.volume_condition, "volume_condition");
  s.MemberInt(c.time_condition, "time_condition");
  s.MemberInt(c.trading_unit, "trading_unit");
  s.MemberString(c.order_id, "order_id");
}

void DefineStruct(CommandSerializer& s, corvlib::future::CancelOrder& c) {
  s.MemberString(c.order_id, "order_id");
}

// No fields of its own, so CommandToJson writes an object without members for it.
void DefineStruct(CommandSerializer&, corvlib::future::ConfirmSettlementInfo&) {}

// add_funds tells whether amount goes in or out.
void DefineStruct(CommandSerializer& s, corvlib::future::TransferMoney& c) {
  s.MemberDouble(c.amount, "amount");
  s.MemberBool(c.add_funds, "add_funds");
}

void DefineStruct(CommandSerializer& s, corvlib::future::SetMarginRate& c) {
  s.MemberString(c.instrument_id, "instrument_id");
  s.MemberDouble(c.value, "value");
  s.MemberDouble(c.second_value, "second_value");
}

void DefineStruct(CommandSerializer& s, corvlib::future::SetCommissionRate& c) {
  s.MemberString(c.instrument_id, "instrument_id");
  s.MemberDouble(c.value, "value");
  s.MemberDouble(c.second_value, "second_value");
}

// Like the futures login but with a single address and no app or broker counter details.
void DefineStruct(CommandSerializer& s, corvlib::security::ReqLogin& c) {
  s.MemberInt(c.backend_kind, "backend_kind");
  s.MemberString(c.user_name, "user_name");
  s.MemberSecret(c.password, "password");
  s.MemberUrl(c.front_url, "front_url");
  s.MemberString(c.broker_id, "broker_id");
}

void DefineStruct(CommandSerializer& s, corvlib::security::InsertOrder& c) {
  s.MemberString(c.order_id, "order_id");
  s.MemberString(c.exchange_id, "exchange_id");
  s.MemberString(c.instrument_id, "instrument_id");
  s.MemberInt(c.direction, "direction");
  s.MemberInt(c.price_type, "price_type");
  s.MemberInt(c.volume, "volume");
  s.MemberDouble(c.limit_price, "limit_price");
}

void DefineStruct(CommandSerializer& s, corvlib::security::CancelOrder& c) {
  s.MemberString(c.order_id, "order_id");
}

// time is read and written as 64-bit, while the selectors and product classes are plain integers.
void DefineStruct(CommandSerializer& s, corvlib::md::SubscribeObjectInfo& c) {
  s.MemberString(c.request_id, "request_id");
  s.MemberIntList(c.product_classes, "product_classes");
  s.MemberStringList(c.symbols, "symbols");
  s.MemberStringList(c.exchange_ids, "exchange_ids");
  s.MemberStringList(c.product_ids, "product_ids");
  s.MemberInt(c.expiry_selector, "expiry_selector");
  s.MemberInt(c.night_trading_selector, "night_trading_selector");
  s.MemberInt64(c.time, "time");
}

void DefineStruct(CommandSerializer& s, corvlib::md::SubscribeOptionsByUnderlyingSymbol& c) {
  s.MemberString(c.request_id, "request_id");
  s.MemberStringList(c.underlying_symbols, "underlying_symbols");
  s.MemberInt64(c.time, "time");
}

void DefineStruct(CommandSerializer& s, corvlib::md::SubscribeQuote& c) {
  s.MemberString(c.request_id, "request_id");
  s.MemberStringList(c.symbols, "symbols");
}

// duration_ns is 64-bit, so nanosecond durations of several days fit.
void DefineStruct(CommandSerializer& s, corvlib::md::SubscribeChartLatest& c) {
  s.MemberStringList(c.symbols, "symbols");
  s.MemberString(c.chart_id, "chart_id");
  s.MemberInt64(c.duration_ns, "duration_ns");
  s.MemberInt(c.data_length, "data_length");
}

}  // namespace struct_codec
