// Every account kind runs its three login steps against the trading library
// itself: the live counters are refused offline with the library's message
// and accepted when the library simulates them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "accounts/account_kinds.h"
#include "corvlib/lum_api.h"
#include "corvlib/records.h"
#include "support/fake_library.h"
#include "support/https_test_server.h"
#include "support/temp_user_store.h"

namespace lumora2 {
namespace {

// Forwards to the library and keeps every command sent, so the test sees
// what each step asked and how the library answered it.
class RecordingLibrary : public corvlib::LumApi {
 public:
  // Takes the library every override below forwards to unchanged, so recording never alters what
  // the library does or answers.
  explicit RecordingLibrary(std::shared_ptr<corvlib::LumApi> library)
      : library_(std::move(library)) {}

  int RunOnce() override { return library_->RunOnce(); }
  void SendCommandWithCallback(
      std::shared_ptr<corvlib::UserCommand> command,
      std::function<void(std::shared_ptr<corvlib::UserCommand>)> done) override {
    // The shared pointer is kept, not a copy of the command, so result fields the library writes
    // into it later are visible through Sent.
    sent_.push_back(command);
    library_->SendCommandWithCallback(std::move(command), std::move(done));
  }
  void SendCommand(std::shared_ptr<corvlib::UserCommand> command) override {
    sent_.push_back(command);
    library_->SendCommand(std::move(command));
  }
  std::shared_ptr<corvlib::DataManager> GetDataManager() override {
    return library_->GetDataManager();
  }
  std::shared_ptr<corvlib::NodeDb> GetNodeDb() override { return library_->GetNodeDb(); }
  void Stop() override { library_->Stop(); }
  corvlib::AccountHisService* GetAccountHisService() override {
    return library_->GetAccountHisService();
  }
  corvlib::TradingUnitService* GetTradingUnitService() override {
    return library_->GetTradingUnitService();
  }

  // Returns the recorded commands of the given type, in send order, as testing::OfType picks them
  // out of sent_.
  template <class Command>
  std::vector<std::shared_ptr<Command>> Sent() const {
    return testing::OfType<Command>(sent_);
  }

 private:
  std::shared_ptr<corvlib::LumApi> library_;
  // Every command sent through either send method; it is never cleared, so one library's list
  // covers all three login steps.
  std::vector<std::shared_ptr<corvlib::UserCommand>> sent_;
};

// A live library object as the API object makes one for `account`.
std::shared_ptr<RecordingLibrary> MakeLibrary(LumUser& account, const LumAuth& auth) {
  // Options as a live API object sets them: enabled, auto-connecting, carrying the login's access
  // token and the account's trading-unit store path.
  corvlib::LumApiOptions options;
  options.enabled = true;
  options.access_token = auth.access_token();
  options.auto_connect = true;
  options.trading_unit_path = account.trading_unit()->path();
  return std::make_shared<RecordingLibrary>(corvlib::LumApi::Create(options, nullptr));
}

template <class Record>
std::shared_ptr<Record> Latest(corvlib::LumApi& library, const std::string& key) {
  // Null when the library has filed no record of this type under the key; Latest then returns null
  // instead of throwing, so callers can assert on it.
  auto node = library.GetNodeDb()->FindNode<Record>(key);
  return node ? node->latest.load() : nullptr;
}

class LibraryLoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set in SetUp so every library the test body makes afterwards sees these values.
    setenv("LUMORA2_SIM_TICK_MS", "50", 1);  // short idle steps
    // The test CA is written to disk and named to the library, so the library can verify the
    // broker server, which is built from the same CA.
    ca_.WritePem(ca_file_);
    setenv("LUMORA2_CA_FILE", ca_file_.c_str(), 1);
    // The relay account's broker lookup for B1 goes to broker_server_, which returns the front the
    // refusal text must name.
    setenv("LUMORA2_BROKER_URL", broker_server_.BaseUrl().c_str(), 1);
    auth_ = std::make_shared<LumAuth>("alice", "pw");
  }
  // Also clears LUMORA2_SIM_COUNTERS, which only the simulating test sets, so a later test does
  // not inherit simulated counters.
  void TearDown() override {
    for (const char* name :
         {"LUMORA2_SIM_TICK_MS", "LUMORA2_CA_FILE", "LUMORA2_BROKER_URL", "LUMORA2_SIM_COUNTERS"}) {
      unsetenv(name);
    }
  }

