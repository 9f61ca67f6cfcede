#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

#include "base/fieldlog.h"
#include "corvlib/corvant_id.h"
#include "corvlib/error.h"
#include "login/password_hash.h"
#include "login/user_store.h"

namespace corvlib {
namespace {

namespace fs = std::filesystem;

// A text as a JSON string, its bytes kept as they are.
std::string JsonString(const std::string& text) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return buffer.GetString();
}

// Each test gets its own store file through LUMORA2_USERS.
class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("lumora2-login-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    path_ = (dir_ / "sub" / "users.json").string();
    ::setenv("LUMORA2_USERS", path_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("LUMORA2_USERS");
    fs::remove_all(dir_);
  }
  std::shared_ptr<CorvantId> Client() {
    return CorvantId::Create(fieldlog::DefaultLogger(), "corvant_lum",
                             "4d7a1c2e-9b53-4f60-a8e1-3c6b7f2d9e05", "", "");
  }
  std::string ReadStore() {
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(LoginTest, AnswersEachCaseOfNameAndPassword) {
  UserStore().SetUser("alice", "s3cret-pw");
  struct Case {
    const char* user;
    const char* password;
    bool ok;
  };
  const Case cases[] = {
      {"alice", "s3cret-pw", true},  {"alice", "wrong", false},   {"alice", "s3cret-pw ", false},
      {"Alice", "s3cret-pw", false}, {"bob", "s3cret-pw", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.user) + "/" + c.password);
    auto client = Client();
    std::string error;
    EXPECT_EQ(client->Login(c.user, c.password, error), c.ok);
    if (c.ok) {
      EXPECT_TRUE(error.empty());
      EXPECT_FALSE(client->GetUserId().empty());
      EXPECT_EQ(client->GetAccessToken().size(), 64u);
    } else {
      // One message for an unknown user and a wrong password alike.
      EXPECT_EQ(error, "用户名或密码错误");
      EXPECT_TRUE(client->GetAccessToken().empty());
    }
  }
}

// A mistyped LUMORA2_USERS is told as such, not as a wrong password; a store
// that exists without users refuses everyone alike.
TEST_F(LoginTest, MissingStoreIsNamedAndAnEmptyOneRefusesEveryone) {
  auto client = Client();
  std::string error;
  EXPECT_FALSE(client->Login("alice", "pw", error));
  EXPECT_EQ(error,
            "用户库 " + path_ + " 不存在: 请检查 LUMORA2_USERS, 或用 lumora2-users add 添加用户");
  EXPECT_FALSE(fs::exists(path_));
  UserStore().SetUser("bob", "pw");
  ASSERT_TRUE(UserStore().RemoveUser("bob"));
  EXPECT_FALSE(client->Login("alice", "pw", error));
  EXPECT_EQ(error, "用户名或密码错误");
}

TEST_F(LoginTest, FreshTokenPerLoginAndStableUserId) {
  UserStore store;
  store.SetUser("alice", "pw1");
  auto client = Client();
  std::string error;
  ASSERT_TRUE(client->Login("alice", "pw1", error));
  const std::string id = client->GetUserId();
  const std::string token = client->GetAccessToken();
  ASSERT_TRUE(client->Login("alice", "pw1", error));
  EXPECT_NE(client->GetAccessToken(), token);
  EXPECT_EQ(client->GetUserId(), id);

  // A new password keeps the id; the old password stops working.
  store.SetUser("alice", "pw2");
  EXPECT_FALSE(client->Login("alice", "pw1", error));
  ASSERT_TRUE(client->Login("alice", "pw2", error));
  EXPECT_EQ(client->GetUserId(), id);

  store.SetUser("bob", "pw1");
  ASSERT_TRUE(client->Login("bob", "pw1", error));
  EXPECT_NE(client->GetUserId(), id);

  client->Stop();
  EXPECT_TRUE(client->GetAccessToken().empty());
}

TEST_F(LoginTest, StoreIsPrivateAndHoldsNoPassword) {
  UserStore store;
  store.SetUser("alice", "plain-password-text");
  store.SetUser("bob", "plain-password-text");
  struct stat info{};
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
  const std::string text = ReadStore();
  EXPECT_EQ(text.find("plain-password-text"), std::string::npos);
  // Salted: the same password gives two different hashes.
  auto users = store.Load();
  ASSERT_EQ(users.size(), 2u);
  EXPECT_NE(users[0].hash_hex, users[1].hash_hex);
  EXPECT_NE(users[0].salt_hex, users[1].salt_hex);
  // No temporary file is left beside the store; the lock file stays.
  std::set<std::string> names;
  for (auto& entry : fs::directory_iterator(fs::path(path_).parent_path())) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"users.json", "users.json.lock"}));
}

