// Every command is answered: market-data commands with their records,
// unknown ids with "not supported", anything sent to a stopped object at once.

#include "corvlib/future_commands.h"
#include "corvlib/records.h"
#include "engine_fixture.h"

namespace corvlib::testing {
namespace {

// Each test gets a new backtest object whose clock starts at 09:30:10. db_ caches its node
// database.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    api_ = MakeBacktestApi(At("2021/03/01 09:30:10"), At("2021/03/01 15:00:00"));
    db_ = api_->GetNodeDb();
  }
  std::shared_ptr<md::Instrument> Current(const std::string& symbol) {
    auto node = db_->FindNode<md::Instrument>(symbol);
    // Yields null for an absent node instead of dereferencing it, so tests can assert before they
    // read fields.
    return node ? node->current.load() : nullptr;
  }

  std::shared_ptr<LumApi> api_;
  std::shared_ptr<NodeDb> db_;
};

// Asks by product classes instead of symbols, and checks the futures fields, expiry judged against
// the backtest clock, and that stocks load as well.
TEST_F(Commands, StartUpInstrumentRequestLoadsFuturesAndStocks) {
  auto command = std::make_shared<md::SubscribeObjectInfo>();
  command->product_classes = {2, 64};
  command->expiry_selector = 2;
  Answered(api_, command);
  EXPECT_EQ(command->status, kCommandAnswered);
  EXPECT_EQ(command->result_code, 0) << command->result_message;
  auto cu = Current("SHFE.cu2105");
  ASSERT_NE(cu, nullptr);
  EXPECT_EQ(cu->ins_class, kInsFuture);
  EXPECT_EQ(cu->exchange_id, "SHFE");
  EXPECT_EQ(cu->product_id, "cu");
  EXPECT_GT(cu->volume_multiple, 0);
  EXPECT_FALSE(cu->trading_time_day.empty());
  // Expired relative to the request's time (the backtest clock).
  ASSERT_NE(Current("SHFE.cu2101"), nullptr);
  EXPECT_TRUE(Current("SHFE.cu2101")->expired);
  EXPECT_FALSE(cu->expired);
  size_t stocks = 0;
  for (const auto& [key, node] : db_->Replica().Map<md::Instrument>()) {
    // A bool adds as 0 or 1, so the sum counts the stock instruments.
    stocks += node->current.load()->ins_class == kInsStock;
  }
  EXPECT_GT(stocks, 5u);
}

// A single unknown symbol fails the whole request with code 1. The message names that symbol even
// when a known one comes before it in the list.
TEST_F(Commands, InstrumentRequestBySymbol) {
  struct Case {
    std::vector<std::string> symbols;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {{"SHFE.cu2105"}, 0, ""},
      {{"SHFE.nosuch"}, 1, "合约 SHFE.nosuch 不存在"},
      {{"SHFE.cu2105", "DCE.zz9999"}, 1, "合约 DCE.zz9999 不存在"},
  };
  for (const auto& c : cases) {
    auto command = Answered(api_, ObjectInfo(c.symbols));
    EXPECT_EQ(command->result_code, c.code);
    EXPECT_EQ(command->result_message, c.message);
  }
}

// A main-continuous symbol resolves to an instrument of the continuous class. Its underlying link
// must be set, must have a snapshot, and must agree with underlying_symbol.
TEST_F(Commands, MainContinuousLinksItsMainContractWithCurrentSnapshot) {
  auto command = Answered(api_, ObjectInfo({"LUM.main@SHFE.cu"}));
  ASSERT_EQ(command->result_code, 0) << command->result_message;
  auto cont = Current("LUM.main@SHFE.cu");
  ASSERT_NE(cont, nullptr);
  EXPECT_EQ(cont->ins_class, kInsCont);
  ASSERT_FALSE(cont->underlying_symbol.empty());
  ASSERT_NE(cont->underlying, nullptr);
  ASSERT_NE(cont->underlying->current.load(), nullptr);
  EXPECT_EQ(cont->underlying->current.load()->symbol, cont->underlying_symbol);
  // The part of instrument_id after its first '.' must be the product named in the request.
  EXPECT_EQ(cont->instrument_id.substr(cont->instrument_id.find('.') + 1), "cu");
}

