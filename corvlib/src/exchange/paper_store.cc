/*
 * Turns a paper account into a versioned JSON document and back, and names, writes and reads the
 * file that holds it. The field visitors from state_fields.h drive both directions: the same
 * VisitX call is given Put to emit members or Get to fill a struct, so member names follow from
 * one list. Writing always emits both a futures and a stocks object, the unused kind as an empty
 * book, and the stock flag picks which one becomes the account on reading. Saving replaces the
 * file atomically; loading tells a missing file (no value) apart from one that cannot be read or
 * parsed (an error naming the path).
 */
#include "exchange/paper_store.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/atomic_file.h"
#include "base/regular_file.h"
#include "base/struct_codec.h"
#include "corvlib/error.h"
#include "corvlib/settings.h"
#include "exchange/state_fields.h"

namespace corvlib::exchange {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;
// Written into each document and required to match on parsing; a document without it reads as 0
// and is refused.
constexpr int kFormatVersion = 1;

// Member emitter for the visitors: one overload per field type, each writing the key and then the
// value.
struct Put {
  Writer& w;
  void operator()(const char* k, const std::string& v) const {
    w.Key(k);
    w.String(v.c_str(), static_cast<rapidjson::SizeType>(v.size()));
  }
  void operator()(const char* k, int32_t v) const {
    w.Key(k);
    w.Int(v);
  }
  void operator()(const char* k, int64_t v) const {
    w.Key(k);
    w.Int64(v);
  }
  void operator()(const char* k, bool v) const {
    w.Key(k);
    w.Bool(v);
  }
  void operator()(const char* k, double v) const {
    w.Key(k);
    // JSON has no NaN or infinity, so any non-finite value, infinities included, goes out as null
    // and comes back through Get as kNaN.
    if (std::isfinite(v)) {
      w.Double(v);
    } else {
      w.Null();  // NaN: not known
    }
  }
};

// Reads known members strictly: a member of the wrong type is an error, never
// a default that would be written back.
struct Get {
  const rapidjson::Value& obj;
  // An absent member gives null, so each reader below leaves the field at the value it already had
  // instead of failing.
  const rapidjson::Value* Member(const char* k) const {
    auto it = obj.FindMember(k);
    return it == obj.MemberEnd() ? nullptr : &it->value;
  }
  [[noreturn]] static void Wrong(const char* k) {
    throw corvlib::Error(std::string("字段 ") + k + " 类型错误");
  }
  void operator()(const char* k, std::string& v) const {
    if (auto* m = Member(k)) {
      if (!m->IsString()) Wrong(k);
      v.assign(m->GetString(), m->GetStringLength());
    }
  }
  // IsInt is false for fractions and for numbers outside 32 bits, so 3.5 or 3000000000 throw
  // instead of being truncated.
  void operator()(const char* k, int32_t& v) const {
    if (auto* m = Member(k)) {
      if (!m->IsInt()) Wrong(k);
      v = m->GetInt();
    }
  }
  void operator()(const char* k, int64_t& v) const {
    if (auto* m = Member(k)) {
      if (!m->IsInt64()) Wrong(k);
      v = m->GetInt64();
    }
  }
  void operator()(const char* k, bool& v) const {
    if (auto* m = Member(k)) {
      if (!m->IsBool()) Wrong(k);
      v = m->GetBool();
    }
  }
  // Any number is accepted for a double, integers included, so 5 reads as 5.0.
  void operator()(const char* k, double& v) const {
    if (auto* m = Member(k)) {
      if (!m->IsNumber() && !m->IsNull()) Wrong(k);
      v = m->IsNumber() ? m->GetDouble() : kNaN;  // null: not known
    }
  }
};

template <class Map, class Visit>
void WriteMap(Writer& w, const char* key, const Map& map, Visit visit) {
  w.Key(key);
  w.StartArray();
  for (const auto& [k, item] : map) {
    w.StartObject();
    visit(item, Put{w});
    w.EndObject();
  }
  w.EndArray();
}

template <class Visit>
void WriteTrades(Writer& w, const std::vector<SimTrade>& trades, Visit visit) {
  w.Key("trades");
  w.StartArray();
  for (const SimTrade& t : trades) {
    w.StartObject();
    visit(t, Put{w});
    w.EndObject();
  }
  w.EndArray();
}

// A missing array reads as the shared empty one; an array holding anything but objects is refused
// whole before any element is visited.
const rapidjson::Value& Array(const rapidjson::Value& obj, const char* key) {
  static const rapidjson::Value empty(rapidjson::kArrayType);
  auto it = obj.FindMember(key);
  if (it == obj.MemberEnd()) return empty;
  if (!it->value.IsArray()) Get::Wrong(key);
  for (const auto& item : it->value.GetArray()) {
    if (!item.IsObject()) Get::Wrong(key);
  }
  return it->value;
}

// A missing object reads as an empty one, so every field visited from it keeps its default.
const rapidjson::Value& Object(const rapidjson::Value& obj, const char* key) {
  static const rapidjson::Value empty(rapidjson::kObjectType);
  auto it = obj.FindMember(key);
  if (it == obj.MemberEnd()) return empty;
  if (!it->value.IsObject()) Get::Wrong(key);
  return it->value;
}

// Orders, trades and their sequences, kept alike by both books.
template <class Book>
void WriteOrderHistory(Writer& w, const Book& b) {
  WriteMap(w, "orders", b.orders, [](const SimOrder& o, Put put) { VisitOrder(o, put); });
  WriteTrades(w, b.trades, [](const SimTrade& t, Put put) { VisitTrade(t, put); });
  Put{w}("order_seq", b.order_seq);
  Put{w}("trade_seq", b.trade_seq);
}

template <class Book>
void ReadOrderHistory(const rapidjson::Value& v, Book& b) {
  // Orders are keyed by id: a later entry with the same id replaces an earlier one.
  for (const auto& item : Array(v, "orders").GetArray()) {
    SimOrder o;
    VisitOrder(o, Get{item});
    b.orders[o.order_id] = o;
  }
  // Trades keep the file's order, duplicates included.
  for (const auto& item : Array(v, "trades").GetArray()) {
    SimTrade t;
    VisitTrade(t, Get{item});
    b.trades.push_back(t);
  }
  Get{v}("order_seq", b.order_seq);
  Get{v}("trade_seq", b.trade_seq);
}

void WriteFutures(Writer& w, const FuturesBook& b) {
  w.Key("account");
  w.StartObject();
  VisitFutureAccount(b.account, Put{w});
  w.EndObject();
  w.Key("positions");
  w.StartArray();
  for (const auto& [k, p] : b.positions) {
    w.StartObject();
    VisitFuturePosition(p, Put{w});
    w.Key("long");
    w.StartObject();
    VisitSide(p.long_side, Put{w});
    w.EndObject();
    w.Key("short");
    w.StartObject();
    VisitSide(p.short_side, Put{w});
    w.EndObject();
    w.EndObject();
  }
  w.EndArray();
  WriteOrderHistory(w, b);
  Put{w}("has_traded", b.has_traded);
}

void ReadFutures(const rapidjson::Value& v, FuturesBook& b) {
  VisitFutureAccount(b.account, Get{Object(v, "account")});
  for (const auto& item : Array(v, "positions").GetArray()) {
    FuturePositionState p;
    VisitFuturePosition(p, Get{item});
    VisitSide(p.long_side, Get{Object(item, "long")});
    VisitSide(p.short_side, Get{Object(item, "short")});
    // Each side's lots are derived by LotsFromAverages from the figures just read into it.
    LotsFromAverages(p.long_side);
    LotsFromAverages(p.short_side);
    // The map key is computed from the unit and symbol read, not taken from the file, so two
    // entries with the same pair keep the last.
    b.positions[FuturesBook::PositionKey(p.unit_id, p.Symbol())] = p;
  }
  ReadOrderHistory(v, b);
  Get{v}("has_traded", b.has_traded);
}

void WriteStocks(Writer& w, const StockBook& b) {
  w.Key("account");
  w.StartObject();
  VisitStockAccount(b.account, Put{w});
  w.EndObject();
  WriteMap(w, "positions", b.positions,
           [](const StockPositionState& p, Put put) { VisitStockPosition(p, put); });
  WriteOrderHistory(w, b);
}

void ReadStocks(const rapidjson::Value& v, StockBook& b) {
  VisitStockAccount(b.account, Get{Object(v, "account")});
  for (const auto& item : Array(v, "positions").GetArray()) {
    StockPositionState p;
    VisitStockPosition(p, Get{item});
    b.positions[p.Symbol()] = p;
  }
  ReadOrderHistory(v, b);
}

// Appends strerror(errno), so it must be called straight after the failing call, before anything
// else can change errno.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw corvlib::Error(what + ": " + path + ": " + std::strerror(errno));
}

}  // namespace

