#pragma once

// The account history that the backtest report reads: one trade record per
// fill (kind 3) and one daily account snapshot per settlement (kind 8), kept
// in the order they happened, which is time order.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvlib {

namespace future {
struct AccountHisRecord {
  int64_t n = 0;  // sequence number of the record in its history
  int32_t kind = 0;
  std::string payload;  // JSON
};
}  // namespace future

class AccountHisService {
 public:
  static constexpr int32_t kTrade = 3;
  static constexpr int32_t kSnapshot = 8;

  using Pred =
      std::function<bool(const future::AccountHisRecord&, const future::AccountHisRecord&)>;

  // Every record whose time lies in [start, end], oldest first.
  void QueryAccountHis(std::vector<future::AccountHisRecord>& out, int64_t start, int64_t end);
  // One group per trading day (between two snapshots), each in time order;
  // a group keeps the records for which pred(first of group, record) holds.
  void ForEachTrade(std::vector<std::vector<future::AccountHisRecord>>& groups,
                    std::vector<future::AccountHisRecord> records, int two, Pred pred);
  // Calls cb(previous or same record, record) once per record in time order;
  // collects the records for which it returns true.
  void ForEachSnapshot(std::vector<future::AccountHisRecord>& out,
                       std::vector<future::AccountHisRecord> records, int two, Pred cb);

  // Library side.
  void Append(int32_t kind, int64_t time, std::string payload);
  size_t Size() const { return records_.size(); }
  void Clear() { records_.clear(); }

 private:
  struct Stored {
    future::AccountHisRecord record;
    int64_t time;
  };
  std::vector<Stored> records_;
  int64_t next_n_ = 0;
};

}  // namespace corvlib