// Each change removes what a crashed writer left, and never a file of the
// user's that only looks like one (a backup of the store).
TEST_F(LoginTest, TemporaryFilesOfACrashedWriterGoAtTheNextSave) {
  UserStore store;
  store.SetUser("alice", "pw");
  const fs::path folder = fs::path(path_).parent_path();
  std::ofstream(folder / ".users.json.lumora2-tmp.Ab12Cd") << "half";
  const char* const kMine[] = {"users.json.keep-me", "users.json.backup", "users.json.2024Q4",
                               "users.json.notes1", "users.json.Ab12Cd"};
  for (const char* mine : kMine) std::ofstream(folder / mine) << "not ours";
  store.SetUser("bob", "pw");
  store.SetPassword("bob", "pw2");
  ASSERT_TRUE(store.RemoveUser("bob"));
  EXPECT_FALSE(fs::exists(folder / ".users.json.lumora2-tmp.Ab12Cd"));
  for (const char* mine : kMine) EXPECT_TRUE(fs::exists(folder / mine)) << mine;
}

// Names no login could reach, that would not read back as JSON elsewhere, or
// that would print as something else in `list`: refused with the texts of
// their ASCII kin, before a store is touched and when a store holds one.
TEST_F(LoginTest, NamesOutsideTheRulesAreRefusedWhenAddedAndWhenRead) {
  struct Case {
    std::string name;
    const char* problem;  // empty: a name that may be used
  };
  const Case cases[] = {
      {"", "用户名不能为空"},
      {"a,b", "用户名不能含逗号"},
      {"\xff\xfe", "用户名不是有效的 UTF-8 文本"},
      {"u\xc3", "用户名不是有效的 UTF-8 文本"},
      {"\xc0\xafu", "用户名不是有效的 UTF-8 文本"},      // overlong "/"
      {"\xed\xa0\x80u", "用户名不是有效的 UTF-8 文本"},  // a surrogate
      {std::string("u\0x", 3), "用户名不能含控制字符"},
      {"a\tb", "用户名不能含控制字符"},
      {"a\x7f", "用户名不能含控制字符"},
      {"a\u0085b", "用户名不能含控制字符"},    // NEXT LINE
      {"\u202Eevil", "用户名不能含控制字符"},  // RIGHT-TO-LEFT OVERRIDE
      {"a\u200Bb", "用户名不能含控制字符"},    // ZERO WIDTH SPACE
      {"a\u2028b", "用户名不能含控制字符"},    // LINE SEPARATOR
      {"\uFEFFa", "用户名不能含控制字符"},
      {"a\U000E0041", "用户名不能含控制字符"},  // a tag character
      {" lead", "用户名首尾不能有空格"},
      {"trail ", "用户名首尾不能有空格"},
      {"\u3000u1", "用户名首尾不能有空格"},
      {"u1\u00A0", "用户名首尾不能有空格"},
      {"u1\u2003", "用户名首尾不能有空格"},
      {std::string(129, 'x'), "用户名不能超过 128 个字符"},
      {std::string(5001, 'x'), "用户名不能超过 128 个字符"},
      {"alice", ""},
      {"tester@example.com", ""},
      {"张 三", ""},
      {"a\u3000b", ""},  // a blank inside is a name's own
      {std::string(128, 'x'), ""},
  };
  const std::string good_salt = login::RandomHex(login::kSaltBytes);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.name.substr(0, 20)));
    EXPECT_EQ(UserStore::NameProblem(c.name), c.problem);
    if (*c.problem == 0) continue;
    EXPECT_THROW(UserStore().SetUser(c.name, "pw"), corvlib::Error);
    EXPECT_FALSE(fs::exists(path_));
    // The same name written into a store by hand.
    fs::create_directories(fs::path(path_).parent_path());
    std::ofstream(path_, std::ios::trunc | std::ios::binary)
        << R"({"users": [{"name": )" << JsonString(c.name) << R"(, "user_id": "id", "salt": ")"
        << good_salt << R"(", "hash": "00", "iterations": 1000}]})";
    try {
      UserStore().Load();
      ADD_FAILURE() << "loaded";
    } catch (const corvlib::Error& e) {
      EXPECT_EQ(std::string(e.what()), "用户库 " + path_ + " 已损坏: 第 1 个用户: " + c.problem);
    }
    fs::remove(path_);
  }
}