// An empty underlying symbol is sent. At least one option must load, and each one needs an
// exercise date of six or more characters, an underlying link and a call or put class.
TEST_F(Commands, OptionsOfAnUnderlyingCarryExerciseDateAndLink) {
  auto command = std::make_shared<md::SubscribeOptionsByUnderlyingSymbol>();
  command->underlying_symbols = {""};
  Answered(api_, command);
  ASSERT_EQ(command->result_code, 0);
  size_t options = 0;
  for (const auto& [key, node] : db_->Replica().Map<md::Instrument>()) {
    auto option = node->current.load();
    if (option->ins_class != kInsOption) continue;
    ++options;
    EXPECT_GE(option->last_exercise_date.size(), 6u) << key;
    EXPECT_FALSE(option->underlying_symbol.empty()) << key;
    EXPECT_NE(option->underlying, nullptr) << key;
    EXPECT_TRUE(option->option_class == kCall || option->option_class == kPut) << key;
  }
  EXPECT_GT(options, 0u);
}

// Answered returns only once the command is answered, so the quotes must already be filled with no
// extra step. The ask may equal the bid within 1e-9, and no quote may be later than the clock's
// start.
TEST_F(Commands, QuoteSubscriptionFillsQuoteAndMarkerInTheAnsweringStep) {
  auto command = Answered(api_, Quotes({"SHFE.cu2105", "SSE.600519"}));
  EXPECT_EQ(command->result_code, 0) << command->result_message;
  for (const char* symbol : {"SHFE.cu2105", "SSE.600519"}) {
    SCOPED_TRACE(symbol);
    auto quote = Current(symbol);
    ASSERT_NE(quote, nullptr);
    EXPECT_NE(quote->quote_ready, 0);
    EXPECT_GT(quote->last_price, 0);
    EXPECT_GT(quote->ask_price[0], quote->bid_price[0] - 1e-9);
    EXPECT_GT(quote->datetime, 0);
    EXPECT_LE(quote->datetime, At("2021/03/01 09:30:10"));
  }
  auto unknown = Answered(api_, Quotes({"SHFE.nosuch"}));
  EXPECT_NE(unknown->result_code, 0);
}

// Accepted requests give serials of exactly the asked length: 50 bars give newest id 49, and 20
// ticks give 19. Refused requests must carry both a nonzero code and a message.
TEST_F(Commands, ChartRequestsBuildSerialsOrRefuse) {
  auto data = api_->GetDataManager();
  auto kline = Answered(api_, Chart("SHFE.cu2105", 60 * kNanosPerSecond, 50));
  ASSERT_EQ(kline->result_code, 0) << kline->result_message;
  auto holder = data->md->FindKlines("SHFE.cu2105");
  ASSERT_NE(holder, nullptr);
  auto serial = holder->Find(60 * kNanosPerSecond);
  ASSERT_NE(serial, nullptr);
  EXPECT_GE(serial->NewestId(), 0);
  EXPECT_EQ(serial->NewestId(), 49);
  EXPECT_GT(serial->change_number, 0);

  auto tick = Answered(api_, Chart("SHFE.cu2105", 0, 20));
  ASSERT_EQ(tick->result_code, 0) << tick->result_message;
  ASSERT_NE(data->md->FindTick("SHFE.cu2105"), nullptr);
  EXPECT_EQ(data->md->FindTick("SHFE.cu2105")->NewestId(), 19);

  const std::shared_ptr<md::SubscribeChartLatest> refused[] = {
      Chart("SHFE.nosuch", 60 * kNanosPerSecond, 10),
      Chart("SHFE.cu2105", 61 * kNanosPerSecond / 2, 10),  // not whole seconds
      Chart("SHFE.cu2105", 60 * kNanosPerSecond, 0),
      Chart("SHFE.cu2105", -1, 10),
  };
  for (const auto& command : refused) {
    Answered(api_, command);
    EXPECT_NE(command->result_code, 0);
    EXPECT_FALSE(command->result_message.empty());
  }
}

