/*
 * Tests fieldlog's Logger. Chained Field calls append JSON members to a pending buffer that starts
 * as "{", and Commit adds a "time" member in China time with nanoseconds, closes the record,
 * writes it with a newline if the level and output allow, and resets the buffer. The LogCapture
 * fixture's out_ stream collects what is written. The tests also cover escaping of keys and
 * values, buffer growth and reuse, copies carrying pending fields, whole lines from concurrent
 * loggers, and TimeText against the C library's calendar.
 */
#include "base/fieldlog.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/log_capture.h"
#include "support/scoped_time_zone.h"

namespace {

using fieldlog::Logger;

using FieldLog = lumora2::testing::LogCapture;

// Nanoseconds per second.
constexpr int64_t kNs = 1'000'000'000;
// 2021-12-01T00:00:00Z
constexpr int64_t kDec1 = 1638316800 * kNs;

// Fields keep their call order, and time is always the last member. Instant 0 prints as 08:00 at
// +08:00.
TEST_F(FieldLog, RecordByteForByte) {
  Logger logger(fieldlog::DefaultLogger());
  logger.Field("level", "info").Field("msg", "合约信息订阅完成.").Commit(fieldlog::kLevelInfo, 0);
  EXPECT_EQ(out_.str(),
            "{\"level\":\"info\",\"msg\":\"合约信息订阅完成.\","
            "\"time\":\"1970-01-01T08:00:00.000000000+08:00\"}\n");
}

TEST_F(FieldLog, ValueKinds) {
  Logger logger(fieldlog::DefaultLogger());
  logger.Field("n", int64_t{-1638316800000000000})
      .Field("i", 7)
      .Field("ok", true)
      .Field("no", false)
      .Field("d", 0.1)
      .Field("whole", 26000.0)
      .Field("nan", std::numeric_limits<double>::quiet_NaN())
      .Field("inf", -std::numeric_limits<double>::infinity())
      .Commit(fieldlog::kLevelError, kDec1 + 5);
  EXPECT_EQ(out_.str(),
            R"({"n":-1638316800000000000,"i":7,"ok":true,"no":false,"d":0.1,"whole":26000,)"
            R"("nan":"-","inf":-Infinity,"time":"2021-12-01T08:00:00.000000005+08:00"})"
            "\n");
}

TEST_F(FieldLog, StringEscapes) {
  struct Case {
    std::string value;
    const char* written;
  };
  const std::vector<Case> cases = {
      {"say \"hi\"\nbye", R"("say \"hi\"\nbye")"},
      {"\x0b|\x1f|\x01|\x0e", R"("\u000B|\u001F|\u0001|\u000E")"},
      {"\b\t\f\r\\/", R"("\b\t\f\r\\/")"},
      {std::string("ab\0cd", 5), R"("ab")"},
      {std::string("\0x", 2), R"("")"},
      // DEL, a C1 control, the marks that change how a text reads or where its line ends:
      // escaped as a notice shows them, whole; a sequence cut short is no mark.
      {"中文\x7f", R"("中文\u007F")"},
      {"a\u009b2J\u202eb\u200fc\u2028d\u2029e", R"("a\u009B2J\u202Eb\u200Fc\u2028d\u2029e")"},
      {"x\xe2\x80", "\"x\xe2\x80\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    out_.str("");
    Logger logger(fieldlog::DefaultLogger());
    logger.Field(c.value, c.value).Commit(fieldlog::kLevelInfo, 0);
    const std::string expected = std::string("{") + c.written + ":" + c.written +
                                 ",\"time\":\"1970-01-01T08:00:00.000000000+08:00\"}\n";
    EXPECT_EQ(out_.str(), expected);
  }
}

// With no output, Commit still builds the record, so capacity grows past the 600-byte message, and
// then the buffer resets to "{".
TEST_F(FieldLog, NullOutputStillBuildsAndCutsBack) {
  fieldlog::SetOutput(nullptr);
  Logger logger(fieldlog::DefaultLogger());
  logger.Field("msg", std::string(600, 'x'));
  logger.Commit(fieldlog::kLevelError, 0);
  EXPECT_EQ(logger.Pending(), "{");
  EXPECT_EQ(logger.Needed(), 1);
  EXPECT_GT(logger.Capacity(), 600);  // the record was built
  EXPECT_EQ(out_.str(), "");
}

// Writes is false below the set level, and also at any level once the output is null.
TEST_F(FieldLog, WritesFollowsOutputAndLevel) {
  Logger logger(fieldlog::DefaultLogger());
  EXPECT_TRUE(logger.Writes(fieldlog::kLevelInfo));
  fieldlog::SetLevel(fieldlog::kLevelError);
  EXPECT_FALSE(logger.Writes(fieldlog::kLevelInfo));
  EXPECT_TRUE(logger.Writes(fieldlog::kLevelError));
  fieldlog::SetLevel(fieldlog::kLevelInfo);
  fieldlog::SetOutput(nullptr);
  EXPECT_FALSE(logger.Writes(fieldlog::kLevelError));
}

TEST_F(FieldLog, EachRecordStartsFromThePrefix) {
  Logger logger(fieldlog::DefaultLogger());
  logger.Field("a", "1").Commit(fieldlog::kLevelInfo, 0);
  logger.Field("b", "2").Commit(fieldlog::kLevelInfo, 0);
  const std::string time = R"("time":"1970-01-01T08:00:00.000000000+08:00"})";
  EXPECT_EQ(out_.str(), R"({"a":"1",)" + time + "\n" + R"({"b":"2",)" + time + "\n");
}

// The copy's capacity equals its pending text, and committing the copy leaves the source's buffer
// unchanged.
TEST_F(FieldLog, CopyTakesUncommittedFieldsAndSharedState) {
  Logger first(fieldlog::DefaultLogger());
  first.Field("pending", "yes");
  Logger copy(first);
  EXPECT_EQ(copy.Pending(), R"({"pending":"yes",)");
  EXPECT_EQ(copy.Capacity(), static_cast<int64_t>(copy.Pending().size()));
  copy.Field("more", "z").Commit(fieldlog::kLevelInfo, 0);
  EXPECT_EQ(out_.str().rfind(R"({"pending":"yes","more":"z","time":)", 0), 0u);
  EXPECT_EQ(copy.Pending(), "{");
  // The source keeps its own pending field.
  EXPECT_EQ(first.Pending(), R"({"pending":"yes",)");
}

// Each quote escapes to two bytes, so the message needs over 2000 bytes. The second commit reuses
// the grown buffer at the same capacity.
TEST_F(FieldLog, ThousandQuotesFitAfterOneGrowth) {
  Logger logger(fieldlog::DefaultLogger());
  const std::string quotes(1000, '"');
  logger.Field("msg", quotes).Commit(fieldlog::kLevelInfo, 0);
  const int64_t grown = logger.Capacity();
  EXPECT_GT(grown, 512);
  std::string escaped;
  for (int i = 0; i < 1000; ++i) escaped += "\\\"";
  EXPECT_EQ(out_.str(),
            "{\"msg\":\"" + escaped + "\",\"time\":\"1970-01-01T08:00:00.000000000+08:00\"}\n");
  // The buffer is reused: the same record needs no further growth.
  logger.Field("msg", quotes).Commit(fieldlog::kLevelInfo, 0);
  EXPECT_EQ(logger.Capacity(), grown);
}

// Commit without an instant stamps the current time, hence the regex matches any 29-character
// time. Every line must be a whole record, and there must be 600 of them.
TEST_F(FieldLog, ThreadsWithOwnCopiesNeverInterleave) {
  constexpr int kRecords = 300;
  auto write = [](char tag) {
    Logger logger(fieldlog::DefaultLogger());
    for (int i = 0; i < kRecords; ++i) {
      logger.Field("msg", std::string(100, tag)).Commit(fieldlog::kLevelInfo);
    }
  };
  std::thread a(write, 'a'), b(write, 'b');
  a.join();
  b.join();
  std::istringstream lines(out_.str());
  std::string line;
  int count = 0;
  const std::regex record(R"re(\{"msg":"(a{100}|b{100})","time":"[-0-9T:.]{29}\+08:00"\})re");
  while (std::getline(lines, line)) {
    ++count;
    EXPECT_TRUE(std::regex_match(line, record)) << line;
  }
  EXPECT_EQ(count, 2 * kRecords);
}

TEST(LogTime, ChinaTimeWhateverTheZone) {
  struct Case {
    int64_t ns;
    const char* text;
  };
  const Case cases[] = {
      {0, "1970-01-01T08:00:00.000000000+08:00"},
      {15 * 3600 * kNs + 59 * 60 * kNs + 59 * kNs + 999'999'999,
       "1970-01-01T23:59:59.999999999+08:00"},
      {16 * 3600 * kNs, "1970-01-02T00:00:00.000000000+08:00"},
      {kDec1 + 123'456'789, "2021-12-01T08:00:00.123456789+08:00"},
      {kDec1 - 1, "2021-12-01T07:59:59.999999999+08:00"},
      {-1, "1970-01-01T07:59:59.999999999+08:00"},
      {-8 * 3600 * kNs - 1, "1969-12-31T23:59:59.999999999+08:00"},
      {951782400 * kNs, "2000-02-29T08:00:00.000000000+08:00"},   // 2000-02-29Z, a leap day
      {4107542400 * kNs, "2100-03-01T08:00:00.000000000+08:00"},  // 2100 has no 29 February
      {std::numeric_limits<int64_t>::max(), "2262-04-12T07:47:16.854775807+08:00"},
  };
  // The same texts are expected under three machine zones, so TimeText must not read TZ.
  for (const char* zone : {"America/New_York", "Asia/Tokyo", "UTC"}) {
    const lumora2::testing::ScopedTimeZone scoped(zone);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(zone) + " " + c.text);
      EXPECT_EQ(fieldlog::TimeText(c.ns), c.text);
    }
  }
}