// Only the first of two entries with one name could log in, and removing
// the name would take both: such a store is damaged, named so.
TEST_F(LoginTest, AStoreNamingOneUserTwiceIsDamaged) {
  UserStore store;
  store.SetUser("u1", "pw1");
  store.SetUser("u2", "pw2");
  std::string text = ReadStore();
  const size_t u2 = text.find("\"u2\"");
  ASSERT_NE(u2, std::string::npos);
  text.replace(u2, 4, "\"u1\"");
  std::ofstream(path_, std::ios::trunc) << text;
  const std::string damaged =
      "用户库 " + path_ + " 已损坏: 第 2 个用户: 用户名 u1 与第 1 个用户相同";
  for (const auto& use : std::vector<std::function<void()>>{
           [&] { store.Load(); }, [&] { store.RemoveUser("u1"); },
           [&] { store.SetUser("u3", "pw3"); }, [&] { store.Check("u1", "pw1"); }}) {
    try {
      use();
      ADD_FAILURE() << "used";
    } catch (const corvlib::Error& e) {
      EXPECT_EQ(std::string(e.what()), damaged);
    }
  }
  EXPECT_EQ(ReadStore(), text);
  std::string error;
  EXPECT_FALSE(Client()->Login("u1", "pw1", error));
  EXPECT_NE(error.find(damaged), std::string::npos) << error;
}

TEST_F(LoginTest, AddRefusesAnExistingUserAndPasswdAMissingOne) {
  UserStore store;
  store.AddUser("alice", "pw1");
  const std::string id = store.Load().at(0).user_id;
  EXPECT_THROW(store.AddUser("alice", "pw2"), corvlib::Error);
  EXPECT_FALSE(store.SetPassword("bob", "pw2"));
  std::string error;
  EXPECT_TRUE(Client()->Login("alice", "pw1", error));
  EXPECT_TRUE(store.SetPassword("alice", "pw2"));
  EXPECT_FALSE(Client()->Login("alice", "pw1", error));
  EXPECT_TRUE(Client()->Login("alice", "pw2", error));
  ASSERT_EQ(store.Load().size(), 1u);
  EXPECT_EQ(store.Load().at(0).user_id, id);
}

// A stored iteration count outside the sane range would make a login run for
// hours (or hash next to nothing): the store is damaged, not used.
TEST_F(LoginTest, IterationsOutsideTheRangeMarkTheStoreDamaged) {
  UserStore store;
  store.SetUser("alice", "pw");
  const std::string good = ReadStore();
  const std::string count = "\"iterations\": " + std::to_string(store.Load()[0].iterations);
  ASSERT_NE(good.find(count), std::string::npos);
  for (const char* iterations : {"0", "999", "10000001", "2147483647", "-5"}) {
    SCOPED_TRACE(iterations);
    std::string text = good;
    text.replace(text.find(count), count.size(), std::string("\"iterations\": ") + iterations);
    std::ofstream(path_, std::ios::trunc) << text;
    try {
      store.Load();
      ADD_FAILURE() << "loaded";
    } catch (const corvlib::Error& e) {
      EXPECT_NE(std::string(e.what()).find("已损坏"), std::string::npos) << e.what();
    }
    std::string error;
    EXPECT_FALSE(Client()->Login("alice", "pw", error));
  }
}

// The stored hash must match whole: a comparison cut to the shorter text would
// let an empty or shortened stored hash accept any password. No hash we make
// has another length: the store is damaged, not a wrong password.
TEST_F(LoginTest, StoredHashOfAnotherLengthRefusesTheRightPassword) {
  UserStore store;
  store.SetUser("alice", "pw");
  const std::string good = ReadStore();
  const std::string hash = store.Load()[0].hash_hex;
  const std::string field = "\"hash\": \"" + hash + "\"";
  ASSERT_NE(good.find(field), std::string::npos);
  for (const std::string& stored :
       {std::string(), hash.substr(0, 1), hash.substr(0, 63), hash + "0", hash + hash}) {
    SCOPED_TRACE("stored hash of " + std::to_string(stored.size()) + " characters");
    std::string text = good;
    text.replace(text.find(field), field.size(), "\"hash\": \"" + stored + "\"");
    std::ofstream(path_, std::ios::trunc) << text;
    std::string error;
    EXPECT_FALSE(Client()->Login("alice", "pw", error));
    EXPECT_NE(error.find("已损坏: 第 1 个用户 alice: hash 不是 64 位十六进制文本"),
              std::string::npos)
        << error;
    EXPECT_THROW(store.Check("alice", "pw"), corvlib::Error);
  }
  // Upper-case digits are the same hash.
  std::string upper = hash;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string text = good;
  text.replace(text.find(field), field.size(), "\"hash\": \"" + upper + "\"");
  std::ofstream(path_, std::ios::trunc) << text;
  EXPECT_EQ(store.Check("alice", "pw"), store.Load()[0].user_id);
}

