#include "objects/security/field_serializer.h"

#include "objects/enum_texts.h"

namespace lumora2 {
namespace {

// The JSON tables: two values each; the property texts map every value.
struct_codec::EnumNameMap DirectionTable() { return NamesOf(enum_texts::kStockDirection); }
struct_codec::EnumNameMap PriceTypeTable() { return NamesOf(enum_texts::kStockPriceType); }
struct_codec::EnumNameMap StatusTable() { return NamesOf(enum_texts::kStockOrderStatus); }

}  // namespace

void FieldSerializer::DefineSecurityOrder(corvlib::security::Order& r) {
  MemberString(r.user_id, "user_id");
  MemberString(r.exchange_id, "exchange_id");
  MemberString(r.instrument_id, "instrument_id");
  MemberString(r.order_id, "order_id");
  MemberInt(r.volume_orign, "volume_orign");
  MemberInt(r.volume_left, "volume_left");
  MemberDouble(r.limit_price, "limit_price");
  MemberInt64(r.insert_date_time, "insert_date_time");
  MemberString(r.status_msg, "status_msg");
  MemberDirection(r.direction, DirectionTable());
  MemberPriceType(r.price_type, PriceTypeTable());
  MemberStatus(r.status, StatusTable());
}

// "trade_id" is the record's own trade number; there is no balance.
void FieldSerializer::DefineSecurityTrade(corvlib::security::Trade& r) {
  MemberString(r.user_id, "user_id");
  MemberString(r.exchange_id, "exchange_id");
  MemberString(r.instrument_id, "instrument_id");
  MemberString(r.trade_id, "trade_id");
  MemberString(r.order_id, "order_id");
  MemberString(r.exchange_trade_id, "exchange_trade_id");
  MemberDouble(r.price, "price");
  MemberInt(r.volume, "volume");
  MemberDouble(r.fee, "fee");
  MemberDirection(r.direction, DirectionTable());
  MemberInt64(r.trade_date_time, "trade_date_time");
}

// No symbol and none of the start-of-period (_his) members.
void FieldSerializer::DefineSecurityPosition(corvlib::security::Position& r) {
  MemberString(r.user_id, "user_id");
  MemberString(r.exchange_id, "exchange_id");
  MemberString(r.instrument_id, "instrument_id");
  MemberString(r.create_date, "create_date");
  MemberInt(r.volume, "volume");
  MemberDouble(r.last_price, "last_price");
  MemberInt(r.buy_volume_today, "buy_volume_today");
  MemberDouble(r.buy_balance_today, "buy_balance_today");
  MemberDouble(r.buy_fee_today, "buy_fee_today");
  MemberInt(r.sell_volume_today, "sell_volume_today");
  MemberDouble(r.sell_balance_today, "sell_balance_today");
  MemberDouble(r.sell_fee_today, "sell_fee_today");
  MemberInt(r.shared_volume_today, "shared_volume_today");
  MemberDouble(r.devidend_balance_today, "devidend_balance_today");
  MemberDouble(r.cost, "cost");
  MemberDouble(r.market_value, "market_value");
  MemberDouble(r.float_profit_today, "float_profit_today");
  MemberDouble(r.real_profit_today, "real_profit_today");
  MemberDouble(r.profit_today, "profit_today");
  MemberDouble(r.profit_rate_today, "profit_rate_today");
  MemberDouble(r.hold_profit, "hold_profit");
  MemberDouble(r.real_profit_total, "real_profit_total");
  MemberDouble(r.profit_total, "profit_total");
  MemberDouble(r.profit_rate_total, "profit_rate_total");
}

// "currency" is always "CNY", whatever the record holds.
void FieldSerializer::DefineSecurityAccount(corvlib::security::Account& r) {
  MemberString(r.user_id, "user_id");
  Member("currency", [this](rapidjson::Value& v) { return ProcessConstCny(v); });
  MemberDouble(r.available, "available");
  MemberDouble(r.available_his, "available_his");
  MemberDouble(r.buy_frozen_balance, "buy_frozen_balance");
  MemberDouble(r.buy_frozen_fee, "buy_frozen_fee");
  MemberDouble(r.buy_balance_today, "buy_balance_today");
  MemberDouble(r.buy_fee_today, "buy_fee_today");
  MemberDouble(r.sell_balance_today, "sell_balance_today");
  MemberDouble(r.sell_fee_today, "sell_fee_today");
  MemberDouble(r.deposit, "deposit");
  MemberDouble(r.withdraw, "withdraw");
  MemberDouble(r.drawable, "drawable");
  MemberDouble(r.market_value, "market_value");
  MemberDouble(r.asset, "asset");
  MemberDouble(r.asset_his, "asset_his");
  MemberDouble(r.dividend_balance_today, "dividend_balance_today");
  MemberDouble(r.cost, "cost");
  MemberDouble(r.hold_profit, "hold_profit");
  MemberDouble(r.float_profit_today, "float_profit_today");
  MemberDouble(r.real_profit_today, "real_profit_today");
  MemberDouble(r.profit_today, "profit_today");
  MemberDouble(r.profit_rate_today, "profit_rate_today");
}

}  // namespace lumora2
