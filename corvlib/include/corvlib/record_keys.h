#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "corvlib/future_records.h"
#include "corvlib/md_records.h"
#include "corvlib/security_records.h"

// `RecordKey(record)` is the key the node database files a record under and
// the default key of a view. `JoinSymbol(record)` is "exchange_id.instrument_id".
namespace corvlib {

template <class R>
std::string JoinSymbol(const R& r) {
  std::string s;
  s.reserve(r.exchange_id.size() + 1 + r.instrument_id.size());
  s.append(r.exchange_id).append(1, '.').append(r.instrument_id);
  return s;
}

namespace detail {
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

inline std::string RecordKey(const md::Instrument& r) { return r.symbol; }
inline std::string RecordKey(const md::Session&) { return md::kSessionKey; }

inline std::string RecordKey(const future::Order& r) {
  return detail::Join({r.user_id, r.order_id});
}
inline std::string RecordKey(const future::Trade& r) {
  return detail::Join({r.user_id, r.exchange_trade_id});
}
inline std::string RecordKey(const future::Position& r) {
  return detail::Join({r.user_id, std::to_string(r.unit_id), JoinSymbol(r)});
}
inline std::string RecordKey(const future::Account& r) {
  return detail::Join({r.user_id, std::to_string(r.unit_id), "CNY"});
}
inline std::string RecordKey(const future::Notice& r) {
  return detail::Join({r.user_id, r.notice_id});
}
inline std::string RecordKey(const future::Login& r) { return r.account_key; }
inline std::string RecordKey(const future::InstrumentRate& r) {
  return detail::Join({r.account_key, r.instrument_id});
}

inline std::string RecordKey(const security::Order& r) {
  return detail::Join({r.account_key, r.order_id});
}
inline std::string RecordKey(const security::Trade& r) {
  return detail::Join({r.account_key, r.exchange_trade_id});
}
inline std::string RecordKey(const security::Position& r) {
  return detail::Join({r.account_key, JoinSymbol(r)});
}
inline std::string RecordKey(const security::Account& r) {
  return detail::Join({r.account_key, "CNY"});
}
inline std::string RecordKey(const security::Login& r) { return r.account_key; }

}  // namespace corvlib
