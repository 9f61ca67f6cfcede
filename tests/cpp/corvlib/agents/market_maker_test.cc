// The market-making strategy: against a scripted library for its rules, and
// on a simulated backtest book for its quoting.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "agent_fixture.h"
#include "corvlib/market_maker_strategy.h"
#include "corvlib/md_commands.h"
#include "corvlib/record_keys.h"
#include "corvlib/target_pos_agent.h"
#include "support/fake_library.h"

namespace corvlib::testing {
namespace {

using extension::MarketMakerStrategy;

// A library that accepts every order and files its record, with a book the
// test sets.
class ScriptedBook {
 public:
  ScriptedBook() {
    library->answer = [this](UserCommand& command) {
      if (auto* insert = dynamic_cast<future::InsertOrder*>(&command); insert && closed) {
        insert->result_code = kCodeNotTrading;
        insert->result_message = "合约 DCE.m2205 当前为非交易时段, 不能下单";
        return;
      }
      if (auto* insert = dynamic_cast<future::InsertOrder*>(&command);
          insert && refusals.count(insert->instrument_id)) {
        insert->result_code = kCodeRefused;
        insert->result_message = refusals[insert->instrument_id];
        return;
      }
      if (auto* insert = dynamic_cast<future::InsertOrder*>(&command)) {
        insert->order_id = std::to_string(++count_);
        auto order = std::make_shared<future::Order>();
        order->user_id = insert->user_key;
        order->order_id = insert->order_id;
        order->direction = insert->direction;
        order->offset = insert->offset;
        order->limit_price = insert->limit_price;
        order->volume_orign = order->volume_left = insert->volume;
        library->File(order);
      } else if (auto* cancel = dynamic_cast<future::CancelOrder*>(&command)) {
        Finish(cancel->order_id, false);
      }
    };
    SetBook(3000, 3001);
  }

  void SetBook(double bid, double ask, const char* at = "2021-12-14 10:00:00",
               const std::string& instrument_id = "m2205") {
    auto book = std::make_shared<md::Instrument>();
    book->symbol = "DCE." + instrument_id;
    book->exchange_id = "DCE";
    book->instrument_id = instrument_id;
    book->price_tick = tick;
    book->bid_price[0] = bid;
    book->ask_price[0] = ask;
    book->bid_volume[0] = book->ask_volume[0] = 10;
    book->upper_limit = upper_limit;
    book->lower_limit = lower_limit;
    book->datetime = At(at);
    book->expired = expired.count(instrument_id) > 0;
    library->File(book);
  }
  void SetPosition(int long_today, double close_profit = 0, int32_t unit = 0) {
    auto position = std::make_shared<future::Position>();
    position->user_id = "mm";
    position->unit_id = unit;
    position->exchange_id = "DCE";
    position->instrument_id = "m2205";
    position->sides[future::Position::kLong1].volume_today = long_today;
    position->sides[future::Position::kLong1].close_profit = close_profit;
    library->File(position);
  }
  // Ends an order, filled or cancelled.
  void Finish(const std::string& order_id, bool filled) {
    auto node = library->GetNodeDb()->FindNode<future::Order>("mm|" + order_id);
    auto order = std::make_shared<future::Order>(*node->current.load());
    if (filled) order->volume_left = 0;
    order->status = future::kFinished;
    library->File(order);
  }
  // Fills part of an order, which stays alive.
  void Trade(const std::string& order_id, int32_t volume) {
    auto node = library->GetNodeDb()->FindNode<future::Order>("mm|" + order_id);
    auto order = std::make_shared<future::Order>(*node->current.load());
    order->volume_left -= volume;
    library->File(order);
  }
  // The orders sent for an instrument, in order.
  std::vector<std::shared_ptr<future::InsertOrder>> InsertsOn(const std::string& instrument_id) {
    std::vector<std::shared_ptr<future::InsertOrder>> found;
    for (auto& insert : library->Sent<future::InsertOrder>()) {
      if (insert->instrument_id == instrument_id) found.push_back(insert);
    }
    return found;
  }
  std::shared_ptr<MarketMakerStrategy> Start(int32_t unit = 0) {
    auto strategy = MarketMakerStrategy::Create(library);
    strategy->trading_unit = unit;
    strategy->quote = library->GetNodeDb()->FindNode<md::Instrument>("DCE.m2205");
    strategy->quote_volume = 1;
    strategy->quote_spread = 1;
    strategy->time_points = {{90000, true}, {113000, false}, {210000, true}, {250000, false}};
    strategy->Init("mm");
    return strategy;
  }
  // One wait_update: the library's step, then the strategy's.
  void Step(MarketMakerStrategy& strategy, int times = 1) {
    for (int i = 0; i < times; ++i) {
      library->RunOnce();
      strategy.RunOnce();
    }
  }
  // Alive quote orders as (direction, price).
  std::vector<std::pair<int32_t, double>> Alive(const MarketMakerStrategy& strategy) {
    std::vector<std::pair<int32_t, double>> alive;
    for (const auto& id : strategy.AliveOrderIds()) {
      auto order = library->GetNodeDb()->FindNode<future::Order>("mm|" + id)->current.load();
      alive.emplace_back(order->direction, order->limit_price);
    }
    std::sort(alive.begin(), alive.end());
    return alive;
  }

  std::shared_ptr<lumora2::testing::FakeLibrary> library =
      std::make_shared<lumora2::testing::FakeLibrary>();
  // The instrument's terms, as the next SetBook files them.
  double tick = 1;
  double upper_limit = 3300;
  double lower_limit = 2700;
  bool closed = false;  // the exchange refuses orders as out of trading hours
  std::map<std::string, std::string> refusals;  // instrument id -> why its orders are refused
  std::set<std::string> expired;                // instrument ids filed as expired

