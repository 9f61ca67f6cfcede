/*
 * Tests LumSim's margin and commission setters and getters over a FakeLibrary whose answer hook
 * acts as the library. A rate command is filed as an InstrumentRate keyed by account key and
 * instrument id, replacing only the list it sets. An instrument request files the instruments
 * known_ lists and marks the command refused for any other symbol. SetUp connects the sim through
 * AfterLogin and loads SHFE.cu2201. Getters fall back to the instrument's own margin or commission
 * when no usable rate is filed. Unknown symbols raise ArgumentError, and a missing or stopped
 * library raises std::runtime_error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "accounts/account_kinds.h"
#include "base/error.h"
#include "corvlib/md_commands.h"
#include "corvlib/records.h"
#include "support/fake_library.h"

namespace lumora2 {
namespace {

using testing::FakeLibrary;

// A connected LumSim over a library that files rates as ours does (the
// command's list replaced, the other list kept) and loads the instruments it
// knows when asked, refusing others.
class LumSimRatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hook sees each command the sim sends and either files records or sets the result code on
    // the command itself.
    library_->answer = [this](corvlib::UserCommand& command) {
      if (auto* info = dynamic_cast<corvlib::md::SubscribeObjectInfo*>(&command)) {
        for (const auto& symbol : info->symbols) {
          auto known = known_.find(symbol);
          if (known == known_.end()) {
            // One unknown symbol marks the whole request refused, while known symbols in the same
            // request are still filed.
            info->result_code = corvlib::kCodeRefused;
          } else {
            FileInstrument(symbol, known->second.first, known->second.second);
          }
        }
      } else if (auto* margin = dynamic_cast<corvlib::future::SetMarginRate*>(&command)) {
        FileRate(margin->user_key, margin->instrument_id, {margin->value, margin->second_value},
                 &corvlib::future::InstrumentRate::margin);
      } else if (auto* fee = dynamic_cast<corvlib::future::SetCommissionRate*>(&command)) {
        FileRate(fee->user_key, fee->instrument_id, {fee->value, fee->second_value},
                 &corvlib::future::InstrumentRate::commission);
      }
    };
    sim_.AfterLogin(library_);
    FileInstrument("SHFE.cu2201", 30000.0, 12.0);
  }

  void FileInstrument(const std::string& symbol, double margin, double commission) {
    auto instrument = std::make_shared<corvlib::md::Instrument>();
    instrument->symbol = symbol;
    instrument->ins_class = corvlib::md::kInsFuture;
    instrument->margin = margin;
    instrument->commission = commission;
    library_->File(instrument);
  }

  void FileRate(const std::string& key, const std::string& id, std::vector<double> values,
                std::vector<double> corvlib::future::InstrumentRate::* list) {
    // Keys join account key and exchange-free id, e.g. "S|cu2201", so SHFE.cu2201 and INE.cu2201
    // share one rate record.
    auto old = library_->GetNodeDb()->FindNode<corvlib::future::InstrumentRate>(key + "|" + id);
    // Starts from a copy of the newest record when one exists, so the list not being set keeps its
    // values.
    auto rate = old ? std::make_shared<corvlib::future::InstrumentRate>(*old->latest.load())
                    : std::make_shared<corvlib::future::InstrumentRate>();
    rate->account_key = key;
    rate->instrument_id = id;
    (*rate).*list = std::move(values);
    library_->File(rate);
  }

  // What the library knows but has not loaded: symbol -> (margin, commission).
  std::map<std::string, std::pair<double, double>> known_{{"INE.cu2201", {31000.0, 13.0}},
                                                          {"DCE.m2201", {3000.0, 1.5}}};
  std::shared_ptr<FakeLibrary> library_ = std::make_shared<FakeLibrary>();
  // "S" is the account key the sim sends with every rate.
  LumSim sim_{10000000.0, "S"};
};

TEST_F(LumSimRatesTest, SetThenGetRoundTrip) {
  EXPECT_EQ(sim_.SetMargin("SHFE.cu2201", 26000), 26000.0);
  auto sent = library_->Sent<corvlib::future::SetMarginRate>();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->user_key, "S");
  // The id is sent without its exchange prefix.
  EXPECT_EQ(sent[0]->instrument_id, "cu2201");
  // A single-value set leaves the second value NaN.
  EXPECT_TRUE(std::isnan(sent[0]->second_value));
  EXPECT_EQ(sim_.GetMargin("SHFE.cu2201"), 26000.0);
  EXPECT_EQ(sim_.GetMargin("INE.cu2201"), 26000.0) << "shared by instrument id";
  // Setting the margin leaves the commission at the instrument's own 12.0.
  EXPECT_EQ(sim_.GetCommission("SHFE.cu2201"), 12.0) << "commission list untouched";

  EXPECT_EQ(sim_.SetCommission("SHFE.cu2201", 50), 50.0);
  EXPECT_EQ(library_->Sent<corvlib::future::SetCommissionRate>()[0]->instrument_id, "cu2201");
  EXPECT_EQ(sim_.GetCommission("SHFE.cu2201"), 50.0);
  EXPECT_EQ(sim_.GetMargin("SHFE.cu2201"), 26000.0) << "margin list kept";
}

TEST_F(LumSimRatesTest, FallsBackToTheInstrument) {
  EXPECT_EQ(sim_.GetMargin("SHFE.cu2201"), 30000.0) << "nothing set";
  // A filed NaN, an empty list or another account's rate each leave the instrument's 30000.0 in
  // force.
  FileRate("S", "cu2201", {NAN}, &corvlib::future::InstrumentRate::margin);
  EXPECT_EQ(sim_.GetMargin("SHFE.cu2201"), 30000.0) << "NaN counts as not set";
  FileRate("S", "cu2201", {}, &corvlib::future::InstrumentRate::margin);
  EXPECT_EQ(sim_.GetMargin("SHFE.cu2201"), 30000.0) << "empty list counts as not set";
  FileRate("OTHER", "cu2201", {1.0}, &corvlib::future::InstrumentRate::margin);
  EXPECT_EQ(sim_.GetMargin("SHFE.cu2201"), 30000.0) << "another account's rate";
}

// A backtest loads no instrument before it is asked for: the rates load it by
// an instrument request (no quote subscription), once.
TEST_F(LumSimRatesTest, MissingInstrumentIsLoadedOnce) {
  // Taken after SetUp so only commands sent by the two getters are counted.
  const size_t before = library_->sent.size();
  // The first getter loads DCE.m2201; the second finds it filed and sends nothing, so only one
  // request appears.
  EXPECT_EQ(sim_.GetMargin("DCE.m2201"), 3000.0);
  EXPECT_EQ(sim_.GetCommission("DCE.m2201"), 1.5);
  auto asked = library_->Sent<corvlib::md::SubscribeObjectInfo>();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]->symbols, std::vector<std::string>{"DCE.m2201"});
  EXPECT_TRUE(library_->Sent<corvlib::md::SubscribeQuote>().empty());
  // sent counts every command of every type, so this proves the single request was the only one.
  EXPECT_EQ(library_->sent.size(), before + 1) << "nothing else asked";
}

// Each of the four refuses a symbol the library does not know, with the text
// the quote lookup uses, and sends no rate.
TEST_F(LumSimRatesTest, UnknownSymbolsAreRefused) {
  const std::function<void(const std::string&)> calls[] = {
      [this](const std::string& s) { sim_.SetMargin(s, 1); },
      [this](const std::string& s) { sim_.SetCommission(s, 1); },
      [this](const std::string& s) { sim_.GetMargin(s); },
      [this](const std::string& s) { sim_.GetCommission(s); },
  };
  for (const auto& call : calls) {
    // One exchange-qualified symbol the library does not know, and one bare id without an
    // exchange, which is refused even though SHFE.cu2201 is loaded.
    for (const std::string symbol : {"SHFE.xx9999", "cu2201"}) {
      try {
        call(symbol);
        ADD_FAILURE() << symbol << " was taken";
      } catch (const ArgumentError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "合约代码 " + symbol + " 不存在, 请检查合约代码是否填写正确.");
      }
    }
  }
  // Refused symbols send no rate command at all.
  EXPECT_TRUE(library_->Sent<corvlib::future::SetMarginRate>().empty());
  EXPECT_TRUE(library_->Sent<corvlib::future::SetCommissionRate>().empty());
  // After eight refusals the sim still answers for a loaded symbol.
  EXPECT_EQ(sim_.GetMargin("SHFE.cu2201"), 30000.0) << "still usable";
}

TEST_F(LumSimRatesTest, SetterReturnsTheValueEvenWhenRefused) {
  // Every command is answered with result code -3, yet the setter returns the value asked for.
  library_->answer = [](corvlib::UserCommand& c) { c.result_code = -3; };
  EXPECT_EQ(sim_.SetMargin("SHFE.cu2201", 1.5), 1.5);
}

// The exchange's refusal has a code of its own: it must not read as a closed API.
TEST_F(LumSimRatesTest, ARefusalIsNotAClosedApi) {
  library_->answer = [](corvlib::UserCommand& c) {
    // A refusal with its own code and message must not make the setter raise the closed-API error.
    c.result_code = corvlib::kCodeRefused;
    c.result_message = "账户 S 未登录";
  };
  EXPECT_EQ(sim_.SetCommission("SHFE.cu2201", 2.5), 2.5);
}

TEST(LumSimRatesWithoutApiTest, UnconnectedAndClosedRaise) {
  // Default-constructed, the sim has no library, so every call raises.
  LumSim sim;
  EXPECT_THROW(sim.SetMargin("SHFE.cu2201", 1), std::runtime_error);
  EXPECT_THROW(sim.GetCommission("SHFE.cu2201"), std::runtime_error);

  auto library = std::make_shared<FakeLibrary>();
  sim.AfterLogin(library);
  // Connected, then stopped: both the setter and the getter must raise with the closed-API text.
  library->Stop();
  try {
    sim.SetCommission("SHFE.cu2201", 1);
    FAIL() << "a closed API took the rate";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("已关闭"), std::string::npos) << e.what();
  }
  // An instrument it cannot load any more: closed, not unknown.
  try {
    sim.GetMargin("SHFE.cu2201");
    FAIL() << "a closed API answered";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("已关闭"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace lumora2
