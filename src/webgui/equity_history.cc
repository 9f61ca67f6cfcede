/*
 * Keeps a balance curve that stays bounded and evenly spaced, and serves it to readers piece by
 * piece. Add replaces the newest point when the time repeats; otherwise it appends a new step. A
 * step off the current stride stays "passing" and the next step overwrites it. NoteDayLine moves
 * the peak, drawdown and extreme-day roles to the points that earn them, and Thin keeps every
 * point HoldsRole names. revision_ and thinnings_ let ChangesSince compare a reader's Mark and
 * send only what that reader lacks.
 */
#include "webgui/equity_history.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>

namespace lumora2 {

void EquityHistory::Add(std::int64_t time, double balance, bool day_end) {
  // NaN or infinity never enters, so comparisons in NoteDayLine and the JSON output only ever see
  // finite balances.
  if (!std::isfinite(balance)) return;
  if (!kept_.empty() && kept_.back().point.time == time) {
    Kept& newest = kept_.back();
    // Nothing changed, so revision_ stays put and ChangesSince reports nothing to the readers.
    if (newest.point.balance == balance && !day_end) return;
    ++revision_;
    newest.point.balance = balance;
    // A point that took a role must survive thinning, so it is no longer overwritten by the next
    // step.
    if (day_end && NoteDayLine(newest)) newest_passing_ = false;
    return;
  }
  ++revision_;
  // Example with stride 2: step 3 was appended as passing, so step 4 pops it before being pushed.
  if (newest_passing_) kept_.pop_back();
  const Kept point{{time, balance}, steps_++};
  kept_.push_back(point);
  if (!peak_.has_value()) peak_ = point;  // the money the run began with
  // With stride 1, every step is on the stride and nothing passes until the first thinning.
  newest_passing_ = point.step % stride_ != 0;
  if (day_end && NoteDayLine(point)) newest_passing_ = false;
  if (kept_.size() > kMaxPoints) Thin();
}

bool EquityHistory::NoteDayLine(const Kept& kept) {
  const double balance = kept.point.balance;
  bool took = false;
  if (!highest_day_.has_value() || balance > highest_day_->point.balance) {
    highest_day_ = kept;
    took = true;
  }
  if (!lowest_day_.has_value() || balance < lowest_day_->point.balance) {
    lowest_day_ = kept;
    took = true;
  }
  if (balance > peak_->point.balance) {
    peak_ = kept;
    took = true;
  }
  // Example: a peak of 100 and a balance of 80 give a drawdown of 0.2.
  const double drawdown = (peak_->point.balance - balance) / peak_->point.balance;
  // A NaN drawdown (a peak of 0) fails the comparison.
  if (drawdown > drawdown_) {
    drawdown_ = drawdown;
    drawdown_peak_ = peak_;
    drawdown_trough_ = kept;
    took = true;
  }
  return took;
}

bool EquityHistory::HoldsRole(std::uint64_t step) const {
  for (const std::optional<Kept>* role :
       {&peak_, &drawdown_peak_, &drawdown_trough_, &highest_day_, &lowest_day_}) {
    if (role->has_value() && (*role)->step == step) return true;
  }
  return false;
}

void EquityHistory::Thin() {
  // Every other point of the steps, the first one kept: the spacing doubles
  // everywhere. The newest stays, off the stride or not.
  stride_ *= 2;
  std::size_t out = 0;
  for (std::size_t i = 0; i < kept_.size(); ++i) {
    const Kept& kept = kept_[i];
    // Example: when stride_ becomes 2, steps 0, 2, 4 and so on stay, plus the newest and any role
    // holder, roughly halving kept_.
    if (kept.step % stride_ == 0 || i + 1 == kept_.size() || HoldsRole(kept.step)) {
      kept_[out++] = kept;
    }
  }
  kept_.resize(out);
  // Recomputed against the doubled stride, since the old newest may now fall off it.
  newest_passing_ = kept_.back().step % stride_ != 0 && !HoldsRole(kept_.back().step);
  ++thinnings_;
}

std::vector<EquityPoint> EquityHistory::Points() const {
  std::vector<EquityPoint> points;
  points.reserve(kept_.size());
  for (const Kept& kept : kept_) points.push_back(kept.point);
  return points;
}

void EquityHistory::Clear() {
  // A reader's mark never matches a cleared curve.
  const std::uint64_t revision = revision_ + 1;
  const std::uint64_t thinnings = thinnings_ + 1;
  *this = EquityHistory();
  revision_ = revision;
  thinnings_ = thinnings;
}

bool EquityHistory::ChangesSince(Mark* mark, std::size_t* from,
                                 std::vector<EquityPoint>* points) const {
  if (mark->revision == revision_ && mark->thinnings == thinnings_) return false;
  // A fresh Mark is all zeros; once a cleared curve has been seen, revision_ is above 0, so this
  // early return cannot hide a clear.
  if (mark->revision == 0 && kept_.empty()) return false;  // a new reader of no curve
  *from = mark->thinnings == thinnings_ ? std::min(mark->fixed, kept_.size()) : 0;
  points->clear();
  for (std::size_t i = *from; i < kept_.size(); ++i) points->push_back(kept_[i].point);
  // The newest point can still change; all before it only by a thinning.
  *mark = Mark{revision_, thinnings_, kept_.empty() ? 0 : kept_.size() - 1};
  return true;
}

std::string EquityPointsToJson(std::size_t from, const std::vector<EquityPoint>& points) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("aid");
  writer.String("lumora_equity");
  writer.Key("from");
  writer.Uint64(from);
  writer.Key("data");
  writer.StartArray();
  for (const EquityPoint& point : points) {
    writer.StartArray();
    writer.Int64(point.time);
    writer.Double(point.balance);
    writer.EndArray();
  }
  writer.EndArray();
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace lumora2