// Every byte other than letters, digits, '_' and '-' becomes %XX in upper-case hex, '%' itself
// included, so distinct keys give distinct names: "a.b" becomes "a%2Eb".
std::string PaperAccountPath(const std::string& key) {
  std::string safe;
  for (unsigned char c : key) {
    if (std::isalnum(c) || c == '_' || c == '-') {
      safe += static_cast<char>(c);
    } else {
      // Three characters plus the terminator.
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      safe += buf;
    }
  }
  // An empty key would give "/paper/.json"; "%" alone cannot come from any non-empty key, since
  // every escape is '%' followed by two hex digits.
  if (safe.empty()) safe = "%";
  return settings::DataRoot() + "/paper/" + safe + ".json";
}

std::string SerializePaperAccount(const PaperAccount& a) {
  rapidjson::StringBuffer buf;
  Writer w(buf);
  w.StartObject();
  Put{w}("version", kFormatVersion);
  Put{w}("key", a.key);
  Put{w}("stock", a.stock());
  Put{w}("last_settlement", a.last_settlement);
  // Both objects, the other kind's as an empty book: the file keeps its shape.
  const FuturesBook* futures = std::get_if<FuturesBook>(&a.book);
  const StockBook* stocks = std::get_if<StockBook>(&a.book);
  w.Key("futures");
  w.StartObject();
  WriteFutures(w, futures ? *futures : FuturesBook());
  w.EndObject();
  w.Key("stocks");
  w.StartObject();
  WriteStocks(w, stocks ? *stocks : StockBook());
  w.EndObject();
  w.EndObject();
  return buf.GetString();
}