 private:
  int count_ = 0;
};

using Alive = std::vector<std::pair<int32_t, double>>;

TEST(MarketMaker, QuotesBothSidesAndRequotesWhenTheBookMoves) {
  ScriptedBook market;
  auto strategy = market.Start();
  market.Step(*strategy, 3);
  EXPECT_TRUE(strategy->running);
  EXPECT_EQ(strategy->status_msg, "运行中: 做市运行中");
  EXPECT_EQ(market.Alive(*strategy), (Alive{{future::kBuy, 3000}, {future::kSell, 3001}}));
  const size_t sent = market.library->sent.size();
  market.Step(*strategy, 3);
  EXPECT_EQ(market.library->sent.size(), sent);  // an unchanged book changes nothing

  market.SetBook(3004, 3005);
  market.Step(*strategy, 4);
  EXPECT_EQ(market.Alive(*strategy), (Alive{{future::kBuy, 3004}, {future::kSell, 3005}}));
  EXPECT_EQ(market.library->Sent<future::CancelOrder>().size(), 2u);

  // A wider quote spread sits around the middle; a second level further out.
  strategy->quote_spread = 3;
  strategy->quote_volume_2 = 1;
  strategy->quote_spread_2 = 2;
  market.Step(*strategy, 4);
  EXPECT_EQ(market.Alive(*strategy), (Alive{{future::kBuy, 3001},
                                            {future::kBuy, 3003},
                                            {future::kSell, 3006},
                                            {future::kSell, 3008}}));
}

// Quotes refused because the market does not trade are not resent at every
// step: the strategy says it waits for the market, and once the book moves
// on it quotes again.
TEST(MarketMaker, WaitsForTheBookToMoveAfterAClosedMarketRefusesItsQuotes) {
  ScriptedBook market;
  market.closed = true;
  auto strategy = market.Start();
  market.Step(*strategy, 3);
  const size_t refused = market.library->Sent<future::InsertOrder>().size();
  EXPECT_EQ(refused, 2u);
  market.Step(*strategy, 10);
  EXPECT_EQ(market.library->Sent<future::InsertOrder>().size(), refused);
  EXPECT_TRUE(market.Alive(*strategy).empty());
  EXPECT_EQ(strategy->status_msg, "暂停: 合约 DCE.m2205 当前为非交易时段, 等待开市");
  // Still closed when the book moves: refused again, still waiting.
  market.SetBook(3000, 3001, "2021-12-14 10:00:01");
  market.Step(*strategy, 3);
  EXPECT_EQ(market.library->Sent<future::InsertOrder>().size(), refused + 2);
  EXPECT_EQ(strategy->status_msg, "暂停: 合约 DCE.m2205 当前为非交易时段, 等待开市");

  // Open again: it says it waits until a quote is accepted, not merely sent.
  market.closed = false;
  market.SetBook(3000, 3001, "2021-12-14 10:00:02");
  std::vector<std::string> statuses;
  for (int i = 0; i < 3; ++i) {
    market.Step(*strategy);
    statuses.push_back(strategy->status_msg);
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"暂停: 合约 DCE.m2205 当前为非交易时段, 等待开市",
                                                "运行中: 做市运行中", "运行中: 做市运行中"}));
  EXPECT_EQ(market.Alive(*strategy), (Alive{{future::kBuy, 3000}, {future::kSell, 3001}}));
}

// A quote refused for another reason (funds) while the other is accepted:
// the pause names that refusal at every step until a quote is accepted again,
// never a closed market.
TEST(MarketMaker, AQuoteRefusedBesideAnAcceptedOneNamesItsRefusal) {
  ScriptedBook market;
  auto strategy = market.Start();
  market.Step(*strategy, 3);
  auto ask = market.InsertsOn("m2205")[1];
  ASSERT_EQ(ask->direction, future::kSell);
  market.Finish(ask->order_id, true);
  market.refusals["m2205"] = "可用资金不足";
  std::set<std::string> statuses;
  for (int i = 0; i < 6; ++i) {
    market.Step(*strategy);
    statuses.insert(strategy->status_msg);
  }
  EXPECT_EQ(statuses,
            (std::set<std::string>{"运行中: 做市运行中", "暂停: 报价单被拒: 可用资金不足"}));
  EXPECT_EQ(strategy->status_msg, "暂停: 报价单被拒: 可用资金不足");
  EXPECT_EQ(market.Alive(*strategy), (Alive{{future::kBuy, 3000}}));
  // The book moves and the quote is taken again: running.
  market.refusals.clear();
  market.SetBook(3000, 3001, "2021-12-14 10:00:01");
  market.Step(*strategy, 3);
  EXPECT_EQ(strategy->status_msg, "运行中: 做市运行中");
  EXPECT_EQ(market.Alive(*strategy), (Alive{{future::kBuy, 3000}, {future::kSell, 3001}}));
}

// A maker in a trading unit quotes and hedges there, and reads that unit's
// position: its closes, its net position limit. Another unit's position is
// no concern of it.
TEST(MarketMaker, TradesInItsTradingUnitOnly) {
  ScriptedBook market;
  market.SetPosition(1, 0, 2);
  // Unit 0 holds the opposite side: read there, the bid would close and the
  // ask open.
  auto unit_0 = std::make_shared<future::Position>();
  unit_0->user_id = "mm";
  unit_0->exchange_id = "DCE";
  unit_0->instrument_id = "m2205";
  unit_0->sides[future::Position::kShort1].volume_today = 500;
  market.library->File(unit_0);
  auto strategy = market.Start(2);
  strategy->run_hedge = true;
  market.Step(*strategy, 3);
  EXPECT_EQ(strategy->status_msg, "运行中: 做市运行中");
  auto quotes = market.InsertsOn("m2205");
  ASSERT_EQ(quotes.size(), 2u);
  std::map<int32_t, int32_t> offsets;  // by direction
  for (const auto& insert : quotes) {
    EXPECT_EQ(insert->trading_unit, 2);
    offsets[insert->direction] = insert->offset;
  }
  // Unit 2 holds a long lot: the ask closes it.
  EXPECT_EQ(offsets, (std::map<int32_t, int32_t>{{future::kBuy, future::kOpen},
                                                 {future::kSell, future::kClose}}));

  market.Finish(quotes[0]->order_id, true);
  market.Step(*strategy, 2);
  auto sent = market.InsertsOn("m2205");
  ASSERT_GT(sent.size(), 2u);
  EXPECT_EQ(sent[2]->volume, 1);  // the hedge of the fill, closing unit 2's long
  EXPECT_EQ(sent[2]->direction, future::kSell);
  EXPECT_EQ(sent[2]->offset, future::kClose);
  for (const auto& insert : sent) EXPECT_EQ(insert->trading_unit, 2);

  market.SetPosition(101, 0, 2);
  market.Step(*strategy, 2);
  EXPECT_EQ(strategy->status_msg, "暂停: 净持仓 101 超过阈值 100");
}

