#include "corvlib/account_his_service.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace corvlib {

void AccountHisService::Append(int32_t kind, int64_t time, std::string payload) {
  // Appends come in clock order; a record stamped earlier than the last one
  // (a snapshot dated at its settlement instant) still goes last.
  if (!records_.empty()) time = std::max(time, records_.back().time);
  records_.push_back({{next_n_++, kind, std::move(payload)}, time});
}

void AccountHisService::QueryAccountHis(std::vector<future::AccountHisRecord>& out, int64_t start,
                                        int64_t end) {
  out.clear();
  for (const Stored& s : records_) {
    if (s.time >= start && s.time <= end) out.push_back(s.record);
  }
}

void AccountHisService::ForEachTrade(std::vector<std::vector<future::AccountHisRecord>>& groups,
                                     std::vector<future::AccountHisRecord> records, int,
                                     Pred pred) {
  groups.clear();
  std::vector<future::AccountHisRecord> group;
  // The records are this call's own: each moves into its group, and only the
  // first of a group is kept aside for the predicate.
  std::optional<future::AccountHisRecord> first;
  for (auto& rec : records) {
    if (rec.kind == kSnapshot) {
      if (!group.empty()) groups.push_back(std::move(group));
      group.clear();
      first.reset();
      continue;
    }
    if (!first) first = rec;
    if (!pred || pred(*first, rec)) group.push_back(std::move(rec));
  }
  if (!group.empty()) groups.push_back(std::move(group));
}

void AccountHisService::ForEachSnapshot(std::vector<future::AccountHisRecord>& out,
                                        std::vector<future::AccountHisRecord> records, int,
                                        Pred cb) {
  out.clear();
  for (size_t i = 0; i < records.size(); ++i) {
    const auto& prev = records[i == 0 ? 0 : i - 1];
    if (cb && cb(prev, records[i])) out.push_back(records[i]);
  }
}

}  // namespace corvlib
