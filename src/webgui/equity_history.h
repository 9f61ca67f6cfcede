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

// The balance curve of a run: one point per step, by the run's clock (a step
// at the time of the newest point replaces it). Past kMaxPoints every other
// point is dropped and only every second step after enters, so the curve
// stays evenly spaced and its size bounded however long the run. The first
// point, the newest, and the day lines that hold the curve's highest and
// lowest day and its largest drawdown (from the first point or a day line
// down to a later day line, as the backtest report measures it) stay through
// every thinning.
class EquityHistory {
 public:
  static constexpr std::size_t kMaxPoints = 4096;

  // `day_end`: the balance a trading day's settlement left, a day line of the
  // report. A balance that is not finite is left out.
  void Add(std::int64_t time, double balance, bool day_end = false);
  // In time order, the newest last.
  std::vector<EquityPoint> Points() const;
  void Clear();

  // What a reader of the curve has read: a new one nothing.
  struct Mark {
    std::uint64_t revision = 0;
    std::uint64_t thinnings = 0;
    std::size_t fixed = 0;  // leading points read that only a thinning changes
  };
  // The points a reader at `mark` lacks: `*from` is the index the first of
  // `*points` replaces (0 after a thinning). False, with nothing changed,
  // when it lacks none; else `mark` moves on to what it has then.
  bool ChangesSince(Mark* mark, std::size_t* from, std::vector<EquityPoint>* points) const;

 private:
  struct Kept {
    EquityPoint point;
    std::uint64_t step = 0;  // the how-manieth distinct time it is
  };
  // Takes the roles of a day line this point now holds; true when it took one.
  bool NoteDayLine(const Kept& kept);
  bool HoldsRole(std::uint64_t step) const;
  void Thin();

  std::vector<Kept> kept_;
  bool newest_passing_ = false;  // the newest is off the stride: the next step replaces it
  std::uint64_t steps_ = 0;
  std::uint64_t stride_ = 1;
  std::uint64_t revision_ = 0;
  std::uint64_t thinnings_ = 0;
  // The roles that keep a point through thinning, as the report counts days:
  // the peak so far (the first point, then a higher day line), the peak and
  // trough of the largest drawdown, the highest and the lowest day line.
  std::optional<Kept> peak_, drawdown_peak_, drawdown_trough_, highest_day_, lowest_day_;
  double drawdown_ = 0.0;
};

// The page's own message: {"aid":"lumora_equity","from":N,"data":[[time,balance],...]},
// the curve's points from index N on.
std::string EquityPointsToJson(std::size_t from, const std::vector<EquityPoint>& points);

}  // namespace lumora2
