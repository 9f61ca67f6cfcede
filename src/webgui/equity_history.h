#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumora2 {

// One point of the balance curve: epoch nanoseconds and the balance then.
struct EquityPoint {
  std::int64_t time = 0;
  double balance = 0.0;

  bool operator==(const EquityPoint&) const = default;
};

// The balance curve of the snapshots built so far, for a page that connects
// late: one point per snapshot while they are few; past kMaxPoints every
// other point is dropped and only every second snapshot after is kept, so
// the curve stays evenly spaced and its size bounded however long the run.
class EquityHistory {
 public:
  static constexpr std::size_t kMaxPoints = 4096;

  // A point of the same time as the newest replaces it; a balance that is not
  // finite is left out.
  void Add(std::int64_t time, double balance);
  // The kept points and the newest, in the order added.
  std::vector<EquityPoint> Points() const;
  void Clear();

 private:
  std::vector<EquityPoint> kept_;
  std::optional<EquityPoint> newest_;
  std::size_t added_ = 0;  // points of distinct times added
  std::size_t stride_ = 1;
};

// The page's own message: {"aid":"lumora_equity","data":[[time,balance],...]}.
std::string EquityPointsToJson(const std::vector<EquityPoint>& points);

}  // namespace lumora2
