/*
 * Serializes chart serials into one JSON object tagged "lumora_klines" with one entry per non-null
 * serial. Each candle becomes a seven-element array: id, datetime, open, high, low, close, volume.
 * Non-finite prices and volumes go through Number, so they appear as null and the output stays
 * valid JSON.
 */
#include "webgui/chart_serials.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>

namespace lumora2 {
namespace {

void Number(rapidjson::Writer<rapidjson::StringBuffer>& writer, double value) {
  if (std::isfinite(value)) {
    writer.Double(value);
  } else {
    writer.Null();
  }
}

}  // namespace

std::string ChartSerialsToJson(const ChartSerials& serials) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("aid");
  writer.String("lumora_klines");
  writer.Key("data");
  writer.StartArray();
  for (const auto& serial : serials) {
    // A null entry is skipped, so "data" can hold fewer objects than `serials` has entries.
    if (serial == nullptr) continue;
    writer.StartObject();
    writer.Key("symbol");
    writer.String(serial->symbol.data(), static_cast<rapidjson::SizeType>(serial->symbol.size()));
    writer.Key("dur_nano");
    writer.Int64(serial->dur_nano);
    writer.Key("candles");
    writer.StartArray();
    for (const ChartCandle& c : serial->candles) {
      writer.StartArray();
      writer.Int64(c.id);
      writer.Int64(c.datetime);
      for (double value : {c.open, c.high, c.low, c.close, c.volume}) Number(writer, value);
      writer.EndArray();
    }
    writer.EndArray();
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
  // The length is passed explicitly rather than read up to a terminator.
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace lumora2
