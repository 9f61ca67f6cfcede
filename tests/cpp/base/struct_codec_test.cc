#include "base/struct_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Sample {
  int32_t i = -7;
  int64_t i64 = -7;
  double d = -7.5;
  std::string s = "keep";
  int32_t side = -1;
  bool flag = false;
  std::vector<std::string> names;
  std::vector<int32_t> codes;
};

const struct_codec::EnumNameMap kSides = {{0, "BUY"}, {1, "SELL"}, {2, "UNKNOWN"}};

class SampleSerializer : public struct_codec::Serializer<SampleSerializer> {
 public:
  using Serializer::Serializer;
  void DefineStruct(Sample& r) {
    MemberInt(r.i, "i");
    MemberInt64(r.i64, "i64");
    MemberDouble(r.d, "d");
    MemberString(r.s, "s");
    MemberDirection(r.side, kSides);
    MemberBool(r.flag, "flag");
    MemberStringList(r.names, "names");
    MemberIntList(r.codes, "codes");
  }
};

// Runs one reading pass and reports the record and the error flag.
Sample ReadSample(const std::string& text, bool* error = nullptr) {
  Sample sample;
  SampleSerializer serializer;
  serializer.Read(text, sample);
  if (error != nullptr) *error = serializer.HasError();
  return sample;
}

std::string WriteSample(Sample sample) { return SampleSerializer().Write(sample); }

TEST(StructCodecRead, AbsentMembersKeepTheirFieldsWithoutError) {
  bool error = true;
  Sample read = ReadSample(R"({"other":1})", &error);
  EXPECT_FALSE(error);
  EXPECT_EQ(read.i, -7);
  EXPECT_EQ(read.s, "keep");
  EXPECT_EQ(read.d, -7.5);
}

