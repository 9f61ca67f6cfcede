/*
 * Checks the user command types: table-driven construction of each type, then default field
 * values, secret masking and reading text back. For every type a factory builds a fresh command.
 * Its id and time limit must match the table, its answer fields must start empty, and its ToJson
 * must equal a fixed text even after Answer has set a result. Other tests pin the defaults of
 * single types and show that base classes write nothing. They also show that login passwords and
 * auth codes are masked only in the text, and that a CommandSerializer can rebuild an order from
 * its own text.
 */
#include "corvlib/commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "nodes/command_serializer.h"

namespace {

using namespace corvlib;

struct CommandCase {
  const char* name;
  // A factory rather than a shared instance, because each pass calls Answer and so changes the
  // command.
  std::function<std::shared_ptr<UserCommand>()> make;
  int32_t type_id;
  int32_t time_limit_ms;
  const char* json;  // ToJson of the command as made
};

// In this table, futures ids are below 100, securities ids start at 10001 and market-data ids
// start at 20001. NaN defaults are written as the text "-", and doubles always carry a decimal
// point, as in 0.0.
const CommandCase kCommands[] = {
    {"future::ReqLogin", [] { return std::make_shared<future::ReqLogin>("k"); }, 1, 30000,
     R"({"backend_kind":0,"user_name":"","password":"","counter_broker_id":"","front_list":[],)"
     R"("client_product_info":"","app_id":"","auth_code":"","client_product_text":"",)"
     R"("front_url":"","broker_id":""})"},
    {"future::InsertOrder", [] { return std::make_shared<future::InsertOrder>(); }, 3, 10000,
     R"({"exchange_id":"","instrument_id":"","direction":2,"offset":6,"volume":0,)"
     R"("price_type":4,"limit_price":0.0,"volume_condition":0,"time_condition":3,)"
     R"("trading_unit":0,"order_id":""})"},
    {"future::CancelOrder", [] { return std::make_shared<future::CancelOrder>(); }, 4, 10000,
     R"({"order_id":""})"},
    {"future::ConfirmSettlementInfo", [] { return future::MakeConfirmSettlementInfo("k"); }, 6,
     10000, "{}"},
    {"future::TransferMoney", [] { return std::make_shared<future::TransferMoney>(); }, 11, 10000,
     R"({"amount":"-","add_funds":false})"},
    {"future::SetMarginRate", [] { return std::make_shared<future::SetMarginRate>(); }, 30, 10000,
     R"({"instrument_id":"","value":"-","second_value":"-"})"},
    {"future::SetCommissionRate", [] { return std::make_shared<future::SetCommissionRate>(); }, 31,
     10000, R"({"instrument_id":"","value":"-","second_value":"-"})"},
    {"security::ReqLogin", [] { return std::make_shared<security::ReqLogin>("k"); }, 10001, 30000,
     R"({"backend_kind":0,"user_name":"","password":"","front_url":"","broker_id":""})"},
    {"security::InsertOrder", [] { return std::make_shared<security::InsertOrder>(); }, 10002,
     10000,
     R"({"order_id":"","exchange_id":"","instrument_id":"","direction":2,"price_type":2,)"
     R"("volume":0,"limit_price":0.0})"},
    {"security::CancelOrder", [] { return std::make_shared<security::CancelOrder>(); }, 10003,
     10000, R"({"order_id":""})"},
    {"md::SubscribeObjectInfo", [] { return std::make_shared<md::SubscribeObjectInfo>(); }, 20001,
     10000,
     R"({"request_id":"","product_classes":[],"symbols":[],"exchange_ids":[],"product_ids":[],)"
     R"("expiry_selector":0,"night_trading_selector":2,"time":-1})"},
    {"md::SubscribeOptionsByUnderlyingSymbol",
     [] { return std::make_shared<md::SubscribeOptionsByUnderlyingSymbol>(); }, 20002, 10000,
     R"({"request_id":"","underlying_symbols":[],"time":-1})"},
    {"md::SubscribeQuote", [] { return std::make_shared<md::SubscribeQuote>(); }, 20003, 10000,
     R"({"request_id":"","symbols":[]})"},
    {"md::SubscribeChartLatest", [] { return std::make_shared<md::SubscribeChartLatest>(); }, 20004,
     10000, R"({"symbols":[],"chart_id":"","duration_ns":0,"data_length":0})"},
};

TEST(Commands, EveryTypeAsMade) {
  for (const CommandCase& c : kCommands) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<UserCommand> command = c.make();
    EXPECT_EQ(command->type_id, c.type_id);
    // Reserved, status and the result fields must start at zero or empty before any answer.
    EXPECT_EQ(command->reserved, 0);
    EXPECT_EQ(command->time_limit_ms, c.time_limit_ms);
    EXPECT_EQ(command->status, 0);
    EXPECT_EQ(command->result_code, 0);
    EXPECT_EQ(command->result_message, "");
    EXPECT_FALSE(command->IsAnswered());
    // Answer fields set by the library never reach the text.
    command->Answer(7, "refused");
    EXPECT_TRUE(command->IsAnswered());
    // An Answer with the nonzero code 7 counts as answered but not succeeded.
    EXPECT_FALSE(command->Succeeded());
    EXPECT_EQ(command->ToJson(), c.json);
  }
}