// Cross-check against the C library's calendar at scattered instants, going
// forwards and backwards so the per-thread second cache is exercised.
TEST(LogTime, AgreesWithTheCalendar) {
  uint64_t state = 12345;
  for (int i = 0; i < 20000; ++i) {
    // A fixed linear congruential step gives the same pseudo-random sequence on every run.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Shifting right by 2 keeps the cast non-negative, and the modulo keeps instants below 5e9
    // seconds.
    const int64_t ns = static_cast<int64_t>(state >> 2) % (int64_t{5000000000} * kNs);
    // Adding eight hours before gmtime_r yields China wall time from the C library without
    // depending on TZ.
    const time_t shifted = static_cast<time_t>(ns / kNs + 8 * 3600);
    tm parts{};
    gmtime_r(&shifted, &parts);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%04d-%02d-%02dT%02d:%02d:%02d.%09lld+08:00",
                  parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                  parts.tm_min, parts.tm_sec, static_cast<long long>(ns % kNs));
    ASSERT_EQ(fieldlog::TimeText(ns), expected) << ns;
    // One nanosecond into the same second must keep the cached first 20 characters, the date and
    // time plus the dot, and change only the fraction.
    ASSERT_EQ(fieldlog::TimeText(ns - ns % kNs + 1),
              std::string(expected).substr(0, 20) + "000000001+08:00");
  }
}

}  // namespace
