/*
 * Getters of a futures trade node read its latest snapshot and fall back to empty text or 0
 * without one. GetItem picks one text field by name. FormatTrade writes the table's text pairs,
 * then the time and the two code texts.
 */
#include "objects/future/trade_getters.h"

#include <stdexcept>

#include "objects/data_defaults.h"
#include "objects/dict_text_writer.h"
#include "objects/enum_texts.h"
#include "objects/record_text.h"
#include "objects/snapshot.h"

namespace lumora2 {

using corvlib::future::Trade;

namespace trade_fields {

// Without a snapshot this gives 0, while FormatTrade writes kMissingNumber for the same field.
std::int64_t TradeDateTime(const TradeNode& node) {
  const auto record = LatestOf(node);
  return record ? record->trade_date_time : 0;
}

std::string Direction(const TradeNode& node) {
  const auto record = LatestOf(node);
  return record ? DirectionToString(record->direction) : std::string();
}

std::string Offset(const TradeNode& node) {
  const auto record = LatestOf(node);
  return record ? OffsetToString(record->offset) : std::string();
}

// The key is checked before the snapshot is read, so an unknown key throws even when the node has
// no snapshot. "trade_id" and "exchange_trade_id" read the same member.
std::string GetItem(const TradeNode& node, const std::string& key) {
  const std::string Trade::* field = nullptr;
  if (key == "order_id") {
    field = &Trade::order_id;
  } else if (key == "trade_id" || key == "exchange_trade_id") {
    field = &Trade::exchange_trade_id;
  } else if (key == "exchange_id") {
    field = &Trade::exchange_id;
  } else if (key == "instrument_id") {
    field = &Trade::instrument_id;
  } else {
    throw std::invalid_argument("field not existed.");
  }
  const auto record = LatestOf(node);
  return record ? (*record).*field : std::string();
}

}  // namespace trade_fields

std::string FormatTrade(const TradeNode& node) {
  const auto latest = LatestOf(node);
  DictTextWriter w;
  w.Begin();
  AddTextFields(w, trade_fields::kFields, latest);
  // The int64 time is converted to double before it is written. A value above 2^53 is rounded to
  // the nearest double.
  w.AddNumber("trade_date_time",
              latest ? static_cast<double>(latest->trade_date_time) : kMissingNumber);
  w.AddText("direction", latest ? DirectionToString(latest->direction) : std::string());
  w.AddText("offset", latest ? OffsetToString(latest->offset) : std::string());
  return w.Finish();
}

}  // namespace lumora2