// Bare base classes write an empty string, not "{}", which sets them apart from
// ConfirmSettlementInfo, whose text is "{}".
TEST(Commands, BasesWriteNothing) {
  EXPECT_EQ(future::FutureCommand().ToJson(), "");
  EXPECT_EQ(security::SecurityCommand().ToJson(), "");
  EXPECT_EQ(UserCommand().ToJson(), "");
}

TEST(Commands, LoginRequestsCarryTheirKey) {
  future::ReqLogin login("acc-1");
  EXPECT_EQ(login.user_key, "acc-1");
  EXPECT_TRUE(login.front_list.empty());
  security::ReqLogin stock_login("acc-1-sim-securities");
  EXPECT_EQ(stock_login.user_key, "acc-1-sim-securities");
  // The factory returns a pointer with the key set, while the text stays empty braces because
  // user_key is never a written field.
  auto confirm = future::MakeConfirmSettlementInfo("acc-2");
  EXPECT_EQ(confirm->user_key, "acc-2");
  EXPECT_EQ(confirm->ToJson(), "{}");
}

TEST(Commands, InsertOrderDefaults) {
  // Pins each default of a fresh order, including reserved fields that never appear in its text.
  future::InsertOrder order;
  EXPECT_FALSE(order.reserved_flag);
  EXPECT_EQ(order.reserved_int_1, 1);
  EXPECT_EQ(order.direction, 2);
  EXPECT_EQ(order.offset, 6);
  EXPECT_EQ(order.price_type, 4);
  EXPECT_EQ(order.time_condition, 3);
  EXPECT_EQ(order.volume_condition, 0);
  EXPECT_EQ(order.limit_price, 0.0);
  EXPECT_EQ(order.trading_unit, 0);
  EXPECT_EQ(order.reserved_int64_1, 0);
  EXPECT_EQ(order.reserved_int64_2, 0);
  EXPECT_EQ(order.reserved_int64_3, 0);
}

TEST(Commands, RateAndTransferValuesStartAsNaN) {
  // NaN marks a value not yet set; the table shows it written as "-".
  EXPECT_TRUE(std::isnan(future::TransferMoney().amount));
  EXPECT_FALSE(future::TransferMoney().add_funds);
  EXPECT_TRUE(std::isnan(future::SetMarginRate().value));
  EXPECT_TRUE(std::isnan(future::SetMarginRate().second_value));
  EXPECT_TRUE(std::isnan(future::SetCommissionRate().value));
  EXPECT_TRUE(std::isnan(future::SetCommissionRate().second_value));
}

TEST(Commands, LoginSecretsNeverReachTheText) {
  future::ReqLogin login("user");
  login.user_name = "user";
  login.password = "hunter2-secret";
  login.auth_code = "AUTH-0001-secret";
  login.front_list = {"tcp://127.0.0.1:1"};
  login.backend_kind = future::kBackendCtp;
  const std::string json = login.ToJson();
  // Both secrets contain "secret", so one search shows that neither leaked. The masked fields are
  // written as six asterisks, while front_list is written as given.
  EXPECT_EQ(json.find("secret"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("password":"******")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("auth_code":"******")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("front_list":["tcp://127.0.0.1:1"])"), std::string::npos) << json;
  // The fields themselves are untouched: the library reads them directly.
  EXPECT_EQ(login.password, "hunter2-secret");

  security::ReqLogin stock("user");
  stock.password = "stock-secret";
  // The securities login masks its password the same way.
  EXPECT_EQ(stock.ToJson().find("secret"), std::string::npos);
}

TEST(Commands, FilledCommandsWriteTheirValues) {
  md::SubscribeQuote quote;
  quote.request_id = "4294967295";
  // The duplicate symbol is dropped and the rest are written sorted, as the expected text shows.
  quote.symbols = {"SHFE.cu2201", "DCE.m2201", "SHFE.cu2201"};
  EXPECT_EQ(quote.ToJson(), R"({"request_id":"4294967295","symbols":["DCE.m2201","SHFE.cu2201"]})");

  md::SubscribeObjectInfo info;
  info.product_classes = {2, 64};
  // Large epoch times are written as plain integers.
  info.time = 1638316800000000000;
  EXPECT_NE(info.ToJson().find(R"("product_classes":[2,64])"), std::string::npos);
  EXPECT_NE(info.ToJson().find(R"("time":1638316800000000000)"), std::string::npos);

  future::TransferMoney transfer;
  transfer.amount = 26000;
  transfer.add_funds = true;
  // A whole-number amount of 26000 is written as 26000.0.
  EXPECT_EQ(transfer.ToJson(), R"({"amount":26000.0,"add_funds":true})");
}

// The field lists also read: the library may take a command from its text.
TEST(Commands, FieldListsReadBack) {
  future::InsertOrder sent;
  sent.exchange_id = "SHFE";
  sent.instrument_id = "cu2201";
  sent.direction = 1;
  sent.offset = 2;
  sent.volume = 3;
  sent.price_type = 0;
  sent.limit_price = 71400.5;
  sent.trading_unit = 9;

  future::InsertOrder read;
  CommandSerializer serializer;
  // ASSERT stops the test if reading fails, so the later comparisons never run against an unread
  // order.
  ASSERT_TRUE(serializer.Read(sent.ToJson(), read));
  EXPECT_EQ(read.ToJson(), sent.ToJson());
  // Checks the parsed double itself, not only its rewritten text.
  EXPECT_EQ(read.limit_price, 71400.5);
}

}  // namespace