// Each user is checked with the iteration count stored with it: a store
// written with another (accepted) count keeps working after the default moves.
TEST_F(LoginTest, AUserStoredWithAnotherIterationCountLogsIn) {
  const std::string salt = login::RandomHex(login::kSaltBytes);
  fs::create_directories(fs::path(path_).parent_path());
  std::string users;
  for (int iterations : {1000, 5000, login::kHashIterations + 1}) {
    ASSERT_NE(iterations, login::kHashIterations);
    if (!users.empty()) users += ",";
    users += R"({"name": "u)" + std::to_string(iterations) + R"(", "user_id": "id)" +
             std::to_string(iterations) + R"(", "salt": ")" + salt + R"(", "hash": ")" +
             login::HashPassword("pw", salt, iterations) + R"(", "iterations": )" +
             std::to_string(iterations) + "}";
  }
  std::ofstream(path_, std::ios::trunc) << R"({"users": [)" + users + "]}";
  UserStore store;
  for (int iterations : {1000, 5000, login::kHashIterations + 1}) {
    const std::string name = "u" + std::to_string(iterations);
    SCOPED_TRACE(name);
    EXPECT_EQ(store.Check(name, "pw"), "id" + std::to_string(iterations));
    EXPECT_EQ(store.Check(name, "pw2"), "");
    std::string error;
    EXPECT_TRUE(Client()->Login(name, "pw", error)) << error;
  }
}

TEST(ConstantTimeEqual, EqualOnlyWithTheSameLengthAndBytes) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},
      {"abc", "abc", true},
      {"", "abc", false},
      {"abc", "", false},
      {"ab", "abc", false},
      {"abc", "ab", false},
      {"abc", "abd", false},
      {std::string("a\0b", 3), std::string("a\0c", 3), false},
      {std::string("a\0", 2), "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.a + "\" vs \"" + c.b + "\"");
    EXPECT_EQ(login::ConstantTimeEqual(c.a, c.b), c.equal);
  }
}

TEST_F(LoginTest, DeeplyNestedStoreIsDamagedNotACrash) {
  fs::create_directories(fs::path(path_).parent_path());
  std::ofstream(path_) << "{\"users\":" << std::string(200000, '[') << std::string(200000, ']')
                       << "}";
  try {
    UserStore().Load();
    ADD_FAILURE() << "loaded";
  } catch (const corvlib::Error& e) {
    EXPECT_NE(std::string(e.what()).find("嵌套超过"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(path_), std::string::npos) << e.what();
  }
}

TEST_F(LoginTest, RemoveAndRefusals) {
  UserStore store;
  EXPECT_THROW(store.SetUser("", "pw"), corvlib::Error);
  EXPECT_THROW(store.SetUser("alice", ""), corvlib::Error);
  store.SetUser("alice", "pw");
  EXPECT_FALSE(store.RemoveUser("bob"));
  EXPECT_TRUE(store.RemoveUser("alice"));
  EXPECT_TRUE(store.Load().empty());
  std::string error;
  EXPECT_FALSE(Client()->Login("alice", "pw", error));
}

TEST_F(LoginTest, DamagedStoreIsReportedNotTakenForEmpty) {
  fs::create_directories(fs::path(path_).parent_path());
  std::ofstream(path_) << "{not json";
  EXPECT_THROW(UserStore().Load(), corvlib::Error);
  std::string error;
  EXPECT_FALSE(Client()->Login("alice", "pw", error));
  EXPECT_NE(error.find("已损坏"), std::string::npos);
  // A damaged store is not silently replaced.
  EXPECT_THROW(UserStore().SetUser("alice", "pw"), corvlib::Error);
}

}  // namespace
}  // namespace corvlib
