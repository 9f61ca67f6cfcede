#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/struct_codec.h"
#include "corvlib/future_records.h"

namespace lumora2 {

// Reads the JSON payloads of the account history (read direction only). A
// payload that does not parse or lacks a member leaves the record's fields
// as they were: empty texts and zeros for a fresh record.
class ProfitReportParser : public struct_codec::Serializer<ProfitReportParser> {
 public:
  // Field lists of the "trade" object and of an "account" object.
  void DefineTrade(corvlib::future::Trade& trade);
  void DefineAccount(corvlib::future::Account& account);

  // {"trade":{...}} of a trade record.
  static corvlib::future::Trade ReadTrade(std::string_view payload);

  // A daily snapshot {"datetime":ns,"snaps":{<account_key>:{"account":{...}}}}.
  struct Snapshot {
    std::int64_t datetime = 0;
    corvlib::future::Account account;
  };
  static Snapshot ReadSnapshot(std::string_view payload, const std::string& account_key);
};

}  // namespace lumora2