PaperAccount ParsePaperAccount(const std::string& json) {
  rapidjson::Document doc;
  std::string why = struct_codec::ParseJsonText(doc, json, true);
  if (!why.empty()) throw corvlib::Error("模拟账户文件格式错误: " + why);
  if (!doc.IsObject()) throw corvlib::Error("模拟账户文件格式错误");
  PaperAccount a;
  int32_t version = 0;
  // Checked before anything else is read, so a document of another version is refused without
  // touching its books.
  Get{doc}("version", version);
  if (version != kFormatVersion) throw corvlib::Error("模拟账户文件版本不支持");
  Get{doc}("key", a.key);
  bool stock = false;
  // A missing flag stays false, and the account is read as futures.
  Get{doc}("stock", stock);
  Get{doc}("last_settlement", a.last_settlement);
  // Both read, so a damaged object fails the import whichever kind it is.
  FuturesBook futures;
  StockBook stocks;
  ReadFutures(Object(doc, "futures"), futures);
  ReadStocks(Object(doc, "stocks"), stocks);
  if (stock) {
    a.book = std::move(stocks);
  } else {
    a.book = std::move(futures);
  }
  return a;
}

void WriteFileAtomically(const std::string& path, const std::string& content) {
  // atomic_file::Write reports a failure as a non-empty message rather than throwing; it becomes
  // an error naming the path.
  if (std::string failure = atomic_file::Write(path, content); !failure.empty()) {
    throw corvlib::Error("无法写入文件 " + path + ": " + failure);
  }
}

void SavePaperAccount(const PaperAccount& account, const std::string& path) {
  WriteFileAtomically(path, SerializePaperAccount(account));
}

std::optional<PaperAccount> LoadPaperAccount(const std::string& path) {
  std::string text, why;
  // Only a missing file yields no account; a file that is present but unreadable, or any parse
  // failure below, throws, so a damaged file is never taken for an absent one.
  switch (regular_file::ReadWhole(path, &text, &why)) {
    case regular_file::Read::kMissing:
      return std::nullopt;
    case regular_file::Read::kFailed:
      throw corvlib::Error("模拟账户文件 " + path + " 无法使用: " + why);
    case regular_file::Read::kDone:
      break;
  }
  try {
    return ParsePaperAccount(text);
  } catch (const corvlib::Error& e) {
    throw corvlib::Error("模拟账户文件 " + path + " 无法读取: " + e.what());
  }
}

}  // namespace corvlib::exchange