TEST(StructCodecRead, NullMemberSetsErrorAndKeepsEveryField) {
  for (const char* name : {"i", "i64", "d", "s", "direction", "flag", "names", "codes"}) {
    SCOPED_TRACE(name);
    bool error = false;
    Sample read = ReadSample(std::string(R"({")") + name + R"(":null,"i":3})", &error);
    EXPECT_TRUE(error);
    EXPECT_EQ(read.i64, -7);
    EXPECT_EQ(read.d, -7.5);
    EXPECT_EQ(read.s, "keep");
    EXPECT_EQ(read.side, -1);
    // The error does not stop the pass: later members are still read.
    if (std::string(name) != "i") EXPECT_EQ(read.i, 3);
  }
}

TEST(StructCodecRead, FirstOfDuplicateMembersWins) {
  Sample read = ReadSample(R"({"i":1,"i":2,"s":"a","s":"b"})");
  EXPECT_EQ(read.i, 1);
  EXPECT_EQ(read.s, "a");
}

TEST(StructCodecRead, IntMembers) {
  struct Case {
    const char* json;
    bool error;
    int32_t value;
  };
  const Case cases[] = {
      {"5", false, 5},
      {"-2147483648", false, std::numeric_limits<int32_t>::min()},
      {"2147483647", false, std::numeric_limits<int32_t>::max()},
      // Out of range: refused rather than wrapped to another value.
      {"3000000000", true, -7},
      {"2147483648", true, -7},
      {"-2147483649", true, -7},
      {"18446744073709551615", true, -7},
      {"3.9", false, 3},
      {"-3.9", false, -3},
      {"1e20", true, -7},
      {"\"5\"", true, -7},
      {"true", true, -7},
      {"[]", true, -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    bool error = false;
    Sample read = ReadSample(std::string(R"({"i":)") + c.json + "}", &error);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(read.i, c.value);
  }
}

TEST(StructCodecRead, Int64Members) {
  struct Case {
    const char* json;
    bool error;
    int64_t value;
  };
  const Case cases[] = {
      {"1638316800000000000", false, 1638316800000000000},
      {"-9223372036854775808", false, std::numeric_limits<int64_t>::min()},
      {"9223372036854775807", false, std::numeric_limits<int64_t>::max()},
      {"9223372036854775808", true, -7},
      {"3000000000", false, 3000000000},
      {"-2.5", false, -2},
      {"1e19", true, -7},
      {"\"1\"", true, -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    bool error = false;
    Sample read = ReadSample(std::string(R"({"i64":)") + c.json + "}", &error);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(read.i64, c.value);
  }
}

TEST(StructCodecRead, DoubleMembersTakeAnyNumberAndNeverFail) {
  struct Case {
    const char* json;
    double value;  // NaN: expect NaN
  };
  const Case cases[] = {
      {"5", 5.0},
      // A number beyond 32 bits is an amount or a time: kept whole.
      {"3000000000", 3000000000.0},
      {"-3000000000", -3000000000.0},
      {"1638316800000000000", 1638316800000000000.0},
      {"18446744073709551615", 18446744073709551615.0},
      {"0.1", 0.1},
      {"-1e300", -1e300},
      {"\"-\"", kNaN},
      {"\"12.5\"", kNaN},
      {"true", kNaN},
      {"{}", kNaN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    bool error = true;
    Sample read = ReadSample(std::string(R"({"d":)") + c.json + "}", &error);
    EXPECT_FALSE(error);
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(read.d));
    } else {
      EXPECT_EQ(read.d, c.value);
    }
  }
}

TEST(StructCodecRead, StringsStopAtNulAndRefuseOtherTypes) {
  EXPECT_EQ(ReadSample(R"({"s":"ab\u0000cd"})").s, "ab");
  EXPECT_EQ(ReadSample(R"({"s":"中文\n"})").s, "中文\n");
  bool error = false;
  EXPECT_EQ(ReadSample(R"({"s":5})", &error).s, "keep");
  EXPECT_TRUE(error);
}

TEST(StructCodecRead, EnumTexts) {
  struct Case {
    const char* json;
    bool error;
    int32_t value;
  };
  const Case cases[] = {
      {R"("SELL")", false, 1},  {R"("BUY")", false, 0},
      {R"("sell")", false, -1},  // unknown text: unchanged, no error
      {R"("")", false, -1},     {"1", true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    bool error = false;
    Sample read = ReadSample(std::string(R"({"direction":)") + c.json + "}", &error);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(read.side, c.value);
  }
}

struct EnumRecord {
  int32_t value = 9;
};

class EnumSerializer : public struct_codec::Serializer<EnumSerializer> {
 public:
  struct_codec::EnumNameMap table;
  void DefineStruct(EnumRecord& r) { MemberEnum(r.value, "v", table); }
};

TEST(StructCodecEnum, SharedTextReadsAsSmallerKeyAndMissingValueWritesUnknown) {
  EnumSerializer serializer;
  serializer.table = {{5, "X"}, {3, "X"}, {7, "Y"}};
  EnumRecord record;
  ASSERT_TRUE(serializer.Read(R"({"v":"X"})", record));
  EXPECT_EQ(record.value, 3);
  record.value = 7;
  EXPECT_EQ(serializer.Write(record), R"({"v":"Y"})");
  record.value = 4;
  EXPECT_EQ(serializer.Write(record), R"({"v":"UNKNOWN"})");
}

TEST(StructCodecRead, ListsReadWholeOrNotAtAll) {
  Sample read = ReadSample(R"({"names":["a","b"],"codes":[2,64]})");
  EXPECT_EQ(read.names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(read.codes, (std::vector<int32_t>{2, 64}));

  bool error = false;
  read = ReadSample(R"({"names":["a",1],"codes":[1,3000000000]})", &error);
  EXPECT_TRUE(error);
  EXPECT_TRUE(read.names.empty());
  EXPECT_TRUE(read.codes.empty());
}

TEST(StructCodecRead, BoolMembers) {
  EXPECT_TRUE(ReadSample(R"({"flag":true})").flag);
  bool error = false;
  EXPECT_FALSE(ReadSample(R"({"flag":1})", &error).flag);
  EXPECT_TRUE(error);
}

TEST(StructCodecRead, TextsThatAreNoObjectReadNothing) {
  const char* texts[] = {
      "",
      "not json",
      R"({"i":1)",
      R"({"i":1} x)",
      R"({"i":1,})",
      R"({"i":NaN})",
      R"(/*c*/{"i":1})",
      R"([{"i":1}])",
      "null",
      R"("{\"i\":1}")",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Sample sample;
    SampleSerializer serializer;
    EXPECT_FALSE(serializer.Read(text, sample));
    EXPECT_FALSE(serializer.HasError());
    EXPECT_EQ(sample.i, -7);
  }
}

TEST(StructCodecRead, ByteOrderMarkIsSkipped) {
  Sample sample;
  SampleSerializer serializer;
  EXPECT_TRUE(serializer.Read("\xEF\xBB\xBF{\"i\":12}", sample));
  EXPECT_EQ(sample.i, 12);
  // Only a leading mark: one in the middle is no JSON.
  EXPECT_FALSE(serializer.Read("{\"i\":1}\xEF\xBB\xBF", sample));
}

TEST(StructCodecWrite, Doubles) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {kNaN, R"("-")"},
      {-kNaN, R"("-")"},
      {kInf, "Infinity"},
      {-kInf, "-Infinity"},
      {26000.0, "26000.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {71400.5, "71400.5"},
      {1e300, "1e300"},
      {3000000000.0, "3000000000.0"},
      {1.0 / 3.0, "0.3333333333333333"},
      {5e-324, "5e-324"},
      // Whole numbers are written out in full below 1e21, in exponent form from there on.
      {1e20, "100000000000000000000.0"},
      {1e21, "1e21"},
      {1.5e30, "1.5e30"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {12.34, "12.34"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Sample sample;
    sample.d = c.value;
    const std::string json = WriteSample(sample);
    EXPECT_NE(json.find(std::string(R"("d":)") + c.text + ","), std::string::npos) << json;
  }
}

TEST(StructCodecWrite, WholeRecordInCallOrder) {
  Sample sample;
  sample.i = 3000;
  sample.i64 = -1638316800000000000;
  sample.d = kNaN;
  sample.s = "a\"b\\c\x01\x1f\n\t/中文\x7f";
  sample.side = 1;
  sample.flag = true;
  sample.names = {"x"};
  sample.codes = {4};
  EXPECT_EQ(WriteSample(sample),
            R"({"i":3000,"i64":-1638316800000000000,"d":"-","s":"a\"b\\c\u0001\u001F\n\t/中文)"
            "\x7f"
            R"(","direction":"SELL","flag":true,"names":["x"],"codes":[4]})");
}

struct Nothing {};

class EmptySerializer : public struct_codec::Serializer<EmptySerializer> {
 public:
  void DefineStruct(Nothing&) {}
};

class TwiceSerializer : public struct_codec::Serializer<TwiceSerializer> {
 public:
  using Serializer::Serializer;
  void DefineStruct(Sample& r) {
    MemberInt(r.i, "i");
    MemberInt(r.i, "i");
    ProcessConstCny(CurrencyMember());
  }
  rapidjson::Value& CurrencyMember() {
    if (IsWriting()) {
      Current()->AddMember("currency", rapidjson::Value(), Allocator());
      return (Current()->MemberEnd() - 1)->value;
    }
    static rapidjson::Value absent;
    return absent;
  }
};

TEST(StructCodecWrite, EmptyNullAndRepeatedPasses) {
  Nothing nothing;
  EXPECT_EQ(EmptySerializer().Write(nothing), "{}");

  EmptySerializer null_writer;
  null_writer.WriteNull();
  std::string text;
  EXPECT_TRUE(null_writer.ToJson(text));
  EXPECT_EQ(text, "null");

  // A second pass on the same document starts from an empty object again.
  Sample sample;
  TwiceSerializer twice;
  EXPECT_EQ(twice.Write(sample), R"({"i":-7,"i":-7,"currency":"CNY"})");
  sample.i = 8;
  EXPECT_EQ(twice.Write(sample), R"({"i":8,"i":8,"currency":"CNY"})");
  // Reading does not need the constant member.
  EXPECT_TRUE(twice.Read(R"({"i":1})", sample));
  EXPECT_EQ(sample.i, 1);
}

TEST(StructCodecWrite, BorrowedDocumentStaysWithItsOwner) {
  rapidjson::Document document;
  document.SetArray();
  {
    Sample sample;
    TwiceSerializer serializer(&document);
    serializer.Write(sample);
  }
  ASSERT_TRUE(document.IsObject());
  EXPECT_EQ(struct_codec::WriteCompactJson(document), R"({"i":-7,"i":-7,"currency":"CNY"})");
}

TEST(StructCodecWrite, WrittenTextReadsBack) {
  Sample sample;
  sample.i = -5;
  sample.i64 = 1638316800123456789;
  sample.d = 1.0 / 3.0;
  sample.s = "x\x01y";
  sample.side = 0;
  sample.names = {"a", "b"};
  const std::string text = WriteSample(sample);
  Sample read;
  read.side = 2;
  ASSERT_TRUE(SampleSerializer().Read(text, read));
  EXPECT_EQ(read.i, -5);
  EXPECT_EQ(read.i64, 1638316800123456789);
  EXPECT_EQ(read.d, 1.0 / 3.0);
  EXPECT_EQ(read.s, "x\x01y");
  EXPECT_EQ(read.side, 0);
  EXPECT_EQ(read.names, sample.names);
}

}  // namespace

// Deep input is refused with a reason before any recursion sees it; brackets
// inside strings are text, not nesting.
TEST(StructCodecRead, NestingBeyondTheLimitIsRefusedWithoutACrash) {
  auto nested = [](int depth, const std::string& inner) {
    return std::string(depth, '[') + inner + std::string(depth, ']');
  };
  struct Case {
    std::string text;
    bool parses;
  };
  const Case cases[] = {
      {nested(struct_codec::kMaxJsonDepth, ""), true},
      {nested(struct_codec::kMaxJsonDepth + 1, ""), false},
      {nested(200000, "1"), false},
      {"{\"a\":" + nested(100000, "") + "}", false},
      {"[\"" + std::string(100000, '[') + "\\\"[\"]", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    rapidjson::Document document;
    const std::string why = struct_codec::ParseJsonText(document, c.text);
    EXPECT_EQ(why.empty(), c.parses) << why;
    EXPECT_EQ(struct_codec::ParseJson(document, c.text), c.parses);
    if (!c.parses) EXPECT_TRUE(document.IsNull());
  }
  Sample sample;
  EXPECT_FALSE(SampleSerializer().Read("{\"names\":" + nested(200000, "") + "}", sample));
}