TEST(MarketMaker, PausesForEachReasonWithItsTextAndCancelsItsQuotes) {
  struct Case {
    const char* name;
    std::function<void(ScriptedBook&)> change;
    const char* status;
  };
  const Case cases[] = {
      {"morning break", [](ScriptedBook& m) { m.SetBook(3000, 3001, "2021-12-14 12:00:00"); },
       "暂停: 不在做市时间段内"},
      {"after the night", [](ScriptedBook& m) { m.SetBook(3000, 3001, "2021-12-15 01:30:00"); },
       "暂停: 不在做市时间段内"},
      {"one-sided", [](ScriptedBook& m) { m.SetBook(3000, NAN); }, "暂停: 单边市场"},
      {"spread", [](ScriptedBook& m) { m.SetBook(3000, 3101); },
       "暂停: 盘口价差 101 跳超过阈值 100"},
      {"limit up", [](ScriptedBook& m) { m.SetBook(3299, 3300); }, "暂停: 价格接近涨跌停板"},
      {"limit down", [](ScriptedBook& m) { m.SetBook(2700, 2701); }, "暂停: 价格接近涨跌停板"},
      {"net position", [](ScriptedBook& m) { m.SetPosition(101); },
       "暂停: 净持仓 101 超过阈值 100"},
      {"close loss", [](ScriptedBook& m) { m.SetPosition(1, -10000.5); },
       "暂停: 平仓亏损 10000.5 超过阈值 10000"},
  };
  for (const auto& c : cases) {
    ScriptedBook market;
    auto strategy = market.Start();
    market.Step(*strategy, 3);
    ASSERT_EQ(market.Alive(*strategy).size(), 2u) << c.name;
    c.change(market);
    market.Step(*strategy, 3);
    EXPECT_EQ(strategy->status_msg, c.status) << c.name;
    EXPECT_TRUE(strategy->running) << c.name;
    EXPECT_TRUE(market.Alive(*strategy).empty()) << c.name;
    EXPECT_FALSE(strategy->HasAliveOrders()) << c.name;
  }
}

// Each threshold pauses only once it is exceeded (or the book is closer to a
// daily limit than price_limit ticks): at the threshold it still quotes.
TEST(MarketMaker, PausesPastItsThresholdsNotAtThem) {
  using Change = std::function<void(ScriptedBook&, MarketMakerStrategy&)>;
  struct Case {
    const char* name;
    Change change;
    const char* status;
  };
  const char* running = "运行中: 做市运行中";
  const char* near_limit = "暂停: 价格接近涨跌停板";
  // A book in ticks of 0.2 between daily limits of 90 and 100, paused within
  // three ticks of either: differences of such prices are not exact in binary.
  const auto fine_ticks = [](double bid, double ask) -> Change {
    return [=](ScriptedBook& m, MarketMakerStrategy& s) {
      s.price_limit = 3;
      m.tick = 0.2;
      m.upper_limit = 100.0;
      m.lower_limit = 90.0;
      m.SetBook(bid, ask);
    };
  };
  const Case cases[] = {
      {"net position at the limit", [](ScriptedBook& m, auto&) { m.SetPosition(100); }, running},
      {"net position past the limit", [](ScriptedBook& m, auto&) { m.SetPosition(101); },
       "暂停: 净持仓 101 超过阈值 100"},
      {"net position at a set limit",
       [](ScriptedBook& m, MarketMakerStrategy& s) {
         s.net_position_limit = 5;
         m.SetPosition(5);
       },
       running},
      {"net position past a set limit",
       [](ScriptedBook& m, MarketMakerStrategy& s) {
         s.net_position_limit = 5;
         m.SetPosition(6);
       },
       "暂停: 净持仓 6 超过阈值 5"},
      {"spread at the limit", [](ScriptedBook& m, auto&) { m.SetBook(3000, 3100); }, running},
      {"spread past the limit", [](ScriptedBook& m, auto&) { m.SetBook(3000, 3101); },
       "暂停: 盘口价差 101 跳超过阈值 100"},
      {"spread at a set limit",
       [](ScriptedBook& m, MarketMakerStrategy& s) {
         s.spread_limit = 3;
         m.SetBook(3000, 3003);
       },
       running},
      {"ask price_limit ticks below the upper limit",
       [](ScriptedBook& m, auto&) { m.SetBook(3298, 3299); }, running},
      {"ask at the upper limit", [](ScriptedBook& m, auto&) { m.SetBook(3299, 3300); }, near_limit},
      {"bid price_limit ticks above the lower limit",
       [](ScriptedBook& m, auto&) { m.SetBook(2701, 2702); }, running},
      {"bid at the lower limit", [](ScriptedBook& m, auto&) { m.SetBook(2700, 2701); }, near_limit},
      {"three ticks of 0.2 from the upper limit", fine_ticks(99.2, 99.4), running},
      {"three ticks of 0.2 from the lower limit", fine_ticks(90.6, 90.8), running},
      {"two ticks of 0.2 from the upper limit", fine_ticks(99.4, 99.6), near_limit},
      {"close loss at the limit", [](ScriptedBook& m, auto&) { m.SetPosition(1, -10000); },
       running},
      {"close loss past the limit", [](ScriptedBook& m, auto&) { m.SetPosition(1, -10000.5); },
       "暂停: 平仓亏损 10000.5 超过阈值 10000"},
      {"close loss at a set limit",
       [](ScriptedBook& m, MarketMakerStrategy& s) {
         s.close_profit_limit = 250.5;
         m.SetPosition(1, -250.5);
       },
       running},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBook market;
    auto strategy = market.Start();
    market.Step(*strategy, 3);
    ASSERT_EQ(strategy->status_msg, running);
    c.change(market, *strategy);
    market.Step(*strategy, 3);
    EXPECT_EQ(strategy->status_msg, c.status);
    EXPECT_EQ(market.Alive(*strategy).empty(), std::string(c.status) != running);
  }
}

TEST(MarketMaker, QuotesInsideNightPointsWrittenPast24Hours) {
  ScriptedBook market;
  market.SetBook(3000, 3001, "2021-12-15 00:30:00");
  auto strategy = market.Start();
  market.Step(*strategy, 3);
  EXPECT_EQ(strategy->status_msg, "运行中: 做市运行中");
}

TEST(MarketMaker, HedgesAFillAndPausesAfterIt) {
  ScriptedBook market;
  auto strategy = market.Start();
  strategy->run_hedge = true;
  strategy->hedge_order_max_price_adjust = 2;
  strategy->pause_seconds_when_trade = 5;
  market.Step(*strategy, 3);
  auto buy = market.library->Sent<future::InsertOrder>()[0];
  ASSERT_EQ(buy->direction, future::kBuy);
  market.Finish(buy->order_id, true);
  market.SetPosition(1);
  market.Step(*strategy, 3);
  EXPECT_EQ(strategy->status_msg, "暂停: 成交后暂停 5 秒");
  auto inserts = market.library->Sent<future::InsertOrder>();
  std::vector<std::shared_ptr<future::InsertOrder>> sells;
  for (const auto& insert : inserts) {
    if (insert->direction == future::kSell && insert->limit_price == 2998) sells.push_back(insert);
  }
  ASSERT_EQ(sells.size(), 1u);  // the hedge: two ticks towards the book, closing the long
  EXPECT_EQ(sells[0]->offset, future::kClose);
  EXPECT_EQ(sells[0]->volume, 1);
  EXPECT_EQ(sells[0]->instrument_id, "m2205");

  market.SetBook(3000, 3001, "2021-12-14 10:00:06");
  market.Step(*strategy, 3);
  EXPECT_EQ(strategy->status_msg, "运行中: 做市运行中");
}

