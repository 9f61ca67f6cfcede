/*
 * Writes each stock record's JSON text. Each DefineStruct first writes the fields its table marks
 * for text, in table order, picking the Put overload by each value's type. Order and trade texts
 * then add the members their tables leave out. The enumeration members are written through name
 * tables built from the enumeration texts.
 */
#include "objects/security/field_serializer.h"

#include "objects/enum_texts.h"
#include "objects/security/account_getters.h"
#include "objects/security/order_getters.h"
#include "objects/security/position_getters.h"
#include "objects/security/trade_getters.h"

namespace lumora2 {
namespace {

// The JSON tables: two values each; the property texts map every value.
struct_codec::EnumNameMap DirectionTable() { return NamesOf(enum_texts::kStockDirection); }
struct_codec::EnumNameMap PriceTypeTable() { return NamesOf(enum_texts::kStockPriceType); }
struct_codec::EnumNameMap StatusTable() { return NamesOf(enum_texts::kStockOrderStatus); }

// Only fields marked for text are passed on, so entries marked only as properties are skipped
// here.
template <class Table, class Record>
void WriteFields(FieldSerializer& out, const Table& table, const Record& r) {
  ForEachTextField(table, r, [&out](const char* name, auto value) { out.Put(name, value); });
}

}  // namespace

void FieldSerializer::DefineStruct(corvlib::security::Order& r) {
  WriteFields(*this, securities_order_fields::kFields, r);
  // The enumeration members come after every table field, so they close the order text.
  MemberDirection(r.direction, DirectionTable());
  MemberPriceType(r.price_type, PriceTypeTable());
  MemberStatus(r.status, StatusTable());
}

void FieldSerializer::DefineStruct(corvlib::security::Trade& r) {
  WriteFields(*this, securities_trade_fields::kFields, r);
  MemberDirection(r.direction, DirectionTable());
  // The trade time is written last, as a 64-bit integer under its own key.
  MemberInt64(r.trade_date_time, "trade_date_time");
}

void FieldSerializer::DefineStruct(corvlib::security::Position& r) {
  WriteFields(*this, security_position_fields::kFields, r);
}

void FieldSerializer::DefineStruct(corvlib::security::Account& r) {
  WriteFields(*this, security_account_fields::kFields, r);
}

}  // namespace lumora2
