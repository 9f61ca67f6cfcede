/*
 * Builds every record key by joining parts with '|' through detail::Join. The part functions such
 * as FutureOrderKey let a caller look a record up from ids alone. Each RecordKey overload passes
 * its record's fields to the same part function, so both paths give equal texts. Position keys
 * take JoinSymbol's text as one part, and account keys end in a fixed currency part.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "corvlib/future_records.h"
#include "corvlib/md_records.h"
#include "corvlib/security_records.h"

// `RecordKey(record)` is the key the node database files a record under and
// the default key of a view. `JoinSymbol(record)` is "exchange_id.instrument_id".
namespace corvlib {

// Works for any record with exchange_id and instrument_id texts and reserves the exact length
// first; "EX" and "ab1" give "EX.ab1", and an empty exchange id still leaves a leading dot.
template <class R>
std::string JoinSymbol(const R& r) {
  std::string s;
  s.reserve(r.exchange_id.size() + 1 + r.instrument_id.size());
  s.append(r.exchange_id).append(1, '.').append(r.instrument_id);
  return s;
}

namespace detail {
// The reserve covers the part lengths plus parts.size(), one more than the separators written. '|'
// goes only between parts, and an empty part keeps its slot, so ("u", "", "x") gives "u||x".
inline std::string Join(std::initializer_list<std::string_view> parts) {
  std::string s;
  size_t n = parts.size();
  for (auto p : parts) n += p.size();
  s.reserve(n);
  bool first = true;
  for (auto p : parts) {
    if (!first) s.push_back('|');
    s.append(p);
    first = false;
  }
  return s;
}
}  // namespace detail

// Keys from their parts, for lookups with no record at hand; RecordKey of a
// record is the same key made from its fields.
inline std::string FutureOrderKey(std::string_view user_id, std::string_view order_id) {
  return detail::Join({user_id, order_id});
}
inline std::string FutureTradeKey(std::string_view user_id, std::string_view trade_id) {
  return detail::Join({user_id, trade_id});
}
inline std::string FuturePositionKey(std::string_view user_id, int32_t unit_id,
                                     std::string_view symbol) {
  // The unit id is written in decimal, so user "u", unit 3 and symbol "EX.ab1" give "u|3|EX.ab1".
  return detail::Join({user_id, std::to_string(unit_id), symbol});
}
inline std::string FutureAccountKey(std::string_view user_id, int32_t unit_id) {
  // The third part is always the text CNY and is never read from a record, e.g. "u|3|CNY".
  return detail::Join({user_id, std::to_string(unit_id), "CNY"});
}
inline std::string NoticeKey(std::string_view user_id, std::string_view notice_id) {
  return detail::Join({user_id, notice_id});
}
// This key nests an account key rather than a user id, so the account key's own text forms its
// first part.
inline std::string InstrumentRateKey(std::string_view account_key, std::string_view instrument_id) {
  return detail::Join({account_key, instrument_id});
}
inline std::string StockOrderKey(std::string_view account_key, std::string_view order_id) {
  return detail::Join({account_key, order_id});
}
inline std::string StockTradeKey(std::string_view account_key, std::string_view trade_id) {
  return detail::Join({account_key, trade_id});
}
inline std::string StockPositionKey(std::string_view account_key, std::string_view symbol) {
  return detail::Join({account_key, symbol});
}
inline std::string StockAccountKey(std::string_view account_key) {
  return detail::Join({account_key, "CNY"});
}

// An instrument is filed under its symbol alone. The session always gets the same fixed key, so
// the database holds at most one session record.
inline std::string RecordKey(const md::Instrument& r) { return r.symbol; }
inline std::string RecordKey(const md::Session&) { return md::kSessionKey; }

inline std::string RecordKey(const future::Order& r) {
  return FutureOrderKey(r.user_id, r.order_id);
}
inline std::string RecordKey(const future::Trade& r) {
  // A trade is keyed on exchange_trade_id, not on trade_id.
  return FutureTradeKey(r.user_id, r.exchange_trade_id);
}
inline std::string RecordKey(const future::Position& r) {
  return FuturePositionKey(r.user_id, r.unit_id, JoinSymbol(r));
}
inline std::string RecordKey(const future::Account& r) {
  return FutureAccountKey(r.user_id, r.unit_id);
}
inline std::string RecordKey(const future::Notice& r) { return NoticeKey(r.user_id, r.notice_id); }
// A login is keyed by its account key alone, one per account.
inline std::string RecordKey(const future::Login& r) { return r.account_key; }
inline std::string RecordKey(const future::InstrumentRate& r) {
  return InstrumentRateKey(r.account_key, r.instrument_id);
}

inline std::string RecordKey(const security::Order& r) {
  return StockOrderKey(r.account_key, r.order_id);
}
inline std::string RecordKey(const security::Trade& r) {
  return StockTradeKey(r.account_key, r.exchange_trade_id);
}
inline std::string RecordKey(const security::Position& r) {
  return StockPositionKey(r.account_key, JoinSymbol(r));
}
inline std::string RecordKey(const security::Account& r) { return StockAccountKey(r.account_key); }
// As for futures, a securities login is filed under the bare account key, without a currency part.
inline std::string RecordKey(const security::Login& r) { return r.account_key; }

}  // namespace corvlib