// Fills the strategy's first bid quote and lets it hedge.
void FillTheBid(ScriptedBook& market, MarketMakerStrategy& strategy) {
  market.Step(strategy, 3);
  auto bid = market.InsertsOn("m2205")[0];
  EXPECT_EQ(bid->direction, future::kBuy);
  market.Finish(bid->order_id, true);
  market.Step(strategy, 2);
}

// Starts a strategy hedging on DCE.m2209 (book 3100 / 3101), its hedges
// resting a tick away from the book, and fills its bid quote: a sell hedge of
// one lot rests on m2209.
std::shared_ptr<MarketMakerStrategy> StartHedged(ScriptedBook& market) {
  market.SetBook(3100, 3101, "2021-12-14 10:00:00", "m2209");
  auto strategy = market.Start();
  strategy->run_hedge = true;
  strategy->hedge_instrument_id = "DCE.m2209";
  strategy->hedge_order_max_price_adjust = -1;
  FillTheBid(market, *strategy);
  EXPECT_EQ(market.InsertsOn("m2209").size(), 1u);
  return strategy;
}

struct SentHedge {
  int32_t direction;
  int32_t volume;
  double price;
  bool operator==(const SentHedge&) const = default;
};

void PrintTo(const SentHedge& h, std::ostream* os) {
  *os << (h.direction == future::kBuy ? "buy " : "sell ") << h.volume << " at " << h.price;
}

std::vector<SentHedge> HedgesOn(ScriptedBook& market, const std::string& instrument_id) {
  std::vector<SentHedge> hedges;
  for (const auto& insert : market.InsertsOn(instrument_id)) {
    hedges.push_back({insert->direction, insert->volume, insert->limit_price});
  }
  return hedges;
}

// A hedge cancelled at the close is sent again once the market trades; while
// it waits, the status text counts the lots without a hedge.
TEST(MarketMakerHedges, HedgesAgainWhatTheCloseCancelled) {
  ScriptedBook market;
  auto strategy = StartHedged(market);
  const std::string running = "运行中: 做市运行中";
  EXPECT_EQ(strategy->status_msg, running);  // a hedge resting is a hedge out

  market.closed = true;  // the close cancels the hedge; orders are refused
  market.Finish(market.InsertsOn("m2209")[0]->order_id, false);
  market.Step(*strategy, 6);
  EXPECT_EQ(strategy->status_msg, running + ", 1 手待对冲");
  EXPECT_TRUE(strategy->running);
  // Sent once more and refused, then quiet while the book stands still.
  EXPECT_EQ(HedgesOn(market, "m2209"),
            (std::vector<SentHedge>{{future::kSell, 1, 3101}, {future::kSell, 1, 3101}}));

  market.closed = false;  // the next open: its own book prices the hedge
  market.SetBook(3090, 3091, "2021-12-14 10:00:05", "m2209");
  market.SetBook(3000, 3001, "2021-12-14 10:00:05");
  market.Step(*strategy, 2);
  EXPECT_EQ(HedgesOn(market, "m2209").back(), (SentHedge{future::kSell, 1, 3091}));
  EXPECT_EQ(strategy->status_msg, running);

  // Stopped with the hedge out: cancelled with everything, and counted.
  strategy->Cancel("停止");
  market.Step(*strategy, 3);
  EXPECT_FALSE(strategy->HasAliveOrders());
  EXPECT_EQ(strategy->status_msg, "停止, 1 手待对冲");
}

// On the quoted contract a hedge is priced from its fill: what a partly
// filled hedge left is sent again at that price, wherever the book went.
TEST(MarketMakerHedges, HedgesAgainWhatAPartlyFilledHedgeLeft) {
  ScriptedBook market;
  auto strategy = market.Start();
  strategy->run_hedge = true;
  strategy->quote_volume = 3;
  FillTheBid(market, *strategy);
  // Sells at the bid's price are hedges (the ask is quoted a tick above).
  auto hedges = [&] {
    std::vector<std::shared_ptr<future::InsertOrder>> sells;
    for (const auto& insert : market.InsertsOn("m2205")) {
      if (insert->direction == future::kSell && insert->limit_price == 3000) {
        sells.push_back(insert);
      }
    }
    return sells;
  };
  ASSERT_EQ(hedges().size(), 1u);
  auto hedge = hedges()[0];
  ASSERT_EQ(hedge->volume, 3);

  market.Trade(hedge->order_id, 1);
  market.Finish(hedge->order_id, false);
  market.SetBook(3010, 3011, "2021-12-14 10:00:01");
  market.Step(*strategy, 2);
  ASSERT_EQ(hedges().size(), 2u);
  EXPECT_EQ(hedges()[1]->volume, 2);
}

// Hedges the exchange refuses pause the maker (its exposure cannot be
// hedged): quotes are cancelled, the net hedge is sent again when the hedge
// contract's book moves, and quoting resumes once a hedge is accepted.
TEST(MarketMakerHedges, RefusedHedgesPauseTheMakerUntilOneIsAccepted) {
  ScriptedBook market;
  market.refusals["m2209"] = "可用资金不足";
  auto strategy = StartHedged(market);
  market.Step(*strategy, 6);
  EXPECT_EQ(strategy->status_msg, "暂停: 对冲单被拒: 可用资金不足, 1 手待对冲");
  EXPECT_TRUE(market.Alive(*strategy).empty());
  EXPECT_EQ(HedgesOn(market, "m2209").size(), 1u);
  const size_t quoted = market.InsertsOn("m2205").size();

  market.SetBook(3100, 3101, "2021-12-14 10:00:01", "m2209");  // moved, refused again
  // The lot still waits while the hedge sent again is not answered yet.
  for (int i = 0; i < 6; ++i) {
    market.Step(*strategy);
    EXPECT_EQ(strategy->status_msg, "暂停: 对冲单被拒: 可用资金不足, 1 手待对冲") << i;
  }
  EXPECT_EQ(HedgesOn(market, "m2209").size(), 2u);
  EXPECT_EQ(market.InsertsOn("m2205").size(), quoted);  // no quote while paused

  market.refusals.clear();
  market.SetBook(3100, 3101, "2021-12-14 10:00:02", "m2209");
  market.Step(*strategy, 3);
  EXPECT_EQ(HedgesOn(market, "m2209"),
            (std::vector<SentHedge>{
                {future::kSell, 1, 3101}, {future::kSell, 1, 3101}, {future::kSell, 1, 3101}}));
  EXPECT_EQ(strategy->status_msg, "运行中: 做市运行中");
  EXPECT_EQ(strategy->AliveOrderIds().size(), 3u);  // two quotes and the hedge
}

