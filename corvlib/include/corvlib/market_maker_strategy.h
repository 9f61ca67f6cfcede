#pragma once

// A market-making strategy on one futures instrument: it keeps a bid and an
// ask of `quote_volume` lots `quote_spread` ticks apart around the book
// (and a second pair further out when `quote_volume_2` and `quote_spread_2`
// are set), re-quoting when the book moves. It pauses, with the reason as
// its status text, outside its time points (by the library clock, so its
// quotes end with a period that ends at a close), on a one-sided book, a book
// spread above `spread_limit` ticks, a book within `price_limit` ticks of a
// daily limit, a net position above `net_position_limit`, a close loss above
// `close_profit_limit`, for `pause_seconds_when_trade` after a fill, while
// its contract does not trade now (until a quote is accepted), and after a
// refused quote (named in its status) until one is accepted. At one instant
// of the book it changes its quotes only a few times. It trades in the
// account's `trading_unit` (0: none).
// With `run_hedge` the fills are hedged on `hedge_instrument_id`, as one net
// order per step: an opposite fill first nets against the lots waiting, or
// cancels the hedge resting the other way. What a hedge order does not fill
// (cancelled at a close, refused, or out on a contract the strategy no
// longer hedges on) is hedged again at the next chance, and until then (after
// a refusal, until a hedge is accepted) the status text ends with the net
// lots waiting (", 2 手待对冲"). While the exchange refuses its hedges it
// pauses ("暂停: 对冲单被拒: ..."), sends the hedge again when the hedge
// contract's book moves and quotes again once one is accepted. A hedge for
// a contract whose market is closed waits for its session; one resting on
// another contract whose book moved away from it is priced again. What its
// own fills hold on a contract that expires is hedged again, and a hedge
// contract that expired pauses it. Its quotes keep a tick clear of its own
// hedges on the quoted contract, so that its orders never trade with each
// other. It acts through the library's commands only and is stepped by its
// owner after each update step. A pause after a fill longer than the clock
// can count lasts until the script sets another.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvlib/content_node.h"
#include "corvlib/lum_api.h"

namespace corvlib {
namespace md {
struct Instrument;
}
namespace future {
struct Position;
}

namespace extension {

class OwnOrders;
struct OwnFill;

// The status text while the strategy quotes; lots waiting for a hedge may
// follow it, and it still quotes.
inline constexpr std::string_view kMarketMakerRunning = "运行中: 做市运行中";
inline bool IsRunningStatus(std::string_view status_msg) {
  return status_msg.starts_with(kMarketMakerRunning);
}

class MarketMakerStrategy {
 public:
  // Parameters may be written before Init.
  static std::shared_ptr<MarketMakerStrategy> Create(std::shared_ptr<LumApi> api);

  // One step on the calling thread: the number of commands sent.
  virtual int RunOnce();
  // Binds the strategy to the account and to `quote`, and starts it.
  virtual void Init(const std::string& account_key);
  // Stops quoting and cancels its orders (the cancellations complete in
  // later steps); the reason becomes the status text.
  virtual void Cancel(const std::string& reason);
  virtual ~MarketMakerStrategy();
  // Its owner steps it no more (the API object closed): a running strategy
  // stops with `reason` as its status text, sending nothing. One already
  // stopped keeps its text.
  void Halt(const std::string& reason);

  bool running = false;
  std::string status_msg;
  int32_t trading_unit = 0;  // its orders' unit and its position's; read by Init
  int32_t quote_spread = 1;  // ticks between the bid and the ask quoted
  int32_t quote_volume = 0;  // lots on each side; 0 quotes nothing
  int32_t quote_spread_2 = 0;
  int32_t quote_volume_2 = 0;
  int32_t min_position_volume = 0;  // kept for the parameter set; not used here
  int32_t bid_min_volume = 0;       // best bid volume below it: the bid steps back a tick
  int32_t ask_min_volume = 0;
  bool use_quote_command = false;  // the simulated exchange has no quote command
  int32_t spread_limit = 100;
  int32_t price_limit = 1;
  std::map<int32_t, bool> time_points;  // HHMMSS -> true where quoting starts
  int32_t net_position_limit = 100;
  double close_profit_limit = 10000.0;
  double move_speed_limit = 0;  // kept for the parameter set; not used here
  double pause_seconds_when_trade = 0;
  bool run_hedge = false;
  std::string hedge_instrument_id;  // empty: the quoted instrument
  int32_t hedge_order_max_price_adjust = 0;
  std::shared_ptr<ContentNode<md::Instrument>> quote;

