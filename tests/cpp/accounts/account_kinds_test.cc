/*
 * Tests each account kind's login request, trading unit, key and opening balance, then drives each
 * kind through PrepareLogin, Login and AfterLogin against a FakeLibrary. The FakeLibrary's answer
 * callback decides how every sent command is answered. AcceptLogins files a succeeded login record
 * under the request's key. LoginError turns Login's outcome into text, so refusals and time-outs
 * compare as one string. Tests that touch files or users run under TempHome or TempUserStore, so
 * the home folder and the user's id come from there.
 */
#include "accounts/account_kinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "corvlib/records.h"
#include "pyglue/wait.h"
#include "support/fake_library.h"
#include "support/https_test_server.h"
#include "support/temp_user_store.h"

namespace lumora2 {
namespace {

using namespace std::chrono_literals;
using testing::FakeLibrary;

// Answers logins as a library that accepts them: files the login record of
// the right kind under the request's key.
void AcceptLogins(FakeLibrary& library) {
  // The callback captures the library by reference, so the library must outlive every command sent
  // through it; each test holds it in a shared_ptr for the whole login. Future and security logins
  // are told apart by dynamic_cast, and any other command gets no record.
  library.answer = [&library](corvlib::UserCommand& command) {
    if (auto* login = dynamic_cast<corvlib::future::ReqLogin*>(&command)) {
      auto record = std::make_shared<corvlib::future::Login>();
      // The record's key copies the request's user_key, which is how the login wait finds it; a
      // record under another key does not count (see RefusalsAndTimeOut).
      record->account_key = login->user_key;
      // Both flags are set because a record that is only answered, without succeeded, is taken as
      // a refusal.
      record->answered = record->succeeded = true;
      library.File(record);
    } else if (auto* stock = dynamic_cast<corvlib::security::ReqLogin*>(&command)) {
      auto record = std::make_shared<corvlib::security::Login>();
      record->account_key = stock->user_key;
      record->answered = record->succeeded = true;
      library.File(record);
    }
  };
}

// Returns the exception's message when Login throws, else "logged in", so each case checks success
// and failure with one EXPECT_EQ.
std::string LoginError(LumUser& account, const std::shared_ptr<FakeLibrary>& library) {
  try {
    account.Login(library);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "logged in";
}

TEST(AccountKindsTest, RequestsOfTheLiveKinds) {
  testing::TempHome home;
  // The arguments are broker, key, password, trading unit and front; the key 8001 serves as
  // account key, user_key and user_name alike.
  LumAccount account("B1", "8001", "pw1", 0, "tcp://front:1");
  auto r = account.login_request();
  EXPECT_EQ(account.account_key(), "8001");
  EXPECT_EQ(r->user_key, "8001");
  EXPECT_EQ(r->broker_id, "B1");
  EXPECT_EQ(r->user_name, "8001");
  EXPECT_EQ(r->password, "pw1");
  EXPECT_EQ(r->front_url, "tcp://front:1");
  EXPECT_EQ(r->client_product_text, "PWWMPJY_QCG_5.5");
  EXPECT_EQ(r->backend_kind, 2);
  EXPECT_EQ(r->time_limit_ms, 30000);

  struct Counter {
    std::shared_ptr<LumUser> account;
    const char* product_info;
    int32_t backend;
  };
  // LumCtp and LumRohon build the same request layout but differ in client product text and
  // backend kind (0 and 4); both report account_kind 0.
  for (const Counter& c :
       {Counter{std::make_shared<LumCtp>("", "9999", "app", "code", "u1", "pw2"), "PWWMPJY_QCG_5.5",
                0},
        Counter{std::make_shared<LumRohon>("", "9999", "app", "code", "u1", "pw2"),
                "ysikvfa_pgexxn_53", 4}}) {
    auto req = c.account->login_request();
    EXPECT_EQ(c.account->account_key(), "u1");
    EXPECT_EQ(req->broker_id, "9999");
    EXPECT_EQ(req->counter_broker_id, "9999");
    // An empty front argument is still listed as one empty entry in front_list rather than
    // dropped.
    EXPECT_EQ(req->front_list, std::vector<std::string>{""}) << "empty td_url still listed";
    EXPECT_EQ(req->client_product_info, c.product_info);
    EXPECT_EQ(req->app_id, "app");
    EXPECT_EQ(req->auth_code, "code");
    EXPECT_EQ(req->user_name, "u1");
    EXPECT_EQ(req->password, "pw2");
    EXPECT_EQ(req->backend_kind, c.backend);
    EXPECT_EQ(c.account->account_kind(), 0);
  }
}

// The optional last constructor argument is the trading unit, 0 when left out; LumPaper keeps its
// unit in the home's .lumora2/data/trade_unit.db. LumPaperStock(100) and a unit of -1 for LumRohon
// throw invalid_argument.
TEST(AccountKindsTest, DefaultTradingUnitGoesToTheUnit) {
  testing::TempHome home;
  EXPECT_EQ(LumAccount("B1", "a", "p").trading_unit()->unit(), 0);
  EXPECT_EQ(LumAccount("B1", "a", "p", 99).trading_unit()->unit(), 99);
  EXPECT_EQ(LumCtp("", "", "", "", "", "", 1).trading_unit()->unit(), 1);
  EXPECT_EQ(LumPaper(5).trading_unit()->path(),
            (home.path() / ".lumora2/data/trade_unit.db").string());
  EXPECT_THROW(LumPaperStock(100), std::invalid_argument);
  EXPECT_THROW(LumRohon("", "", "", "", "", "", -1), std::invalid_argument);
  EXPECT_EQ(LumSim().trading_unit()->unit(), 0);
}

TEST(AccountKindsTest, SimKeysAndBalance) {
  LumSim first, second;
  // Default-built LumSim instances get different keys, while a key passed in is used as it stands.
  EXPECT_NE(first.account_key(), second.account_key());
  EXPECT_EQ(LumSim(1.0, "x").account_key(), "x");
  auto r = LumSim(1.0, "x").login_request();
  EXPECT_EQ(r->broker_id, "LumSim");
  EXPECT_EQ(r->user_name, "x");
  EXPECT_EQ(r->backend_kind, 3);
  // The default opening balance is ten million; NaN, infinity and a negative balance each throw
  // invalid_argument.
  EXPECT_EQ(first.init_balance(), 10000000.0);
  for (double bad : {double{NAN}, double{INFINITY}, -1.0})
    EXPECT_THROW(LumSim{bad}, std::invalid_argument);
  LumSim copy = second;
  EXPECT_EQ(copy.account_key(), second.account_key());
  // Compares the two requests as pointers, so a copy shares the same request object rather than
  // holding an equal one.
  EXPECT_EQ(copy.login_request(), second.login_request());
}

// The paper kinds take their key from the logged-in user through PrepareLogin. LumPaper uses the
// user id as key, user name and password. LumPaperStock appends "-sim-securities", reports
// account_kind 1 and builds a security login request.
TEST(AccountKindsTest, PaperKindsTakeTheUsersKey) {
  testing::TempUserStore store("alice", "pw");
  auto auth = std::make_shared<LumAuth>("alice", "pw");

  LumPaper paper(0, "wss://127.0.0.1:1/trade");
  paper.PrepareLogin(auth);
  auto r = paper.login_request();
  EXPECT_EQ(paper.account_key(), store.user_id());
  EXPECT_EQ(r->user_key, store.user_id());
  EXPECT_EQ(r->front_url, "wss://127.0.0.1:1/trade");
  EXPECT_EQ(r->broker_id, "纸盘模拟");
  EXPECT_EQ(r->user_name, store.user_id());
  EXPECT_EQ(r->password, store.user_id());
  EXPECT_EQ(r->backend_kind, 2);
  EXPECT_EQ(paper.account_kind(), 0);

  LumPaperStock stock;
  EXPECT_EQ(stock.trade_url(), "wss://paper-stock.lumora2.local/trade");
  stock.PrepareLogin(auth);
  auto s = stock.security_login_request();
  EXPECT_EQ(stock.account_kind(), 1);
  EXPECT_EQ(stock.account_key(), store.user_id() + "-sim-securities");
  EXPECT_EQ(s->type_id, 10001);
  EXPECT_EQ(s->time_limit_ms, 30000);
  EXPECT_EQ(s->user_key, stock.account_key());
  EXPECT_EQ(s->front_url, "wss://paper-stock.lumora2.local/trade");
  EXPECT_EQ(s->broker_id, "纸盘股票模拟");
  EXPECT_EQ(s->user_name, stock.account_key());
  EXPECT_EQ(s->password, stock.account_key());
  EXPECT_EQ(s->backend_kind, 1);
}

TEST(AccountKindsTest, RelayAccountLooksItsFrontUpOnlyWhenMissing) {
  testing::TempHome home;
  // The broker URL points at port 1 first, so the given front can only come from the constructor,
  // with no lookup.
  setenv("LUMORA2_BROKER_URL", "https://127.0.0.1:1/", 1);  // any lookup fails
  LumAccount given("B1", "a", "p", 0, "tcp://given");
  given.PrepareLogin(nullptr);
  EXPECT_EQ(given.login_request()->front_url, "tcp://given");

  testing::TestCa ca;
  const std::string ca_file = (home.path() / "ca.pem").string();
  ca.WritePem(ca_file);
  setenv("LUMORA2_CA_FILE", ca_file.c_str(), 1);
  // Only when no front is given does PrepareLogin fetch B1.json from this HTTPS server, trusted
  // through the test CA named in LUMORA2_CA_FILE.
  testing::HttpsTestServer server(
      ca, {{"/B1.json", {200, R"({"B1": {"category": ["LUM"], "url": "tcp://looked-up"}})"}}});
  setenv("LUMORA2_BROKER_URL", server.BaseUrl().c_str(), 1);
  LumAccount looked_up("B1", "a", "p");
  looked_up.PrepareLogin(nullptr);
  EXPECT_EQ(looked_up.login_request()->front_url, "tcp://looked-up");
  // Both variables are cleared so later tests in the same process see neither.
  unsetenv("LUMORA2_BROKER_URL");
  unsetenv("LUMORA2_CA_FILE");
}

TEST(LoginTest, EveryKindLogsInAndRunsItsAfterStep) {
  testing::TempUserStore store("alice", "pw");
  auto auth = std::make_shared<LumAuth>("alice", "pw");
  struct Case {
    const char* name;
    std::shared_ptr<LumUser> account;
    bool confirms_settlement;
  };
  const std::vector<Case> cases = {
      {"LumAccount", std::make_shared<LumAccount>("B1", "a1", "p", 0, "tcp://f"), true},
      {"LumPaper", std::make_shared<LumPaper>(), false},
      {"LumPaperStock", std::make_shared<LumPaperStock>(), false},
      {"LumSim", std::make_shared<LumSim>(10000000.0, "s1"), false},
      {"LumCtp", std::make_shared<LumCtp>("tcp://f", "9999", "", "", "c1", "p"), true},
      {"LumRohon", std::make_shared<LumRohon>("tcp://f", "9999", "", "", "r1", "p"), false},
  };
  for (const auto& c : cases) {
    auto library = std::make_shared<FakeLibrary>();
    AcceptLogins(*library);
    // The three steps chain, each returning the same account; among these kinds, only LumAccount
    // and LumCtp send one ConfirmSettlementInfo after login, under the account's key.
    LumUser& done = c.account->PrepareLogin(auth).Login(library).AfterLogin(library);
    EXPECT_EQ(&done, c.account.get()) << c.name;
    auto confirmations = library->Sent<corvlib::future::ConfirmSettlementInfo>();
    EXPECT_EQ(confirmations.size(), c.confirms_settlement ? 1u : 0u) << c.name;
    if (!confirmations.empty()) EXPECT_EQ(confirmations[0]->user_key, c.account->account_key());
  }
}

TEST(LoginTest, RefusalsAndTimeOut) {
  testing::TempHome home;
  LumCtp account("tcp://f", "9999", "", "", "c1", "p");

  auto refused = std::make_shared<FakeLibrary>();
  // A non-zero result_code makes Login throw at once with a fixed prefix plus result_message. Code
  // 1 with no message leaves nothing after the prefix's ", ".
  refused->answer = [](corvlib::UserCommand& c) {
    c.result_code = -3;
    c.result_message = "无法连接交易前置 tcp://f";
  };
  EXPECT_EQ(LoginError(account, refused), "用户登录失败, 无法连接交易前置 tcp://f");
  refused->answer = [](corvlib::UserCommand& c) { c.result_code = 1; };
  EXPECT_EQ(LoginError(account, refused), "用户登录失败, ");

  // Answered by the record as refused: raised at once, not after the limit.
  auto record_refused = std::make_shared<FakeLibrary>();
  record_refused->answer = [&](corvlib::UserCommand&) {
    auto record = std::make_shared<corvlib::future::Login>();
    record->account_key = "c1";
    record->answered = true;
    record->message = "密码错误";
    record_refused->File(record);
  };
  EXPECT_EQ(LoginError(account, record_refused), "用户登录失败, 密码错误");

  // Accepted but no record ever filed: the wait gives up.
  ScopedRunUntilLimit short_limit(30ms);
  auto silent = std::make_shared<FakeLibrary>();
  EXPECT_EQ(LoginError(account, silent), "接收数据超时，请检查客户端及网络是否正常.");
  // A record under another key, or one not yet answered, does not count.
  auto other = std::make_shared<FakeLibrary>();
  // Files a succeeded record under another key and an unanswered one under c1; neither ends the
  // wait, so this login also times out.
  other->answer = [&](corvlib::UserCommand&) {
    auto record = std::make_shared<corvlib::future::Login>();
    record->account_key = "someone-else";
    record->answered = record->succeeded = true;
    other->File(record);
    auto pending = std::make_shared<corvlib::future::Login>();
    pending->account_key = "c1";
    other->File(pending);
  };
  EXPECT_EQ(LoginError(account, other), "接收数据超时，请检查客户端及网络是否正常.");
}

// The account opens with ten million: those are kept with a transfer of
// nothing, other funds are paid into the emptied account, which then holds
// them exactly (a transfer of the difference would leave 1234.5600000005215).
TEST(LoginTest, SimPaysOtherFundsIntoTheEmptiedAccount) {
  using Transfer = std::pair<double, bool>;  // amount, add_funds
  struct Case {
    double init_balance;
    std::vector<Transfer> transfers;
  };
  // Traced: exactly 10000000 sends one transfer of 0. A balance of 12500000 first moves 10000000
  // out (add_funds false) and then pays 12500000 in. The balance of 0 empties the account and then
  // pays 0 in.
  const Case cases[] = {
      {10000000.0, {{0.0, false}}},
      {12500000.0, {{10000000.0, false}, {12500000.0, true}}},
      {1234.56, {{10000000.0, false}, {1234.56, true}}},
      {0.0, {{10000000.0, false}, {0.0, true}}},
  };
  for (const Case& c : cases) {
    LumSim sim(c.init_balance, "s");
    auto library = std::make_shared<FakeLibrary>();
    sim.AfterLogin(library);
    std::vector<Transfer> sent;
    for (const auto& transfer : library->Sent<corvlib::future::TransferMoney>()) {
      EXPECT_EQ(transfer->user_key, "s");
      sent.emplace_back(transfer->amount, transfer->add_funds);
    }
    EXPECT_EQ(sent, c.transfers) << c.init_balance;
    // AfterLogin keeps the library it was given as the account's api.
    EXPECT_EQ(sim.api(), library);
  }
  LumSim sim(5.0, "s");
  auto refusing = std::make_shared<FakeLibrary>();
  refusing->answer = [](corvlib::UserCommand& c) {
    c.result_code = -3;
    c.result_message = "资金不足";
  };
  // A refused transfer makes AfterLogin throw.
  EXPECT_THROW(sim.AfterLogin(refusing), std::exception);
}

}  // namespace
}  // namespace lumora2