// Fills on both sides are hedged as one net order on the hedge contract (or
// none when they cancel out); the status counts the net lots waiting.
TEST(MarketMakerHedges, OppositeFillsAreHedgedAsOneNetOrder) {
  struct Case {
    int32_t bid_filled;
    int32_t ask_filled;
    std::vector<SentHedge> hedges;
  };
  const Case cases[] = {
      {3, 1, {{future::kSell, 2, 3101}}},
      {2, 2, {}},
      {1, 3, {{future::kBuy, 2, 3100}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bid_filled) + " bought, " + std::to_string(c.ask_filled) +
                 " sold");
    for (const bool refused : {false, true}) {
      ScriptedBook market;
      if (refused) market.refusals["m2209"] = "可用资金不足";
      market.SetBook(3100, 3101, "2021-12-14 10:00:00", "m2209");
      auto strategy = market.Start();
      strategy->quote_volume = 3;
      strategy->run_hedge = true;
      strategy->hedge_instrument_id = "DCE.m2209";
      strategy->hedge_order_max_price_adjust = -1;
      market.Step(*strategy, 3);
      auto quotes = market.InsertsOn("m2205");
      ASSERT_EQ(quotes.size(), 2u);
      market.Trade(quotes[0]->order_id, c.bid_filled);
      market.Trade(quotes[1]->order_id, c.ask_filled);
      market.Step(*strategy, 3);
      EXPECT_EQ(HedgesOn(market, "m2209"), c.hedges);
      const int32_t net = std::abs(c.bid_filled - c.ask_filled);
      EXPECT_EQ(strategy->status_msg, !refused || net == 0 ? std::string("运行中: 做市运行中")
                                                           : "暂停: 对冲单被拒: 可用资金不足, " +
                                                                 std::to_string(net) + " 手待对冲");
    }
  }
}

// A fill against the resting hedge's direction cancels that hedge instead of
// sending an opposite one: two own hedges never rest against each other.
TEST(MarketMakerHedges, AnOppositeFillCancelsTheRestingHedge) {
  ScriptedBook market;
  auto strategy = StartHedged(market);  // a sell hedge rests on m2209
  auto hedge = market.InsertsOn("m2209")[0];
  std::shared_ptr<future::InsertOrder> ask;
  for (const auto& insert : market.InsertsOn("m2205")) {
    if (insert->direction == future::kSell) ask = insert;
  }
  ASSERT_TRUE(ask);
  market.Finish(ask->order_id, true);
  for (int i = 0; i < 4; ++i) {
    market.Step(*strategy);
    std::set<int32_t> resting;
    for (const auto& insert : market.InsertsOn("m2209")) {
      auto node = market.library->GetNodeDb()->FindNode<future::Order>("mm|" + insert->order_id);
      if (!node || node->current.load()->status == future::kAlive)
        resting.insert(insert->direction);
    }
    EXPECT_LE(resting.size(), 1u) << "step " << i;
  }
  EXPECT_EQ(HedgesOn(market, "m2209"), (std::vector<SentHedge>{{future::kSell, 1, 3101}}));
  auto cancels = market.library->Sent<future::CancelOrder>();
  ASSERT_FALSE(cancels.empty());
  EXPECT_EQ(cancels[0]->order_id, hedge->order_id);
  EXPECT_EQ(strategy->status_msg, "运行中: 做市运行中");
}

// A hedge on the quoted contract priced through the maker's own opposite
// quote would trade with it: the quote keeps a tick off the hedge, and the
// hedge still goes out with a second level of quotes that could take turns
// in its way.
TEST(MarketMakerHedges, AHedgeNeverCrossesTheMakersOwnQuote) {
  for (const bool bid_filled : {true, false}) {
    for (const bool second_level : {false, true}) {
      SCOPED_TRACE(std::string(bid_filled ? "bid filled" : "ask filled") +
                   (second_level ? ", two levels" : ""));
      ScriptedBook market;
      auto strategy = market.Start();
      strategy->run_hedge = true;
      strategy->hedge_order_max_price_adjust = 3;  // three ticks through the fill's price
      if (second_level) strategy->quote_volume_2 = strategy->quote_spread_2 = 1;
      market.Step(*strategy, 3);
      auto quotes = market.InsertsOn("m2205");
      ASSERT_EQ(quotes.size(), second_level ? 4u : 2u);
      market.Finish(quotes[bid_filled ? 0 : 1]->order_id, true);
      for (int i = 0; i < 6; ++i) {
        market.Step(*strategy);
        double highest_bid = 0;
        double lowest_ask = 1e9;
        for (const auto& [direction, price] : market.Alive(*strategy)) {
          if (direction == future::kBuy) highest_bid = std::max(highest_bid, price);
          if (direction == future::kSell) lowest_ask = std::min(lowest_ask, price);
        }
        EXPECT_LT(highest_bid, lowest_ask) << "step " << i;
      }
      // The hedge and every quote rest.
      EXPECT_EQ(market.Alive(*strategy).size(), second_level ? 5u : 3u);
      EXPECT_EQ(strategy->status_msg, "运行中: 做市运行中");
    }
  }
}

// Orders sent in one step, by the maker or a task on the same account, each
// leave the lots the others will close: two bids never both close the same
// short, and a task beside them opens rather than be refused.
TEST(MarketMakerHedges, OrdersOfOneStepNeverCloseTheSameLots) {
  ScriptedBook market;
  auto position = std::make_shared<future::Position>();
  position->user_id = "mm";
  position->exchange_id = "DCE";
  position->instrument_id = "m2205";
  position->sides[future::Position::kShort1].volume_his = 2;
  market.library->File(position);
  // Bidding at the bid as the maker does: a buy at the ask would wait for the
  // maker's ask quote there to end.
  auto task = extension::TargetPosAgent::Create(market.library, "mm", "DCE.m2205", 0, "PASSIVE",
                                                "今昨,开", nullptr);
  for (int i = 0; i < 2; ++i) {  // its quote is retained: it sends orders at its next step
    market.library->RunOnce();
    ASSERT_GE(task->RunOnce(), 0);
  }
  auto strategy = market.Start();
  strategy->quote_volume = 2;
  strategy->quote_volume_2 = 2;
  strategy->quote_spread_2 = 1;
  task->SetTargetVolume(0);
  market.library->RunOnce();
  strategy->RunOnce();
  ASSERT_GE(task->RunOnce(), 0) << task->error_msg;
  std::vector<std::pair<int32_t, int32_t>> buys;  // offset and volume, as sent
  for (const auto& insert : market.InsertsOn("m2205")) {
    if (insert->direction == future::kBuy) buys.emplace_back(insert->offset, insert->volume);
  }
  EXPECT_EQ(buys, (std::vector<std::pair<int32_t, int32_t>>{
                      {future::kClose, 2}, {future::kOpen, 2}, {future::kOpen, 2}}));
}

