#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/struct_codec.h"
#include "corvlib/future_records.h"

namespace lumora2 {

// Part of a lot a closing trade took, as the account closed it.
struct ClosedLot {
  std::int32_t volume = 0;
  double open_price = 0;
};

// Reads the JSON payloads of the account history (read direction only). A
// payload that does not parse or lacks a member leaves the record's fields
// as they were: empty texts and zeros for a fresh record.
class ProfitReportParser : public struct_codec::Serializer<ProfitReportParser> {
 public:
  // Field lists of the "trade" object and of an "account" object.
  void DefineTrade(corvlib::future::Trade& trade);
  void DefineAccount(corvlib::future::Account& account);

  // {"trade":{...}} of a trade record; the lots a close names go to
  // `closed_lots` when given (none named: left empty).
  static corvlib::future::Trade ReadTrade(std::string_view payload,
                                          std::vector<ClosedLot>* closed_lots = nullptr);

  // A daily snapshot {"datetime":ns,"snaps":{<account_key>:{"account":{...}}}}.
  struct Snapshot {
    std::int64_t datetime = 0;
    corvlib::future::Account account;
  };
  static Snapshot ReadSnapshot(std::string_view payload, const std::string& account_key);
};

}  // namespace lumora2
