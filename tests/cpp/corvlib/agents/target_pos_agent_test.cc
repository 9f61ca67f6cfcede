// The target-position agent trading a simulated account over backtest days.

#include "corvlib/target_pos_agent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "agent_fixture.h"
#include "agents/agent_commands.h"
#include "support/fake_library.h"

namespace corvlib::testing {
namespace {

using extension::TargetPosAgent;

struct SentOrder {
  int32_t direction;
  int32_t offset;
  int32_t volume;
  bool operator==(const SentOrder&) const = default;
};

void PrintTo(const SentOrder& o, std::ostream* os) {
  static const char* const kOffsets[] = {"OPEN", "CLOSE", "CLOSETODAY"};
  *os << (o.direction == future::kBuy ? "BUY " : "SELL ")
      << (o.offset >= 0 && o.offset < 3 ? kOffsets[o.offset] : "?") << " " << o.volume;
}

std::vector<SentOrder> InsertsOf(const RecordingApi& api, size_t from = 0) {
  std::vector<SentOrder> orders;
  auto inserts = Sent<future::InsertOrder>(api);
  for (size_t i = from; i < inserts.size(); ++i) {
    orders.push_back({inserts[i]->direction, inserts[i]->offset, inserts[i]->volume});
  }
  return orders;
}

// Steps the backtest with agent until done() holds, the agent reporting no
// error on the way.
template <typename Done>
void RunUntil(BacktestAccount& bt, TargetPosAgent& agent, Done done) {
  for (int guard = 0; guard < 5000 && !done(); ++guard) {
    bt.Step([&] { return agent.RunOnce(); });
    ASSERT_TRUE(agent.error_msg.empty()) << agent.error_msg;
  }
  ASSERT_TRUE(done());
}

// Sets agent's target and steps until the account holds it with no order alive.
void Reach(BacktestAccount& bt, TargetPosAgent& agent, const char* symbol, int net) {
  agent.SetTargetVolume(net);
  RunUntil(bt, agent, [&] { return bt.Net(symbol) == net && agent.AliveOrderIds().empty(); });
}

TEST(TargetPosAgent, ReachesEachTargetThroughClosesBeforeOpensAndThenStaysQuiet) {
  BacktestAccount bt("2021-12-14 09:00:00", "2021-12-15 15:00:00");
  auto agent =
      TargetPosAgent::Create(bt.api, kAccount, "SHFE.cu2201", 0, "ACTIVE", "今昨,开", nullptr);
  auto step = [&] { return agent->RunOnce(); };
  // No target yet: nothing but the quote it needs.
  for (int i = 0; i < 5; ++i) bt.Step(step);
  EXPECT_TRUE(Sent<future::InsertOrder>(*bt.api).empty());

  Reach(bt, *agent, "SHFE.cu2201", 3);
  EXPECT_EQ(InsertsOf(*bt.api), (std::vector<SentOrder>{{future::kBuy, future::kOpen, 3}}));

  // Same day on SHFE: today's long closes with CLOSETODAY, and only once it
  // has ended does the short open.
  size_t before = Sent<future::InsertOrder>(*bt.api).size();
  agent->SetTargetVolume(-2);
  bt.Step(step);
  bt.Step(step);
  EXPECT_EQ(InsertsOf(*bt.api, before),
            (std::vector<SentOrder>{{future::kSell, future::kCloseToday, 3}}));
  RunUntil(bt, *agent,
           [&] { return bt.Net("SHFE.cu2201") == -2 && agent->AliveOrderIds().empty(); });
  EXPECT_EQ(InsertsOf(*bt.api, before),
            (std::vector<SentOrder>{{future::kSell, future::kCloseToday, 3},
                                    {future::kSell, future::kOpen, 2}}));

  // Held: the agent sends nothing more while the clock runs into the next day.
  const size_t quiet = bt.api->sent.size();
  RunUntil(bt, *agent, [&] { return bt.Now() >= At("2021-12-15 10:00:00"); });
  EXPECT_EQ(bt.api->sent.size(), quiet);

  // The next day the short is yesterday's: closed with CLOSE.
  before = Sent<future::InsertOrder>(*bt.api).size();
  Reach(bt, *agent, "SHFE.cu2201", 0);
  EXPECT_EQ(InsertsOf(*bt.api, before),
            (std::vector<SentOrder>{{future::kBuy, future::kClose, 2}}));
}

TEST(TargetPosAgent, RepricesAnOrderWhosePriceNoLongerFits) {
  BacktestAccount bt("2021-12-14 09:00:00", "2021-12-14 15:00:00");
  double offset_ticks = 20;  // far below the book: never fills
  auto quote_of = [&] {
    return bt.inner->GetNodeDb()->FindNode<md::Instrument>("DCE.m2205")->current.load();
  };
  auto agent = TargetPosAgent::Create(
      bt.api, kAccount, "DCE.m2205", 0, "ACTIVE", "今昨,开", [&](future::Direction direction) {
        EXPECT_EQ(direction, future::kBuy);
        auto quote = quote_of();
        return quote->bid_price[0] - offset_ticks * quote->price_tick;
      });
  auto step = [&] { return agent->RunOnce(); };
  agent->SetTargetVolume(1);
  for (int i = 0; i < 4 && agent->AliveOrderIds().empty(); ++i) bt.Step(step);
  ASSERT_EQ(agent->AliveOrderIds().size(), 1u);
  auto first = Sent<future::InsertOrder>(*bt.api).back();

  offset_ticks = 30;  // the rule now wants another price
  for (int i = 0; i < 6 && Sent<future::InsertOrder>(*bt.api).size() < 2; ++i) bt.Step(step);
  auto cancels = Sent<future::CancelOrder>(*bt.api);
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_EQ(cancels[0]->order_id, first->order_id);
  auto inserts = Sent<future::InsertOrder>(*bt.api);
  ASSERT_EQ(inserts.size(), 2u);
  auto quote = quote_of();
  EXPECT_DOUBLE_EQ(inserts[1]->limit_price, quote->bid_price[0] - 30 * quote->price_tick);
  EXPECT_EQ(inserts[1]->volume, 1);
}

TEST(TargetPosAgent, UnusableTextsFailEveryStepWithTheirMessage) {
  auto library = std::make_shared<lumora2::testing::FakeLibrary>();
  struct Case {
    const char* price;
    const char* priority;
    const char* message;
  };
  const Case cases[] = {
      {"ACTIVE", "开平", "目标持仓 task 的开平仓顺序 开平 错误"},
      {"ACTIVE", "今,,开", "开平仓顺序 今,,开 错误"},
      {"ACTIVE", "今昨,开,", "开平仓顺序 今昨,开, 错误"},
      {"ACTIVE", "", "开平仓顺序  错误"},
      {"ACTIVE", "今今", "开平仓顺序 今今 错误"},
      {"ACTIVE", "今昨 开", "开平仓顺序 今昨 开 错误"},
      {"MARKET", "今昨,开", "目标持仓 task 的下单价格 MARKET 错误, 只能是 ACTIVE 或 PASSIVE."},
  };
  for (const auto& c : cases) {
    auto agent =
        TargetPosAgent::Create(library, "a", "SHFE.cu2201", 0, c.price, c.priority, nullptr);
    agent->SetTargetVolume(1);
    for (int i = 0; i < 2; ++i) {
      EXPECT_LT(agent->RunOnce(), 0) << c.priority;
      EXPECT_NE(agent->error_msg.find(c.message), std::string::npos) << agent->error_msg;
    }
    // The same text is there to check before any agent is made.
    EXPECT_EQ(TargetPosAgent::SettingsError(c.price, c.priority, false), agent->error_msg);
  }
  EXPECT_TRUE(library->sent.empty());
  for (const char* good : {"今昨,开", "开", "昨,今,开", "开今昨"}) {
    auto agent = TargetPosAgent::Create(library, "a", "SHFE.cu2201", 0, "PASSIVE", good, nullptr);
    EXPECT_GE(agent->RunOnce(), 0) << good << agent->error_msg;
    EXPECT_EQ(TargetPosAgent::SettingsError("PASSIVE", good, false), "");
  }
  // With a price function the price text is not used.
  EXPECT_EQ(TargetPosAgent::SettingsError("BEST", "今昨,开", true), "");
}

// A library with a SHFE.cu2201 book of 70000 / 70010 that refuses every
// order for want of funds.
std::shared_ptr<lumora2::testing::FakeLibrary> RefusingLibrary() {
  auto library = std::make_shared<lumora2::testing::FakeLibrary>();
  auto quote = std::make_shared<md::Instrument>();
  quote->symbol = "SHFE.cu2201";
  quote->bid_price[0] = 70000;
  quote->ask_price[0] = 70010;
  library->File(quote);
  library->answer = [](UserCommand& command) {
    if (command.type_id == future::InsertOrder::kTypeId) command.Answer(-3, "可用资金不足");
  };
  return library;
}

// A refusal fails one step, naming the task; the same order is not sent
// again until the script sets the target again.
TEST(TargetPosAgent, ARefusedOrderFailsOneStepNamingTheTask) {
  auto library = RefusingLibrary();
  auto agent = TargetPosAgent::Create(library, "a", "SHFE.cu2201", 0, "ACTIVE", "今昨,开", nullptr);
  agent->SetTargetVolume(2);
  int result = 0;
  for (int i = 0; i < 5 && result >= 0; ++i) {
    library->RunOnce();
    result = agent->RunOnce();
  }
  EXPECT_LT(result, 0);
  EXPECT_EQ(agent->error_msg, "目标持仓 task SHFE.cu2201 (交易单元 0, 目标 2): 可用资金不足");
  auto inserts = library->Sent<future::InsertOrder>();
  ASSERT_EQ(inserts.size(), 1u);
  EXPECT_EQ(inserts[0]->limit_price, 70010);
  EXPECT_EQ(inserts[0]->volume, 2);
  auto steps = [&](int times) {
    for (int i = 0; i < times; ++i) {
      library->RunOnce();
      if (agent->RunOnce() < 0) return false;
    }
    return true;
  };
  EXPECT_TRUE(steps(10));
  EXPECT_EQ(library->Sent<future::InsertOrder>().size(), 1u);

  // Set again (the same volume too): tried once more.
  agent->SetTargetVolume(2);
  EXPECT_FALSE(steps(3));
  EXPECT_EQ(library->Sent<future::InsertOrder>().size(), 2u);
  EXPECT_TRUE(steps(10));
  EXPECT_EQ(library->Sent<future::InsertOrder>().size(), 2u);
}

// A target set again while the refusal of the last one is on its way: the
// refusal names the target it was sent for, and the new one is still tried.
TEST(TargetPosAgent, ARefusalOfAnEarlierTargetLeavesTheNewOneFree) {
  auto library = RefusingLibrary();
  auto agent = TargetPosAgent::Create(library, "a", "SHFE.cu2201", 0, "ACTIVE", "今昨,开", nullptr);
  agent->SetTargetVolume(2);
  auto step = [&] {
    library->RunOnce();
    return agent->RunOnce();
  };
  for (int i = 0; i < 5 && library->Sent<future::InsertOrder>().empty(); ++i) step();
  ASSERT_EQ(library->Sent<future::InsertOrder>().size(), 1u);

  agent->SetTargetVolume(3);  // before the refusal of the order for 2 comes back
  EXPECT_LT(step(), 0);
  EXPECT_EQ(agent->error_msg, "目标持仓 task SHFE.cu2201 (交易单元 0, 目标 2): 可用资金不足");
  int result = 0;
  for (int i = 0; i < 5 && result >= 0; ++i) result = step();
  EXPECT_LT(result, 0);
  EXPECT_EQ(agent->error_msg, "目标持仓 task SHFE.cu2201 (交易单元 0, 目标 3): 可用资金不足");
  auto inserts = library->Sent<future::InsertOrder>();
  ASSERT_EQ(inserts.size(), 2u);
  EXPECT_EQ(inserts[1]->volume, 3);
}

// A stage that closes today's lots where a CLOSE takes yesterday's first
// (every exchange but SHFE and INE) closes those ahead of them too, in as
// few orders as the largest order allows, instead of one lot per step.
TEST(TargetPosAgent, AStageClosingTodayClosesInAsFewOrdersAsTheExchangeAllows) {
  struct Case {
    const char* symbol;
    const char* priority;
    int yesterday;  // short lots held from the day before; one more is sold today
    std::vector<SentOrder> closes;
  };
  const Case cases[] = {
      {"CZCE.SR205", "今,昨,开", 4, {{future::kBuy, future::kClose, 5}}},
      {"DCE.m2205", "今,开", 4, {{future::kBuy, future::kClose, 5}}},
      {"DCE.m2205", "今昨,开", 4, {{future::kBuy, future::kClose, 5}}},
      // At most 20 lots in one order.
      {"CFFEX.IF2201",
       "今,开",
       20,
       {{future::kBuy, future::kClose, 20}, {future::kBuy, future::kClose, 1}}},
      // SHFE chooses: today's with CLOSETODAY, then yesterday's.
      {"SHFE.cu2201",
       "今,昨,开",
       4,
       {{future::kBuy, future::kCloseToday, 1}, {future::kBuy, future::kClose, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.symbol) + " " + c.priority);
    BacktestAccount bt("2021-12-14 09:00:00", "2021-12-15 15:00:00");
    auto opener =
        TargetPosAgent::Create(bt.api, kAccount, c.symbol, 0, "ACTIVE", "今昨,开", nullptr);
    auto closer =
        TargetPosAgent::Create(bt.api, kAccount, c.symbol, 0, "ACTIVE", c.priority, nullptr);
    Reach(bt, *opener, c.symbol, -c.yesterday);
    RunUntil(bt, *opener, [&] { return bt.Now() >= At("2021-12-15 09:45:00"); });
    Reach(bt, *opener, c.symbol, -c.yesterday - 1);

    const size_t before = Sent<future::InsertOrder>(*bt.api).size();
    Reach(bt, *closer, c.symbol, 0);
    EXPECT_EQ(InsertsOf(*bt.api, before), c.closes);
  }
}

// Each letter of a stage takes what it closes off what the next letters may
// close, and a letter with nothing to close sends nothing.
TEST(TargetPosAgent, AStageClosesOnlyWhatIsLeftToClose) {
  struct Case {
    const char* symbol;
    const char* priority;
    int yesterday;  // long lots held from the day before
    int today;      // long lots bought today
    int target;
    std::vector<SentOrder> sent;
  };
  const Case cases[] = {
      // One CLOSE of 今 takes yesterday's lot and today's: 昨 has none left.
      {"DCE.m2205",
       "今昨,开",
       1,
       1,
       -1,
       {{future::kSell, future::kClose, 2}, {future::kSell, future::kOpen, 1}}},
      // SHFE chooses: 昨 a CLOSE of yesterday's, 今 a CLOSETODAY of today's.
      {"SHFE.cu2201",
       "昨今,开",
       1,
       1,
       0,
       {{future::kSell, future::kClose, 1}, {future::kSell, future::kCloseToday, 1}}},
      // Nothing of today's to close: 今 waits for nothing and the short opens.
      {"DCE.m2205", "今,开", 2, 0, 0, {{future::kSell, future::kOpen, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.symbol) + " " + c.priority);
    BacktestAccount bt("2021-12-14 09:00:00", "2021-12-15 15:00:00");
    auto opener =
        TargetPosAgent::Create(bt.api, kAccount, c.symbol, 0, "ACTIVE", "今昨,开", nullptr);
    auto task =
        TargetPosAgent::Create(bt.api, kAccount, c.symbol, 0, "ACTIVE", c.priority, nullptr);
    Reach(bt, *opener, c.symbol, c.yesterday);
    RunUntil(bt, *opener, [&] { return bt.Now() >= At("2021-12-15 09:45:00"); });
    Reach(bt, *opener, c.symbol, c.yesterday + c.today);

    const size_t before = Sent<future::InsertOrder>(*bt.api).size();
    Reach(bt, *task, c.symbol, c.target);
    EXPECT_EQ(InsertsOf(*bt.api, before), c.sent);
  }
}

// A library whose SHFE.cu2201 book is 70000 / 70010 and whose largest
// order is `largest` lots; it takes every order and files none.
std::shared_ptr<lumora2::testing::FakeLibrary> QuietLibrary(int32_t largest) {
  auto library = std::make_shared<lumora2::testing::FakeLibrary>();
  auto quote = std::make_shared<md::Instrument>();
  quote->symbol = "SHFE.cu2201";
  quote->bid_price[0] = 70000;
  quote->ask_price[0] = 70010;
  quote->max_limit_order_volume = largest;
  library->File(quote);
  return library;
}

// Whatever the target, one step sends a bounded number of orders, each no
// larger than the exchange takes; the most negative int is a target too.
TEST(TargetPosAgent, AStepSendsBoundedOrdersForTargetsAtTheIntBounds) {
  for (int target : {std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
    SCOPED_TRACE(target);
    auto library = QuietLibrary(1'000'000);
    auto agent =
        TargetPosAgent::Create(library, "a", "SHFE.cu2201", 0, "ACTIVE", "今昨,开", nullptr);
    agent->SetTargetVolume(target);
    for (int i = 0; i < 4; ++i) {
      library->RunOnce();
      ASSERT_GE(agent->RunOnce(), 0) << agent->error_msg;
    }
    // The first step sends all it may, and the next ones wait for those to end.
    auto inserts = library->Sent<future::InsertOrder>();
    EXPECT_EQ(inserts.size(), 100u);
    for (const auto& insert : inserts) {
      EXPECT_EQ(insert->direction, target > 0 ? future::kBuy : future::kSell);
      EXPECT_EQ(insert->offset, future::kOpen);
      EXPECT_GT(insert->volume, 0);
      EXPECT_LE(insert->volume, 1'000'000);
    }
  }
}

// A price function's NaN is no price this step: the task waits, as with a
// price text in a one-sided book. Other unusable prices fail the step,
// naming the task.
TEST(TargetPosAgent, APriceFunctionsNanWaitsAndOtherBadPricesNameTheTask) {
  struct Case {
    double price;
    const char* error;  // empty: the task waits
  };
  const Case cases[] = {
      {std::nan(""), ""},
      {INFINITY, "目标持仓 task SHFE.cu2201 (交易单元 0, 目标 1): 价格函数返回了无效价格 inf"},
      {-1, "目标持仓 task SHFE.cu2201 (交易单元 0, 目标 1): 价格函数返回了无效价格 -1"},
      {0, "目标持仓 task SHFE.cu2201 (交易单元 0, 目标 1): 价格函数返回了无效价格 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.price);
    auto library = QuietLibrary(0);
    double price = c.price;
    auto agent = TargetPosAgent::Create(library, "a", "SHFE.cu2201", 0, "ACTIVE", "今昨,开",
                                        [&](future::Direction) { return price; });
    agent->SetTargetVolume(1);
    int result = 0;
    for (int i = 0; i < 4 && result >= 0; ++i) {
      library->RunOnce();
      result = agent->RunOnce();
    }
    EXPECT_EQ(agent->error_msg, c.error);
    EXPECT_EQ(result < 0, *c.error != '\0');
    EXPECT_TRUE(library->Sent<future::InsertOrder>().empty());
    // A usable price later: the order goes out at it.
    price = 70010;
    for (int i = 0; i < 2; ++i) {
      library->RunOnce();
      ASSERT_GE(agent->RunOnce(), 0) << agent->error_msg;
    }
    auto inserts = library->Sent<future::InsertOrder>();
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(inserts[0]->limit_price, 70010);
  }
}

// Live, keeping trading hours: the exchange refuses orders in the lunch
// break, and a target set then waits for the market to trade again instead
// of failing the script.
TEST(TargetPosAgentTradingHours, ATargetSetInABreakWaitsForTheMarket) {
  ::setenv("LUMORA2_SIM_SESSIONS", "1", 1);
  ::setenv("LUMORA2_SIM_TICK_MS", "100", 1);  // short idle waits
  MockDateTime(At("2021-12-14 12:00:00"));
  LumApiOptions options;
  options.enabled = true;
  auto inner = LumApi::Create(options, nullptr);
  auto api = std::make_shared<RecordingApi>(inner);
  auto login = std::make_shared<future::ReqLogin>(kAccount);
  login->backend_kind = future::kBackendLocalSim;
  SyncRequest(inner, login);
  ASSERT_EQ(login->result_code, 0) << login->result_message;
  const std::string symbol = "SHFE.cu2202";
  auto net = [&] {
    auto node =
        inner->GetNodeDb()->FindNode<future::Position>(std::string(kAccount) + "|0|" + symbol);
    auto position = node ? node->current.load() : nullptr;
    return position ? position->pos() : 0;
  };
  auto agent = TargetPosAgent::Create(api, kAccount, symbol, 0, "ACTIVE", "今昨,开", nullptr);
  agent->SetTargetVolume(1);
  auto step = [&] {
    inner->RunOnce();
    EXPECT_GE(agent->RunOnce(), 0) << agent->error_msg;
  };
  for (int i = 0; i < 8; ++i) step();
  auto inserts = Sent<future::InsertOrder>(*api);
  ASSERT_EQ(inserts.size(), 1u);  // refused once, then quiet while the quote stands still
  EXPECT_EQ(inserts[0]->result_code, kCodeNotTrading);
  EXPECT_EQ(net(), 0);

  MockDateTime(At("2021-12-14 13:30:00") + 500'000'000);
  for (int i = 0; i < 20 && net() != 1; ++i) step();
  EXPECT_EQ(net(), 1);
  EXPECT_EQ(Sent<future::InsertOrder>(*api).size(), 2u);
  inner->Stop();
  ClearMockDateTime();
  ::unsetenv("LUMORA2_SIM_SESSIONS");
  ::unsetenv("LUMORA2_SIM_TICK_MS");
}

}  // namespace
}  // namespace corvlib::testing