// A task's buy waits for the maker's ask it would trade against, and the
// maker keeps clear of it; once the task's target needs no buy any more, the
// maker quotes at the ask again.
TEST(MarketMaker, AQuoteKeepsClearOfATasksWaitingOrderOnlyWhileItWaits) {
  ScriptedBook market;
  auto strategy = market.Start();
  auto task = extension::TargetPosAgent::Create(market.library, "mm", "DCE.m2205", 0, "ACTIVE",
                                                "今昨,开", nullptr);
  auto step = [&](int times) {
    for (int i = 0; i < times; ++i) {
      market.library->RunOnce();
      strategy->RunOnce();
      ASSERT_GE(task->RunOnce(), 0) << task->error_msg;
    }
  };
  step(3);
  ASSERT_EQ(market.Alive(*strategy), (Alive{{future::kBuy, 3000}, {future::kSell, 3001}}));
  task->SetTargetVolume(1);  // a buy at the ask, 3001: the maker's ask is cancelled
  step(1);
  EXPECT_EQ(market.library->Sent<future::CancelOrder>().size(), 1u);
  task->SetTargetVolume(0);  // while the buy waits for it: no buy any more
  step(6);
  for (const auto& insert : market.InsertsOn("m2205")) {
    EXPECT_FALSE(insert->direction == future::kBuy && insert->limit_price > 3000);
  }
  EXPECT_EQ(market.Alive(*strategy), (Alive{{future::kBuy, 3000}, {future::kSell, 3001}}));
}

// The maker's ask closes the long lots and holds them: a task closing only
// (no 开 stage) has nothing to send, so it cancels nothing of the maker's
// either. Cancelling its bid for a sell that never comes had the two take
// turns at one instant for ever.
TEST(MarketMaker, ATaskWithNothingToCloseLeavesTheMakersQuotesAlone) {
  for (const char* priority : {"今昨", "今", "昨", "昨今", "今,昨"}) {
    ScriptedBook market;
    auto position = std::make_shared<future::Position>();
    position->user_id = "mm";
    position->exchange_id = "DCE";
    position->instrument_id = "m2205";
    auto& long_side = position->sides[future::Position::kLong1];
    long_side.volume_today = long_side.volume_frozen_today = 2;
    market.library->File(position);
    auto strategy = market.Start();
    auto task = extension::TargetPosAgent::Create(market.library, "mm", "DCE.m2205", 0, "ACTIVE",
                                                  priority, nullptr);
    auto step = [&] {
      market.library->RunOnce();
      strategy->RunOnce();
      ASSERT_GE(task->RunOnce(), 0) << task->error_msg;
    };
    for (int i = 0; i < 3; ++i) step();
    ASSERT_EQ(market.Alive(*strategy), (Alive{{future::kBuy, 3000}, {future::kSell, 3001}}));
    const size_t sent = market.library->sent.size();
    task->SetTargetVolume(0);
    for (int i = 0; i < 100; ++i) step();
    EXPECT_EQ(market.library->sent.size(), sent) << priority;
    EXPECT_EQ(market.Alive(*strategy), (Alive{{future::kBuy, 3000}, {future::kSell, 3001}}))
        << priority;
  }
}

// However often the quotes must change at one instant of the book (here the
// script's spread, as the account's other orders could), the maker changes
// them only a few times there and follows again once the book moves: it
// never holds a backtest's clock, nor sends orders without end.
TEST(MarketMaker, ChangesItsQuotesOnlyAFewTimesAtOneInstant) {
  ScriptedBook market;
  auto strategy = market.Start();
  for (int i = 0; i < 300; ++i) {
    strategy->quote_spread = i % 2 == 0 ? 1 : 3;
    market.Step(*strategy);
  }
  const size_t sent = market.library->Sent<future::InsertOrder>().size();
  EXPECT_LE(sent, 30u);
  strategy->quote_spread = 3;
  market.SetBook(3000, 3001, "2021-12-14 10:00:01");
  market.Step(*strategy, 4);
  EXPECT_GT(market.library->Sent<future::InsertOrder>().size(), sent);
  EXPECT_EQ(market.Alive(*strategy), (Alive{{future::kBuy, 2999}, {future::kSell, 3002}}));
}

// A new hedge contract: the hedges out on the old one are cancelled, and what
// they did not fill is hedged on the new one.
TEST(MarketMakerHedges, ANewHedgeContractTakesOverTheOldOnesHedges) {
  ScriptedBook market;
  auto strategy = StartHedged(market);
  auto old_hedge = market.InsertsOn("m2209")[0];
  const size_t quoted = market.InsertsOn("m2205").size();
  strategy->hedge_instrument_id = "";  // back to the quoted contract
  market.Step(*strategy, 3);
  auto cancels = market.library->Sent<future::CancelOrder>();
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_EQ(cancels[0]->order_id, old_hedge->order_id);
  auto old_record =
      market.library->GetNodeDb()->FindNode<future::Order>("mm|" + old_hedge->order_id);
  EXPECT_EQ(old_record->current.load()->status, future::kFinished);
  // Priced from the fill, a tick away from the book.
  auto on_quoted = HedgesOn(market, "m2205");
  ASSERT_EQ(on_quoted.size(), quoted + 1);
  EXPECT_EQ(on_quoted.back(), (SentHedge{future::kSell, 1, 3001}));
  EXPECT_EQ(strategy->status_msg, "运行中: 做市运行中");
  EXPECT_EQ(strategy->AliveOrderIds().size(), 3u);  // two quotes and the new hedge
}

