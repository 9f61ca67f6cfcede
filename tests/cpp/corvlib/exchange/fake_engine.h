/*
 * Stands in for the engine behind the exchange, built on an in-memory NodeDb whose clock, trading
 * phases, settlement prices and backtest service the test sets through public fields. Four
 * instruments sit in a catalogue: a copper future, a soybean meal future built from it, an expired
 * copy of that one and a stock. They reach the database only when LoadInstrument first asks for
 * them. SetQuote loads the instrument, copies its latest state with new prices and writes the copy
 * back. Notices and retained symbols are only recorded, so tests can inspect what the exchange
 * asked for.
 */
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "corvlib/backtest_service.h"
#include "corvlib/node_db.h"
#include "engine/engine_extension.h"

namespace corvlib::exchange::testing {

// Just enough of an API object for the exchange: a database, a clock set by
// the test, hand-made instruments and quotes.
class FakeEngine : public EngineContext {
 public:
  FakeEngine() {
    md::Instrument cu;
    cu.symbol = "SHFE.cu2201";
    cu.exchange_id = "SHFE";
    cu.instrument_id = "cu2201";
    cu.ins_class = 2;
    cu.volume_multiple = 5;
    cu.price_tick = 10;
    cu.max_limit_order_volume = 500;
    cu.margin = 35000;
    cu.commission = 5;
    catalogue[cu.symbol] = cu;
    // Copied from cu, so m keeps cu's ins_class 2 and max_limit_order_volume 500 unless changed
    // below.
    md::Instrument m = cu;
    m.symbol = "DCE.m2201";
    m.exchange_id = "DCE";
    m.instrument_id = "m2201";
    m.volume_multiple = 10;
    m.price_tick = 1;
    m.max_market_order_volume = 100;
    m.margin = 3000;
    m.commission = 1.5;
    catalogue[m.symbol] = m;
    // Copied from m: only the symbol, the instrument id and the expired flag differ, so it still
    // carries m's margin and commission.
    md::Instrument old = m;
    old.symbol = "DCE.m1601";
    old.instrument_id = "m1601";
    old.expired = true;
    catalogue[old.symbol] = old;
    md::Instrument stock;
    stock.symbol = "SSE.600000";
    stock.exchange_id = "SSE";
    stock.instrument_id = "600000";
    stock.ins_class = 64;
    stock.volume_multiple = 1;
    stock.price_tick = 0.01;
    catalogue[stock.symbol] = stock;
  }

  std::shared_ptr<NodeDb> MainDb() override { return db; }
  // The plain NodeDb overload throws its argument away. The unit overload keeps only the latest
  // one given.
  void AddNodeDb(std::shared_ptr<NodeDb>) override {}
  void AddNodeDb(std::shared_ptr<TradingUnitNodeDb> d) override { unit_db = d; }
  int64_t Now() override { return now; }
  PhaseAt TradingPhaseNow(const std::string& symbol) override {
    auto it = phases.find(symbol);
    // A symbol missing from phases is continuous at the current `now`, so tests only list the
    // exceptions.
    return it == phases.end() ? PhaseAt{TradingPhase::kContinuous, now} : it->second;
  }
  bool IsBacktest() override { return false; }
  // A window's service, to ask what it holds; the engine still runs as live.
  std::shared_ptr<md::BackTestService> Backtest() override { return backtest; }
  int64_t UpdateNumber() override { return 0; }
  const LumApiOptions& Options() override { return options; }
  fieldlog::Logger* Logger() override { return nullptr; }
  // The database is checked first, so a second load returns the same node, with any quote that
  // SetQuote wrote into it, rather than the catalogue's bare copy. A symbol in neither place gives
  // nullptr.
  std::shared_ptr<ContentNode<md::Instrument>> LoadInstrument(const std::string& symbol) override {
    if (auto node = db->FindNode<md::Instrument>(symbol)) return node;
    auto it = catalogue.find(symbol);
    if (it == catalogue.end()) return nullptr;
    return db->PutNode(std::make_shared<md::Instrument>(it->second));
  }
  // The symbol is recorded even when it is unknown. The return value alone says whether it could
  // be loaded.
  bool RetainQuote(const std::string& symbol) override {
    retained.insert(symbol);
    return LoadInstrument(symbol) != nullptr;
  }
  // The key is ignored; only the content is kept, in the order received.
  void PutNotice(const std::string& key, const std::string& content) override {
    notices.push_back(content);
  }
  // A missing symbol or instant gives NaN, never zero, so no settlement price means no price.
  double SettlementPrice(const std::string& symbol, int64_t settlement) override {
    auto it = settlement_prices.find({symbol, settlement});
    return it == settlement_prices.end() ? md::kNaN : it->second;
  }

  // The symbol must be loadable, since node is dereferenced unchecked. Settlement defaults to NaN,
  // so each call without it clears a settlement set earlier.
  void SetQuote(const std::string& symbol, double last, double bid, double ask,
                double settlement = md::kNaN) {
    auto node = LoadInstrument(symbol);
    auto q = std::make_shared<md::Instrument>(*node->latest.load());
    q->last_price = last;
    q->bid_price[0] = bid;
    q->ask_price[0] = ask;
    q->settlement = settlement;
    q->quote_ready = 1;
    db->PutNode(q);
  }

  std::shared_ptr<NodeDb> db = std::make_shared<NodeDb>();
  std::shared_ptr<TradingUnitNodeDb> unit_db;
  // Starts at 0 until the test sets it. Now() and the default phase both read it.
  int64_t now = 0;
  LumApiOptions options;
  std::map<std::string, md::Instrument> catalogue;
  std::set<std::string> retained;
  std::vector<std::string> notices;
  // By symbol and settlement instant: what the market published for that day.
  std::map<std::pair<std::string, int64_t>, double> settlement_prices;
  // By symbol, where it does not trade continuously now (trading hours kept).
  std::map<std::string, PhaseAt> phases;
  // Null unless a test assigns one.
  std::shared_ptr<md::BackTestService> backtest;
};

}  // namespace corvlib::exchange::testing