  // Whether any of its own orders (quotes and hedges) is sent and not ended
  // yet: what a cancel waits for.
  bool HasAliveOrders() const;
  // Ids of its accepted orders still alive.
  std::vector<std::string> AliveOrderIds() const;

 protected:
  explicit MarketMakerStrategy(std::shared_ptr<LumApi> api);

 private:
  struct Quote {
    int32_t level;
    int32_t direction;
    double price;
    int32_t volume;
  };

  // The reason to pause now, empty when the strategy may quote.
  std::string PauseReason(const md::Instrument& book, const future::Position* position) const;
  bool InsideTimePoints(int64_t datetime) const;
  std::vector<Quote> WantedQuotes(const md::Instrument& book) const;
  // Moves wanted quotes a tick clear of own hedges resting on the quoted
  // contract; a quote pushed past a daily limit is left out.
  void KeepClearOfHedges(std::vector<Quote>& wanted, const md::Instrument& book) const;
  int Requote(const std::vector<Quote>& wanted);
  // Hedge orders go to `hedge_instrument_id` (empty: the quoted instrument).
  void FollowHedgeContract();
  // Follows the hedge orders; what they leave unfilled waits for a hedge.
  void RefreshHedges();
  // Counts a fill of its own on `symbol` as held there.
  void Hold(const std::string& symbol, const OwnFill& fill);
  // What it held on a contract that expired waits for a hedge again.
  void DropExpiredLegs();
  bool HedgeContractExpired() const;
  // Cancels hedges resting on another contract that its book has moved away
  // from; the number of commands sent.
  int RepriceLeftBehind();
  // Adds a fill (or what a hedge left) to the lots waiting for a hedge,
  // netted against those of the other direction.
  void AddUnhedged(OwnFill fill);
  // Sends the lots waiting as one net hedge order; the number of commands sent.
  int Hedge(double quoted_tick);
  // Cancels own hedges out against `direction` until what they leave covers
  // `volume`; whether any is still out.
  bool CancelOpposingHedges(int32_t direction, int32_t volume, int* sent);
  // Cancels own quotes that a hedge at `price` in `direction` on the quoted
  // contract would trade with; whether any is still out.
  bool CancelCrossedQuotes(int32_t direction, double price, int* sent);
  // Hedge books on `symbol`: the current one and those left behind.
  std::vector<OwnOrders*> HedgeBooksOn(const std::string& symbol) const;
  std::vector<OwnOrders*> OrderBooks() const;
  int32_t UnhedgedVolume() const;
  // The net lots waiting for a hedge: those without a hedge order out, and
  // while hedges are refused, those of hedges not accepted yet.
  int64_t WaitingVolume() const;
  // `status` followed by the lots waiting for a hedge, if any, and why the
  // last hedge was refused when `name_refusal`.
  std::string WithUnhedged(std::string status, bool name_refusal = true) const;

  std::shared_ptr<LumApi> api_;
  std::string account_key_;
  int32_t unit_ = 0;
  std::string symbol_;
  std::unique_ptr<OwnOrders> quotes_;
  std::unique_ptr<OwnOrders> hedges_;
  std::vector<std::unique_ptr<OwnOrders>> old_hedges_;  // cancelled, on contracts left behind
  std::string hedge_symbol_;
  std::vector<OwnFill> unhedged_;  // fill volumes without a hedge order out, all one direction
  std::map<std::string, int64_t> held_;  // net lots its own fills put on each contract
  std::string hedge_refusal_;            // why the last hedge was refused, until one is accepted
  std::string quote_refusal_;            // why the last quote was refused, until one is accepted
  bool waits_for_market_ = false;        // quotes refused for the hours, until one is accepted
  std::string stopped_as_;               // the status text Cancel gave
  std::optional<Quote> held_hedge_;      // a hedge waiting for the own quotes it would cross to end
  int64_t last_fill_ = 0;                // quote time of the last fill; 0 none
  int64_t requote_instant_ = 0;          // quote time of the quote changes counted
  int requotes_ = 0;                     // steps that changed quotes at that time
};

}  // namespace extension
}  // namespace corvlib
