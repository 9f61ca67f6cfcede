#include "exchange/history_payloads.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>

#include "exchange/state_fields.h"

namespace corvlib::history {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void Number(Writer& w, const char* key, double v) {
  w.Key(key);
  // The project's serializer reads "-" back as NaN; JSON has no NaN.
  if (std::isnan(v)) {
    w.String("-");
  } else if (std::isinf(v)) {
    w.RawValue(v > 0 ? "Infinity" : "-Infinity", v > 0 ? 8 : 9, rapidjson::kNumberType);
  } else {
    w.Double(v);
  }
}

void Text(Writer& w, const char* key, const std::string& v) {
  w.Key(key);
  w.String(v.c_str(), static_cast<rapidjson::SizeType>(v.size()));
}

const char* DirectionText(int32_t d) { return d == exchange::kSell ? "kSell" : "kBuy"; }

const char* OffsetText(int32_t o) {
  if (o == exchange::kClose) return "kClose";
  if (o == exchange::kCloseToday) return "kCloseToday";
  return "kOpen";
}

}  // namespace

// The history's own form of a trade, not the stored one: the codes by name,
// the trade id as the exchange's, and only what the report reads.
std::string TradePayload(const std::string& user_id, const exchange::SimTrade& t) {
  rapidjson::StringBuffer buf;
  Writer w(buf);
  w.StartObject();
  w.Key("trade");
  w.StartObject();
  w.Key("seqno");
  w.Int(t.seqno);
  Text(w, "user_id", user_id);
  Text(w, "exchange_id", t.exchange_id);
  Text(w, "instrument_id", t.instrument_id);
  Text(w, "order_id", t.order_id);
  Text(w, "exchange_trade_id", t.trade_id);
  w.Key("direction");
  w.String(DirectionText(t.direction));
  w.Key("offset");
  w.String(OffsetText(t.offset));
  w.Key("volume");
  w.Int(t.volume);
  Number(w, "price", t.price);
  w.Key("trade_date_time");
  w.Int64(t.trade_date_time);
  Number(w, "commission", t.commission);
  if (!t.closed_lots.empty()) {
    // The lots a close took, as the account closed them, for the report to
    // pair it with.
    w.Key("closed_lots");
    w.StartArray();
    for (const exchange::ClosedLot& lot : t.closed_lots) {
      w.StartObject();
      w.Key("volume");
      w.Int(lot.volume);
      Number(w, "open_price", lot.open_price);
      w.EndObject();
    }
    w.EndArray();
  }
  w.EndObject();
  w.EndObject();
  return buf.GetString();
}

std::string SnapshotPayload(int64_t datetime, const std::string& account_key,
                            const exchange::FutureAccountState& a) {
  rapidjson::StringBuffer buf;
  Writer w(buf);
  w.StartObject();
  w.Key("datetime");
  w.Int64(datetime);
  w.Key("snaps");
  w.StartObject();
  w.Key(account_key.c_str(), static_cast<rapidjson::SizeType>(account_key.size()));
  w.StartObject();
  w.Key("account");
  w.StartObject();
  Text(w, "user_id", account_key);
  Text(w, "currency", "CNY");
  // The funds under the names and in the order the paper store keeps them.
  exchange::VisitFutureAccount(a, [&w](const char* key, double v) { Number(w, key, v); });
  w.EndObject();
  w.EndObject();
  w.EndObject();
  w.EndObject();
  return buf.GetString();
}

}  // namespace corvlib::history