// A hedge at exactly the price of the maker's own opposite quote would trade
// with it as well: the quote's cancel goes to the exchange a step before the
// hedge.
TEST(MarketMakerHedges, AHedgeAtAnOwnQuotesPriceWaitsForThatQuote) {
  ScriptedBook market;
  auto strategy = market.Start();
  strategy->run_hedge = true;
  strategy->quote_volume = 3;
  market.Step(*strategy, 3);
  auto bid = market.InsertsOn("m2205")[0];
  ASSERT_EQ(bid->direction, future::kBuy);
  market.Trade(bid->order_id, 1);  // the rest of the bid still rests at 3000
  int cancelled_at = -1;
  int hedged_at = -1;
  for (int step = 0; step < 4; ++step) {
    market.Step(*strategy);
    for (const auto& cancel : market.library->Sent<future::CancelOrder>()) {
      if (cancel->order_id == bid->order_id && cancelled_at < 0) cancelled_at = step;
    }
    for (const auto& insert : market.InsertsOn("m2205")) {
      if (insert->direction == future::kSell && insert->limit_price == 3000 && hedged_at < 0) {
        hedged_at = step;
      }
    }
  }
  ASSERT_GE(cancelled_at, 0);
  EXPECT_GT(hedged_at, cancelled_at);
}

// Fills of one step at several prices are hedged from their average, on the
// nearest tick: 3101 x 2 and 3100 x 1 average 3100.67, hedged at 3101.
TEST(MarketMakerHedges, TheHedgePriceIsTheFillsAverageRoundedToTheTick) {
  ScriptedBook market;
  market.SetBook(3101, 3102);
  auto strategy = market.Start();
  strategy->run_hedge = true;
  strategy->quote_volume = 2;
  strategy->quote_volume_2 = 1;
  strategy->quote_spread_2 = 1;
  market.Step(*strategy, 3);
  auto quotes = market.InsertsOn("m2205");
  ASSERT_EQ(quotes.size(), 4u);
  EXPECT_EQ(quotes[0]->limit_price, 3101);  // level 1 bid
  EXPECT_EQ(quotes[2]->limit_price, 3100);  // level 2 bid
  market.Finish(quotes[0]->order_id, true);
  market.Finish(quotes[2]->order_id, true);
  market.Step(*strategy, 2);
  std::vector<SentHedge> sells;
  for (const auto& hedge : HedgesOn(market, "m2205")) {
    if (hedge.direction == future::kSell && hedge.volume == 3) sells.push_back(hedge);
  }
  EXPECT_EQ(sells, (std::vector<SentHedge>{{future::kSell, 3, 3101}}));
}