// A longer window asked for later reaches back as far as a first request of
// that length would: older rows come in front, with the ids below.
TEST_F(Commands, LongerChartRequestPutsOlderRowsInFront) {
  // This object receives only the longer request, so it shows the rows a first request of that
  // length produces.
  auto fresh_api = MakeBacktestApi(At("2021/03/01 09:30:10"), At("2021/03/01 15:00:00"));
  struct Case {
    int64_t duration_ns;
    int32_t first, second;
  };
  // The first case asks for 50 bars and then 120; the second asks for 20 ticks and then 300.
  const Case cases[] = {{60 * kNanosPerSecond, 50, 120}, {0, 20, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration_ns);
    ASSERT_EQ(Answered(api_, Chart("SHFE.cu2105", c.duration_ns, c.first))->result_code, 0);
    ASSERT_EQ(Answered(api_, Chart("SHFE.cu2105", c.duration_ns, c.second))->result_code, 0);
    ASSERT_EQ(Answered(fresh_api, Chart("SHFE.cu2105", c.duration_ns, c.second))->result_code, 0);
    const auto datetimes = [&](const std::shared_ptr<LumApi>& api) {
      auto md = api->GetDataManager()->md;
      std::vector<int64_t> out;
      if (c.duration_ns == 0) {
        auto serial = md->FindTick("SHFE.cu2105");
        for (int32_t id = serial->OldestId(); id <= serial->NewestId(); ++id) {
          out.push_back(serial->FindRow(id)->datetime);
        }
      } else {
        auto serial = md->FindKlines("SHFE.cu2105")->Find(c.duration_ns);
        for (int32_t id = serial->OldestId(); id <= serial->NewestId(); ++id) {
          out.push_back(serial->FindRow(id)->datetime);
        }
      }
      return out;
    };
    const std::vector<int64_t> extended = datetimes(api_);
    EXPECT_EQ(extended.size(), static_cast<size_t>(c.second));
    EXPECT_EQ(extended, datetimes(fresh_api));
  }
  auto kline = api_->GetDataManager()->md->FindKlines("SHFE.cu2105")->Find(60 * kNanosPerSecond);
  EXPECT_EQ(kline->NewestId(), 49);
  // The newest id stays 49 from the first request. The 70 added older rows take ids down to 49-119
  // = -70, so the ids go negative and existing rows are not renumbered.
  EXPECT_EQ(kline->OldestId(), 49 - 119);
}

TEST_F(Commands, UnhandledCommandIsAnsweredNotSupported) {
  // An id that no built-in part of the library handles.
  auto unknown = std::make_shared<UserCommand>();
  unknown->type_id = 999;
  std::shared_ptr<UserCommand> seen;
  api_->SendCommandWithCallback(unknown, [&](std::shared_ptr<UserCommand> c) { seen = c; });
  // Sending only queues the command; it is answered in the next step.
  EXPECT_EQ(unknown->status, 0);
  // The step that answers the command reports nonzero work.
  EXPECT_GT(api_->RunOnce(), 0);
  EXPECT_EQ(unknown->status, kCommandAnswered);
  EXPECT_EQ(unknown->result_code, kCodeNotSupported);
  EXPECT_EQ(unknown->result_message, "不支持的指令 999");
  // The callback receives the very command object that was sent.
  EXPECT_EQ(seen, unknown);
}

// The callback records type ids, so the expected vector is the ids of Quotes, InsertOrder and
// ObjectInfo in the order they were sent, all answered in one step.
TEST_F(Commands, AnsweredInTheOrderSent) {
  std::vector<int32_t> order;
  auto note = [&](std::shared_ptr<UserCommand> c) { order.push_back(c->type_id); };
  api_->SendCommandWithCallback(Quotes({"SHFE.cu2105"}), note);
  api_->SendCommandWithCallback(std::make_shared<future::InsertOrder>(), note);
  api_->SendCommandWithCallback(ObjectInfo({"SHFE.cu2105"}), note);
  api_->RunOnce();
  EXPECT_EQ(order, (std::vector<int32_t>{20003, 3, 20001}));
}

// Stop answers the queued command at once with the stopped code and runs its callback. After that,
// a send is answered inside SendCommandWithCallback itself, RunOnce does nothing, SyncRequest
// returns, and a second Stop is accepted.
TEST_F(Commands, StoppedObjectAnswersAtOnce) {
  auto queued = Quotes({"SHFE.cu2105"});
  bool queued_done = false;
  api_->SendCommandWithCallback(queued, [&](std::shared_ptr<UserCommand>) { queued_done = true; });
  api_->Stop();
  EXPECT_EQ(queued->status, kCommandAnswered);
  EXPECT_EQ(queued->result_code, kCodeStopped);
  EXPECT_TRUE(queued_done);

  auto later = Quotes({"SHFE.cu2105"});
  bool later_done = false;
  api_->SendCommandWithCallback(later, [&](std::shared_ptr<UserCommand>) { later_done = true; });
  EXPECT_EQ(later->status, kCommandAnswered);
  EXPECT_EQ(later->result_code, kCodeStopped);
  EXPECT_EQ(later->result_message, "接口已关闭");
  EXPECT_TRUE(later_done);
  EXPECT_EQ(api_->RunOnce(), 0);
  SyncRequest(api_, Quotes({"SHFE.cu2105"}));  // returns, does not hang
  api_->Stop();
}

}  // namespace
}  // namespace corvlib::testing
