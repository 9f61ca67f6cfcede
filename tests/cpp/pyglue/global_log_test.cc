/*
 * Tests the module's log calls, LogInfo, LogError and BeginInfoRecord, which hand records to
 * fieldlog; the LogCapture fixture collects the written text in out_. Each record is one JSON
 * line: level, then msg and the added fields in order, then time. The time is given with nine
 * fractional digits and a +08:00 offset. fieldlog::SetLevel decides which records are written at
 * all.
 */
#include "pyglue/global_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>

#include "base/fieldlog.h"
#include "corvlib/commands.h"
#include "support/log_capture.h"

namespace {

using FieldLog = lumora2::testing::LogCapture;

// Nanoseconds in one second, used to step the reference time a second ahead.
constexpr int64_t kNs = 1'000'000'000;

TEST_F(FieldLog, LevelsDecideWhatIsWritten) {
  struct Case {
    int configured;
    bool info;
    bool error;
  };
  // Levels 5 and 4 write info and error, 3 and 2 only errors, and 1 writes neither.
  const Case cases[] = {
      {5, true, true}, {4, true, true}, {3, false, true}, {2, false, true}, {1, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured);
    fieldlog::SetLevel(c.configured);
    // Emptied before each record, so each find sees only that record's output.
    out_.str("");
    lumora2::LogInfo("i");
    EXPECT_EQ(out_.str().find(R"("msg":"i")") != std::string::npos, c.info);
    out_.str("");
    lumora2::LogError("e");
    // The error record must start the text, with level, msg and time in that order.
    EXPECT_EQ(out_.str().find(R"({"level":"error","msg":"e","time":")") == 0, c.error)
        << out_.str();
  }
}

TEST_F(FieldLog, ModuleRecordsCarryTheWallClock) {
  const auto before = std::chrono::system_clock::now();
  lumora2::LogInfo("合约信息订阅完成.");
  // The fields come out in the order they were added, before time.
  lumora2::BeginInfoRecord().Field("msg", "x").Field("symbol", "SHFE.cu2201").Commit(4);
  const std::string text = out_.str();
  // The first record's time is captured to the second for the check below; the second record's
  // time is matched loosely as 29 date, time and fraction characters.
  const std::regex line(R"re(\{"level":"info","msg":"合约信息订阅完成\.",)re"
                        R"re("time":"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)\.\d{9}\+08:00"\}\n)re"
                        R"re(\{"level":"info","msg":"x","symbol":"SHFE\.cu2201",)re"
                        R"re("time":"[-0-9T:.]{29}\+08:00"\}\n)re");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(text, match, line)) << text;
  const int64_t ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(before.time_since_epoch()).count();
  // Same second, or the next one if the clock ticked over meanwhile.
  const std::string seconds = match[1].str();
  // The record's second must equal the one read before it or, if the clock ticked over meanwhile,
  // the next one.
  EXPECT_TRUE(seconds == fieldlog::TimeText(ns).substr(0, 19) ||
              seconds == fieldlog::TimeText(ns + kNs).substr(0, 19))
      << seconds;
}

TEST_F(FieldLog, LoginRequestLeavesNoSecretInTheLog) {
  corvlib::future::ReqLogin login("user");
  login.password = "pw-secret";
  login.auth_code = "code-secret";
  lumora2::LogInfo(login.ToJson());
  // The login's JSON keeps the password key, but neither secret value may reach the written log.
  EXPECT_NE(out_.str().find("password"), std::string::npos);
  EXPECT_EQ(out_.str().find("secret"), std::string::npos) << out_.str();
}

}  // namespace
