#include "exchange/trading_units.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>
#include <set>
#include <sstream>

#include "base/struct_codec.h"
#include "exchange/paper_store.h"

namespace corvlib::exchange {

namespace {

bool Owned(const std::string& user_id, const std::string& key) { return user_id == key; }

rapidjson::Value PositionJson(const future::Position& p, rapidjson::Document::AllocatorType& a) {
  rapidjson::Value v(rapidjson::kObjectType);
  v.AddMember("unit_id", p.unit_id, a);
  v.AddMember("exchange_id", rapidjson::Value(p.exchange_id.c_str(), a), a);
  v.AddMember("instrument_id", rapidjson::Value(p.instrument_id.c_str(), a), a);
  const auto& l = p.sides[future::Position::kLong1];
  const auto& s = p.sides[future::Position::kShort1];
  v.AddMember("volume_long_today", l.volume_today, a);
  v.AddMember("volume_long_his", l.volume_his, a);
  v.AddMember("volume_short_today", s.volume_today, a);
  v.AddMember("volume_short_his", s.volume_his, a);
  auto num = [&](double d) { return std::isfinite(d) ? rapidjson::Value(d) : rapidjson::Value(); };
  v.AddMember("open_price_long", num(l.open_price), a);
  v.AddMember("open_price_short", num(s.open_price), a);
  v.AddMember("close_profit", l.close_profit + s.close_profit, a);
  v.AddMember("margin", l.margin + s.margin, a);
  return v;
}

rapidjson::Value AccountJson(const future::Account& r, rapidjson::Document::AllocatorType& a) {
  rapidjson::Value v(rapidjson::kObjectType);
  v.AddMember("unit_id", r.unit_id, a);
  v.AddMember("balance", r.balance, a);
  v.AddMember("close_profit", r.close_profit, a);
  v.AddMember("position_profit", r.position_profit, a);
  v.AddMember("commission", r.commission, a);
  v.AddMember("margin", r.margin, a);
  return v;
}

}  // namespace

std::vector<int> TradingUnitStore::ListTradingUnits(const std::string& account_key) {
  std::set<int> units;
  for (const auto& [key, node] : db_->Replica().Map<future::Position>()) {
    auto p = node->latest.load();
    if (p && Owned(p->user_id, account_key)) units.insert(p->unit_id);
  }
  return {units.begin(), units.end()};
}

void TradingUnitStore::DeleteTradingUnit(const std::string& account_key, int unit) {
  std::vector<std::string> positions;
  for (const auto& [key, node] : db_->Replica().Map<future::Position>()) {
    auto p = node->latest.load();
    if (p && Owned(p->user_id, account_key) && (unit == 0 || p->unit_id == unit)) {
      positions.push_back(key);
      deleted_.insert({account_key, p->unit_id});
    }
  }
  std::vector<std::string> accounts;
  for (const auto& [key, node] : db_->Replica().Map<future::Account>()) {
    auto r = node->latest.load();
    if (r && Owned(r->user_id, account_key) && (unit == 0 || r->unit_id == unit)) {
      accounts.push_back(key);
      deleted_.insert({account_key, r->unit_id});
    }
  }
  for (const auto& key : positions) db_->RemoveNode<future::Position>(key);
  for (const auto& key : accounts) db_->RemoveNode<future::Account>(key);
  Save(account_key);
}

void TradingUnitStore::Save(const std::string& account_key) {
  if (path_.empty()) return;
  rapidjson::Document doc;
  {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    if (in) ss << in.rdbuf();
    if (!struct_codec::ParseJson(doc, ss.str()) || !doc.IsObject()) doc.SetObject();
  }
  auto& alloc = doc.GetAllocator();
  rapidjson::Value entry(rapidjson::kObjectType);
  rapidjson::Value positions(rapidjson::kArrayType);
  for (const auto& [key, node] : db_->Replica().Map<future::Position>()) {
    auto p = node->latest.load();
    if (p && Owned(p->user_id, account_key)) positions.PushBack(PositionJson(*p, alloc), alloc);
  }
  rapidjson::Value accounts(rapidjson::kArrayType);
  for (const auto& [key, node] : db_->Replica().Map<future::Account>()) {
    auto r = node->latest.load();
    if (r && Owned(r->user_id, account_key)) accounts.PushBack(AccountJson(*r, alloc), alloc);
  }
  doc.RemoveMember(account_key.c_str());
  if (!positions.Empty() || !accounts.Empty()) {
    entry.AddMember("positions", positions, alloc);
    entry.AddMember("accounts", accounts, alloc);
    doc.AddMember(rapidjson::Value(account_key.c_str(), alloc), entry, alloc);
  }
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer> w(buf);
  doc.Accept(w);
  WriteFileAtomically(path_, buf.GetString());
}

}  // namespace corvlib::exchange
