#include "webgui/equity_history.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>

namespace lumora2 {

void EquityHistory::Add(std::int64_t time, double balance) {
  if (!std::isfinite(balance)) return;
  const EquityPoint point{time, balance};
  if (newest_.has_value() && newest_->time == time) {
    if (!kept_.empty() && kept_.back().time == time) kept_.back() = point;
    newest_ = point;
    return;
  }
  newest_ = point;
  if (added_++ % stride_ != 0) return;
  kept_.push_back(point);
  if (kept_.size() < kMaxPoints) return;
  // Every other point, the first kept: the spacing doubles everywhere.
  std::size_t out = 0;
  for (std::size_t i = 0; i < kept_.size(); i += 2) kept_[out++] = kept_[i];
  kept_.resize(out);
  stride_ *= 2;
}

std::vector<EquityPoint> EquityHistory::Points() const {
  std::vector<EquityPoint> points = kept_;
  if (newest_.has_value() && (points.empty() || points.back() != *newest_)) {
    points.push_back(*newest_);
  }
  return points;
}

void EquityHistory::Clear() { *this = EquityHistory(); }

std::string EquityPointsToJson(const std::vector<EquityPoint>& points) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("aid");
  writer.String("lumora_equity");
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
