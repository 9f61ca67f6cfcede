#pragma once

// The market-data side of one API object: instrument requests, quote and
// chart subscriptions, and bringing quotes and serials up to the clock.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "corvlib/md_commands.h"
#include "corvlib/node_db.h"
#include "corvlib/serial_store.h"
#include "market/market.h"

namespace corvlib::engine {

class MdService {
 public:
  MdService(std::shared_ptr<NodeDb> db, std::shared_ptr<DataManager> data,
            std::shared_ptr<const Catalogue> catalogue, MarketConfig config);

  const SimMarket& market() const { return market_; }
  const Catalogue& catalogue() const { return *catalogue_; }

  // Each sets the command's result code and message.
  void SubscribeObjectInfo(md::SubscribeObjectInfo& command, int64_t now);
  void SubscribeOptions(md::SubscribeOptionsByUnderlyingSymbol& command, int64_t now);
  void SubscribeQuote(md::SubscribeQuote& command, int64_t now);
  void SubscribeChart(md::SubscribeChartLatest& command, int64_t now, int64_t update_number);

  // The instrument node of a symbol, put from the catalogue when missing;
  // empty for a symbol the catalogue does not know at `at`.
  std::shared_ptr<ContentNode<md::Instrument>> LoadInstrument(const std::string& symbol,
                                                              int64_t at);
  // The quotes of the instrument id, under any exchange, show these per-lot
  // rates of the account instead of the instrument's own (NaN: the own one).
  // Puts only the instruments already loaded; later loads take them too.
  void ShowAccountRates(const std::string& instrument_id, double margin, double commission,
                        int64_t now);
  // Keeps the symbol's quote updated for the library's own needs.
  bool Retain(const std::string& symbol, int64_t now);

  // Brings quotes and serials up to `now`; returns the number of changes.
  // The market is a function of time: a second call at the same `now` with
  // no subscription in between has nothing to do and returns 0 at once.
  int Advance(int64_t now, int64_t update_number);

  // Backtest: the next event strictly after `now` (kNoEvent when none).
  int64_t NextEvent(int64_t now) const;
  // Backtest: whether a quoted instrument has a tick in [from, to); nothing
  // when none is quoted.
  std::optional<bool> TradesBetween(int64_t from, int64_t to) const;
  // Live: the next tick of any quoted instrument after `now`.
  int64_t NextLiveTick(int64_t now) const;

 private:
  struct QuoteState {
    const InstrumentSpec* spec = nullptr;
    int64_t last_tick = -1;
    bool closed = false;  // close and settlement published
    bool expired = false;
    bool trading = false;    // inside a trading period at the last Advance
    std::string underlying;  // main contract of a continuous symbol
    // Next session open or close after session_from (backtest clock cache),
    // and when that is a close, the session's last tick (else kNoEvent).
    mutable int64_t session_from = INT64_MAX;
    mutable int64_t next_session = INT64_MIN;
    mutable int64_t closing_tick = INT64_MIN;
  };
  struct KlineSub {
    const InstrumentSpec* spec = nullptr;
    int64_t duration_ns = 0;
    int32_t keep = 0;
    std::shared_ptr<md::KlineSerial> serial;
    // Advanced once the contract had expired: no tick comes after its last bar.
    bool ended = false;
  };
  struct TickSub {
    const InstrumentSpec* spec = nullptr;
    int32_t keep = 0;
    int64_t last_tick = -1;
    std::shared_ptr<md::TickSerial> serial;
  };

  void RebuildQuoteSet(int64_t now);
  bool RefreshQuote(const std::string& symbol, QuoteState& state, int64_t now, bool force);
  bool AdvanceKline(KlineSub& sub, int64_t now);
  bool AdvanceTick(TickSub& sub, int64_t now);
  // A window asked for longer than the serial holds: older rows in front,
  // up to `keep` rows. True when rows were added.
  bool ExtendKline(KlineSub& sub);
  bool ExtendTick(TickSub& sub);
  // Margin and commission of the record: the account's rates in force.
  void FillAccountRates(const InstrumentSpec& spec, md::Instrument& record) const;
  // Puts the instrument again when its expiry flag or main contract moved.
  void RefreshContractFields(const InstrumentSpec& spec, int64_t at);

  using KlineMap = std::map<std::pair<std::string, int64_t>, KlineSub>;
  // The symbol's K-line subscription of the smallest period, or end().
  KlineMap::const_iterator SmallestKline(const std::string& symbol) const;

  std::shared_ptr<NodeDb> db_;
  std::shared_ptr<DataManager> data_;
  std::shared_ptr<const Catalogue> catalogue_;
  SimMarket market_;

  struct AccountRates {
    double margin;
    double commission;
  };
  // By instrument id; rarely more than a few.
  std::map<std::string, AccountRates> account_rates_;
  // Every exchange of the catalogue, found at the first rate shown.
  std::vector<std::string> exchange_ids_;

  std::set<std::string> module_quotes_;
  std::set<std::string> retained_quotes_;
  std::map<std::string, QuoteState> quotes_;  // the union, with chart symbols
  KlineMap klines_;
  std::map<std::string, TickSub> ticks_;
  int64_t quote_marker_ = 0;
  // The clock of the last Advance; reset by every subscription.
  int64_t advanced_at_ = INT64_MIN;
};

}  // namespace corvlib::engine
