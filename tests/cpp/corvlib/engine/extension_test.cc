// The extension point: command handlers by id, the per-step hook, extra
// databases rotated with the main one.

#include "corvlib/future_commands.h"
#include "corvlib/records.h"
#include "engine_fixture.h"

namespace corvlib::testing {
namespace {

// A tiny order desk: accepts inserts, files an order, counts steps.
class OrderDesk : public Extension {
 public:
  // Claims only InsertOrder's type id, so only those commands are routed to this handler.
  std::vector<int32_t> CommandIds() const override { return {future::InsertOrder::kTypeId}; }
  void HandleCommand(EngineContext& context, std::shared_ptr<UserCommand> command) override {
    // The downcast relies on CommandIds listing nothing but InsertOrder.
    auto& insert = static_cast<future::InsertOrder&>(*command);
    const std::string symbol = insert.exchange_id + "." + insert.instrument_id;
    // A throw here is answered with kCodeRejected and the thrown text, as the second bad case
    // checks.
    if (insert.volume <= 0) throw std::runtime_error("下单数量错误");
    // When RetainQuote fails, the command is answered with code 7 and no order is filed.
    if (!context.RetainQuote(symbol)) {
      insert.result_code = 7;
      insert.result_message = "合约不存在";
      return;
    }
    auto order = MakeFutureOrder();
    order->user_id = insert.user_key;
    order->exchange_id = insert.exchange_id;
    order->instrument_id = insert.instrument_id;
    // Order ids count up from o1. The test later finds the order under the key user_key|order_id.
    order->order_id = "o" + std::to_string(++orders);
    order->volume_orign = insert.volume;
    // Now() follows the backtest clock, so the insert time equals the service's current time.
    order->insert_date_time = context.Now();
    context.MainDb()->PutNode(order);
    insert.order_id = order->order_id;
  }
  // Called once per RunOnce. It records the update number so the test can compare it with the data
  // manager's.
  int AfterMarketData(EngineContext& context) override {
    ++steps;
    last_update = context.UpdateNumber();
    return 0;
  }

  int orders = 0;
  int steps = 0;
  int64_t last_update = 0;
};

// Checks one good insert, two bad inserts, one step of the hook, and the built-in services.
TEST(Extension, HandlesItsCommandsAndSeesEveryStep) {
  OrderDesk* desk = nullptr;
  std::shared_ptr<md::BackTestService> service;
  auto api =
      MakeBacktestApi(At("2021/03/01 09:30:10"), At("2021/03/01 15:00:00"), {[&](EngineContext&) {
                        auto made = std::make_unique<OrderDesk>();
                        desk = made.get();
                        return made;
                      }},
                      &service);
  ASSERT_NE(desk, nullptr);

  auto insert = std::make_shared<future::InsertOrder>();
  insert->user_key = "acct";
  insert->exchange_id = "SHFE";
  insert->instrument_id = "cu2105";
  insert->volume = 2;
  SyncRequest(api, insert);
  EXPECT_EQ(insert->result_code, 0);
  EXPECT_EQ(insert->order_id, "o1");
  // The order is there with its snapshot when the answer arrives.
  auto order = api->GetNodeDb()->FindNode<future::Order>("acct|o1");
  ASSERT_NE(order, nullptr);
  ASSERT_NE(order->current.load(), nullptr);
  EXPECT_EQ(order->current.load()->insert_date_time, service->GetCurrentDateTime());
  // The retained quote is kept up to date although nobody subscribed it.
  auto quote = api->GetNodeDb()->FindNode<md::Instrument>("SHFE.cu2105");
  ASSERT_NE(quote, nullptr);
  EXPECT_NE(quote->current.load()->quote_ready, 0);
  EXPECT_EQ(desk->last_update, api->GetDataManager()->update_number);

  struct Case {
    std::string instrument;
    int32_t volume;
    int32_t code;
    std::string message;
  };
  const Case cases[] = {
      {"nosuch", 1, 7, "合约不存在"},
      {"cu2105", 0, kCodeRejected, "下单数量错误"},  // a throwing handler
  };
  for (const auto& c : cases) {
    auto bad = std::make_shared<future::InsertOrder>();
    bad->exchange_id = "SHFE";
    bad->instrument_id = c.instrument;
    bad->volume = c.volume;
    SyncRequest(api, bad);
    EXPECT_EQ(bad->result_code, c.code);
    EXPECT_EQ(bad->result_message, c.message);
  }
  // A single RunOnce must call AfterMarketData exactly once.
  const int before = desk->steps;
  api->RunOnce();
  EXPECT_EQ(desk->steps, before + 1);
  // The built-in account side still hands out its services.
  EXPECT_NE(api->GetAccountHisService(), nullptr);
  EXPECT_NE(api->GetTradingUnitService(), nullptr);
}

// The factory returns null, so it only registers the extra database, twice. The callback count
// shows that the second registration adds nothing.
TEST(Extension, ExtraDatabaseIsRotatedWithTheMainOne) {
  auto unit_db = std::make_shared<TradingUnitNodeDb>();
  auto api = MakeBacktestApi(At("2021/03/01 09:30:10"), At("2021/03/01 15:00:00"),
                             {[&](EngineContext& context) -> std::unique_ptr<Extension> {
                               context.AddNodeDb(unit_db);
                               context.AddNodeDb(unit_db);  // once is enough
                               return nullptr;
                             }});
  auto view = unit_db->CreateView<future::Position>({}, {});
  int calls = 0;
  view->AddCallback("n", [&](NodePtr<future::Position>) { ++calls; });
  auto position = MakeFuturePosition();
  position->user_id = "acct";
  position->unit_id = 3;
  auto node = unit_db->PutNode(position);
  // A put made directly on the extra database is applied by the API's step. After the step, the
  // snapshot is the record that was put, the callback ran once, and the view's changing set holds
  // one entry.
  api->RunOnce();
  EXPECT_EQ(node->current.load(), position);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(view->impl()->changing.size(), 1u);
}

}  // namespace
}  // namespace corvlib::testing