// A hedge leg the exchange closed at expiry no longer hedges: its lots wait
// for a hedge again, on the contract the maker hedges on now. A hedge
// contract that expired takes no hedge: the maker pauses and says so.
TEST(MarketMakerHedges, ALegClosedAtExpiryIsHedgedAgain) {
  struct Case {
    const char* name;
    std::function<void(ScriptedBook&, MarketMakerStrategy&)> change;
    const char* status;
    std::vector<SentHedge> hedges;  // sent after the first, on m2209 and m2301
  };
  const auto expire = [](ScriptedBook& m, const std::string& instrument_id, double bid) {
    m.expired.insert(instrument_id);
    m.SetBook(bid, bid + 1, "2021-12-14 10:00:05", instrument_id);
  };
  const Case cases[] = {
      {"hedge contract expired",
       [&](ScriptedBook& m, MarketMakerStrategy&) { expire(m, "m2209", 3100); },
       "暂停: 对冲合约 DCE.m2209 已到期, 不能对冲, 1 手待对冲",
       {}},
      {"moved on, then the old one expired",
       [&](ScriptedBook& m, MarketMakerStrategy& s) {
         s.hedge_instrument_id = "DCE.m2301";
         m.Step(s, 3);
         expire(m, "m2209", 3100);
       },
       "运行中: 做市运行中",
       {{future::kSell, 1, 3201}}},
      {"expired, then a new hedge contract",
       [&](ScriptedBook& m, MarketMakerStrategy& s) {
         expire(m, "m2209", 3100);
         m.Step(s, 3);
         s.hedge_instrument_id = "DCE.m2301";
       },
       "运行中: 做市运行中",
       {{future::kSell, 1, 3201}}},
      {"quoted contract expired: its hedge is bought back",
       [&](ScriptedBook& m, MarketMakerStrategy&) { expire(m, "m2205", 3000); },
       "暂停: 合约 DCE.m2205 已到期",
       {{future::kBuy, 1, 3100}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBook market;
    market.SetBook(3200, 3201, "2021-12-14 10:00:00", "m2301");
    auto strategy = StartHedged(market);  // bought 1 on m2205, sold 1 on m2209
    market.Finish(market.InsertsOn("m2209")[0]->order_id, true);
    market.Step(*strategy, 2);
    ASSERT_EQ(strategy->status_msg, "运行中: 做市运行中");
    c.change(market, *strategy);
    market.Step(*strategy, 4);
    EXPECT_EQ(strategy->status_msg, c.status);
    std::vector<SentHedge> later;
    auto on_old = HedgesOn(market, "m2209");
    later.insert(later.end(), on_old.begin() + 1, on_old.end());
    for (const auto& hedge : HedgesOn(market, "m2301")) later.push_back(hedge);
    EXPECT_EQ(later, c.hedges);
  }
}

// A hedge resting on another contract whose book has moved away from it is
// priced again from that book; one the book moved towards stays.
TEST(MarketMakerHedges, AHedgeTheMarketLeftBehindIsPricedAgain) {
  struct Case {
    double bid;
    std::vector<SentHedge> hedges;
  };
  const Case cases[] = {
      {3090, {{future::kSell, 1, 3101}, {future::kSell, 1, 3091}}},
      {3105, {{future::kSell, 1, 3101}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bid);
    ScriptedBook market;
    auto strategy = StartHedged(market);  // a sell hedge rests at 3101 on m2209
    market.SetBook(c.bid, c.bid + 1, "2021-12-14 10:00:05", "m2209");
    market.Step(*strategy, 4);
    EXPECT_EQ(HedgesOn(market, "m2209"), c.hedges);
    EXPECT_EQ(strategy->status_msg, "运行中: 做市运行中");
    EXPECT_EQ(strategy->AliveOrderIds().size(), 3u);  // two quotes and one hedge
  }
}

// A pause after a fill longer than the clock can count lasts until the
// script sets another: it never wraps round to no pause at all.
TEST(MarketMaker, APauseLongerThanTheClockHoldsLastsOn) {
  for (const double seconds : {9.3e9, 9223372036854775808.0, 1e308}) {
    SCOPED_TRACE(seconds);
    ScriptedBook market;
    auto strategy = market.Start();
    strategy->pause_seconds_when_trade = seconds;
    market.Step(*strategy, 3);
    market.Finish(market.InsertsOn("m2205")[0]->order_id, true);
    market.Step(*strategy, 2);
    market.SetBook(3000, 3001, "2021-12-15 10:00:00");
    market.Step(*strategy, 3);
    char text[64];
    std::snprintf(text, sizeof text, "暂停: 成交后暂停 %g 秒", seconds);
    EXPECT_EQ(strategy->status_msg, text);
    EXPECT_TRUE(market.Alive(*strategy).empty());
    strategy->pause_seconds_when_trade = 0;  // resumed by the script
    market.Step(*strategy, 3);
    EXPECT_EQ(strategy->status_msg, "运行中: 做市运行中");
  }
}

// Stopped by its owner's end (the API object closed): it says so, keeps the
// count of lots waiting for a hedge, and sends nothing.
TEST(MarketMaker, HaltedItSaysItNoLongerRuns) {
  ScriptedBook market;
  auto strategy = market.Start();
  market.Step(*strategy, 3);
  const size_t sent = market.library->sent.size();
  strategy->Halt("未运行: API 已关闭");
  EXPECT_FALSE(strategy->running);
  EXPECT_EQ(strategy->status_msg, "未运行: API 已关闭");
  EXPECT_EQ(market.library->sent.size(), sent);
  strategy->Cancel("停止");  // a maker already stopped keeps the reason given last
  strategy->Halt("未运行: API 已关闭");
  EXPECT_EQ(strategy->status_msg, "停止");
}

TEST(MarketMaker, CancelStopsQuotingAndCancelsEverything) {
  for (const std::string reason : {"收盘", ""}) {
    ScriptedBook market;
    auto strategy = market.Start();
    market.Step(*strategy, 3);
    ASSERT_EQ(market.Alive(*strategy).size(), 2u);
    strategy->Cancel(reason);
    EXPECT_FALSE(strategy->running);
    EXPECT_EQ(strategy->status_msg, reason.empty() ? "未运行" : reason);
    market.Step(*strategy, 2);
    EXPECT_FALSE(strategy->HasAliveOrders());
    const size_t sent = market.library->sent.size();
    market.SetBook(3010, 3011);
    market.Step(*strategy, 3);
    EXPECT_EQ(market.library->sent.size(), sent);
  }
}

// Live, keeping trading hours: a quoting period that ends at a close or where
// a break begins ends by the clock, although the market's last quote, which
// stands until the next open, is still inside it. Nothing rests after it.
TEST(MarketMakerTradingHours, QuotesEndWithTheirPeriodByTheClock) {
  struct Case {
    const char* symbol;
    std::map<int32_t, bool> period;
    const char* inside;
    const char* after;
  };
  const Case cases[] = {
      {"SHFE.cu2202",
       {{210000, true}, {250000, false}},
       "2021-12-14 00:59:30",
       "2021-12-14 01:00:20"},
      {"DCE.m2205", {{90000, true}, {101500, false}}, "2021-12-14 10:14:30", "2021-12-14 10:15:20"},
  };
  ::setenv("LUMORA2_SIM_SESSIONS", "1", 1);
  ::setenv("LUMORA2_SIM_TICK_MS", "100", 1);  // short idle waits
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    MockDateTime(At(c.inside));
    LumApiOptions options;
    options.enabled = true;
    auto api = LumApi::Create(options, nullptr);
    auto login = std::make_shared<future::ReqLogin>(kAccount);
    login->backend_kind = future::kBackendLocalSim;
    SyncRequest(api, login);
    ASSERT_EQ(login->result_code, 0) << login->result_message;
    auto subscribe = std::make_shared<md::SubscribeQuote>();
    subscribe->symbols = {c.symbol};
    SyncRequest(api, subscribe);
    auto strategy = MarketMakerStrategy::Create(api);
    strategy->quote = api->GetNodeDb()->FindNode<md::Instrument>(c.symbol);
    strategy->quote_volume = 1;
    strategy->quote_spread = 2;
    strategy->time_points = c.period;
    strategy->Init(kAccount);
    auto step = [&](int times) {
      for (int i = 0; i < times; ++i) {
        api->RunOnce();
        strategy->RunOnce();
      }
    };
    step(4);
    EXPECT_EQ(strategy->AliveOrderIds().size(), 2u);
    EXPECT_EQ(strategy->status_msg, "运行中: 做市运行中");

    MockDateTime(At(c.after));
    step(4);
    EXPECT_EQ(strategy->AliveOrderIds(), std::vector<std::string>{});
    EXPECT_EQ(strategy->status_msg, "暂停: 不在做市时间段内");
    api->Stop();
  }
  ClearMockDateTime();
  ::unsetenv("LUMORA2_SIM_SESSIONS");
  ::unsetenv("LUMORA2_SIM_TICK_MS");
}

// The same strategy on the simulated market: it keeps quotes resting on both
// sides through a morning of moving books.
TEST(MarketMaker, KeepsRestingQuotesOnASimulatedBook) {
  BacktestAccount bt("2021-12-14 09:00:00", "2021-12-14 09:30:00");
  auto subscribe = std::make_shared<md::SubscribeQuote>();
  subscribe->symbols = {"DCE.m2205"};
  SyncRequest(bt.inner, subscribe);
  auto strategy = MarketMakerStrategy::Create(bt.api);
  strategy->quote = bt.inner->GetNodeDb()->FindNode<md::Instrument>("DCE.m2205");
  strategy->quote_volume = 1;
  strategy->quote_spread = 2;
  strategy->time_points = {{90000, true}, {150000, false}};
  strategy->Init(kAccount);
  int checked = 0;
  for (int guard = 0; guard < 3000 && bt.Now() < At("2021-12-14 09:20:00"); ++guard) {
    bt.Step([&] { return strategy->RunOnce(); });
    auto book = strategy->quote->current.load();
    if (strategy->AliveOrderIds().size() != 2) continue;
    for (const auto& id : strategy->AliveOrderIds()) {
      auto order = bt.inner->GetNodeDb()->FindNode<future::Order>(std::string(kAccount) + "|" + id);
      if (!order || !order->current.load()) continue;
      auto record = order->current.load();
      // Resting: a bid never above the best bid, an ask never below the best ask.
      if (record->direction == future::kBuy) {
        EXPECT_LE(record->limit_price, book->bid_price[0] + 1e-9);
      } else {
        EXPECT_GE(record->limit_price, book->ask_price[0] - 1e-9);
      }
    }
    ++checked;
  }
  EXPECT_GT(checked, 10);
  EXPECT_GT(bt.api->sent.size(), 4u);  // it re-quoted
  strategy->Cancel("");
  for (int i = 0; i < 5 && strategy->HasAliveOrders(); ++i) {
    bt.Step([&] { return strategy->RunOnce(); });
  }
  EXPECT_FALSE(strategy->HasAliveOrders());
}

}  // namespace
}  // namespace corvlib::testing