  testing::TempUserStore store_{"alice", "pw"};
  // Declared before broker_server_, which is built from it, so member construction order gives the
  // server a CA that already exists.
  testing::TestCa ca_;
  // Built while the fixture is constructed, so LUMORA2_HOME must already be set in the
  // environment.
  std::string ca_file_ = std::string(std::getenv("LUMORA2_HOME")) + "/ca.pem";
  // The relay account below has no front of its own: it is looked up here.
  testing::HttpsTestServer broker_server_{
      ca_, {{"/B1.json", {200, R"({"B1": {"category": ["LUM"], "url": "tcp://relay:41205"}})"}}}};
  // Made in SetUp, after the environment is set, and logs in against store_.
  std::shared_ptr<LumAuth> auth_;
};

struct Kind {
  const char* name;
  // A factory rather than an object, so each test loop gets a fresh account.
  std::function<std::shared_ptr<LumUser>()> make;
  // The front a live counter names when it is refused; null for the
  // simulated kinds, which the library always accepts.
  const char* front;
  // Whether a successful login sends exactly one ConfirmSettlementInfo; true only for LumAccount
  // and LumCtp.
  bool confirms_settlement;
};

const std::vector<Kind>& Kinds() {
  // Built once per process; LumAccount's front is not in its constructor arguments but is the URL
  // the broker server returns for B1.
  static const std::vector<Kind> kinds = {
      {"LumAccount", [] { return std::make_shared<LumAccount>("B1", "8001", "pw"); },
       "tcp://relay:41205", true},
      {"LumCtp",
       [] { return std::make_shared<LumCtp>("tcp://ctp:1", "9999", "app", "code", "c1", "pw"); },
       "tcp://ctp:1", true},
      {"LumRohon",
       [] { return std::make_shared<LumRohon>("tcp://rh:2", "9999", "app", "code", "r1", "pw"); },
       "tcp://rh:2", false},
      {"LumPaper", [] { return std::make_shared<LumPaper>(); }, nullptr, false},
      {"LumPaperStock", [] { return std::make_shared<LumPaperStock>(); }, nullptr, false},
      {"LumSim", [] { return std::make_shared<LumSim>(12000000.0, "s1"); }, nullptr, false},
  };
  return kinds;
}

// Runs the three steps; returns the error text, or "" when all passed.
std::string RunLogin(LumUser& account, const std::shared_ptr<LumAuth>& auth,
                     const std::shared_ptr<RecordingLibrary>& library) {
  // The steps are chained, so a throwing step stops the later ones: a refused Login means
  // AfterLogin never runs.
  try {
    account.PrepareLogin(auth).Login(library).AfterLogin(library);
  } catch (const std::exception& e) {
    // Only std::exception is caught; anything else propagates and fails the test.
    return e.what();
  }
  return "";
}

TEST_F(LibraryLoginTest, LiveCountersAreRefusedOfflineWithTheirFront) {
  for (const Kind& kind : Kinds()) {
    // Simulated kinds have no front and are always accepted, so they are skipped here.
    if (kind.front == nullptr) continue;
    auto account = kind.make();
    auto library = MakeLibrary(*account, *auth_);
    EXPECT_EQ(RunLogin(*account, auth_, library), std::string("用户登录失败, 无法连接交易前置 ") +
                                                      kind.front + ", 本地交易库只提供模拟账户")
        << kind.name;
    // Even a refused login files a Login record under the account key, with succeeded false.
    auto login = Latest<corvlib::future::Login>(*library, account->account_key());
    ASSERT_TRUE(login) << kind.name;
    EXPECT_FALSE(login->succeeded) << kind.name;
    // Refused at login: the after-login step never ran.
    EXPECT_TRUE(library->Sent<corvlib::future::ConfirmSettlementInfo>().empty()) << kind.name;
    // Each library is stopped before the next kind makes its own.
    library->Stop();
  }
}

TEST_F(LibraryLoginTest, EveryKindLogsInWhenTheLibrarySimulatesCounters) {
  // Set inside the test, before any library is made; TearDown unsets it.
  setenv("LUMORA2_SIM_COUNTERS", "1", 1);
  for (const Kind& kind : Kinds()) {
    auto account = kind.make();
    auto library = MakeLibrary(*account, *auth_);
    ASSERT_EQ(RunLogin(*account, auth_, library), "") << kind.name;
    const std::string& key = account->account_key();
    // A securities account files a security::Login under the store's user id followed by
    // "-sim-securities"; every other kind files a future::Login under its own key.
    if (account->account_kind() == kSecuritiesAccount) {
      EXPECT_EQ(key, store_.user_id() + "-sim-securities");
      auto login = Latest<corvlib::security::Login>(*library, key);
      ASSERT_TRUE(login);
      EXPECT_TRUE(login->succeeded);
    } else {
      auto login = Latest<corvlib::future::Login>(*library, key);
      ASSERT_TRUE(login) << kind.name;
      EXPECT_TRUE(login->succeeded) << kind.name;
    }
    auto confirmations = library->Sent<corvlib::future::ConfirmSettlementInfo>();
    // One confirmation for the kinds that confirm settlement, none for the rest.
    ASSERT_EQ(confirmations.size(), kind.confirms_settlement ? 1u : 0u) << kind.name;
    if (kind.confirms_settlement) {
      // These fields are the ones the library wrote into the very command object that was
      // recorded.
      EXPECT_EQ(confirmations[0]->user_key, key);
      EXPECT_EQ(confirmations[0]->result_code, 0) << kind.name;
      EXPECT_EQ(confirmations[0]->result_message, "结算单已确认") << kind.name;
    }
    library->Stop();
  }
}

TEST_F(LibraryLoginTest, LumSimStartsWithItsInitialBalance) {
  // Exactly: 10000000 - 9998765.44 would be 1234.5600000005215.
  for (double balance : {12000000.0, 10000000.0, 2500000.0, 1234.56, 0.1}) {
    LumSim sim(balance, "s1");
    auto library = MakeLibrary(sim, *auth_);
    ASSERT_EQ(RunLogin(sim, auth_, library), "") << balance;
    // Any money transfer sent during login must have succeeded; with none sent the loop checks
    // nothing.
    for (const auto& transfer : library->Sent<corvlib::future::TransferMoney>()) {
      EXPECT_EQ(transfer->result_code, 0) << transfer->result_message;
    }
    // One more library step so the account record is filed before it is read.
    library->RunOnce();
    // The key starts with the account id given to LumSim, "s1".
    auto account = Latest<corvlib::future::Account>(*library, "s1|0|CNY");
    ASSERT_TRUE(account);
    EXPECT_EQ(account->balance, balance);
    library->Stop();
  }
}

}  // namespace
}  // namespace lumora2
