#include "pyglue/log_file.h"

#include <gtest/gtest.h>
#include <pybind11/embed.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "base/error.h"
#include "pyglue/global_log.h"
#include "support/python_suite.h"

namespace py = pybind11;
namespace fs = std::filesystem;

namespace lumora2 {
namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each test runs in its own empty working directory, since the log folder
// is made below the working directory.
class LogFile : public lumora2::testing::PythonSuite {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    char pattern[] = "/tmp/lumora2-log-test-XXXXXX";
    dir_ = mkdtemp(pattern);
    fs::current_path(dir_);
  }
  void TearDown() override {
    DetachLogFile(&first_);
    DetachLogFile(&second_);
    fs::current_path(saved_);
    fs::remove_all(dir_);
  }
  fs::path Logs() const { return dir_ / "lumora2" / "logs"; }

  fs::path saved_;
  fs::path dir_;
  int first_ = 0;  // stand-ins for two API objects
  int second_ = 0;
};

TEST_F(LogFile, FalseMakesNoFolderAndDropsRecords) {
  SetupLogFile(py::bool_(false), &first_);
  LogInfo("dropped");
  EXPECT_FALSE(fs::exists(dir_ / "lumora2"));
}

TEST_F(LogFile, TrueNamesTheFileByTimeAndProcess) {
  SetupLogFile(py::bool_(true), &first_);
  LogInfo("合约信息订阅完成.");
  DetachLogFile(&first_);
  ASSERT_TRUE(fs::is_directory(Logs()));
  auto entries = fs::directory_iterator(Logs());
  const fs::path file = entries->path();
  EXPECT_TRUE(std::regex_match(file.filename().string(),
                               std::regex("\\d{14} -" + std::to_string(getpid()) + "\\.log")))
      << file;
  const std::string text = ReadFile(file);
  EXPECT_EQ(text.rfind("{\"level\":\"info\",\"msg\":\"合约信息订阅完成.\",\"time\":", 0), 0u)
      << text;
  EXPECT_EQ(text.back(), '\n');
}

TEST_F(LogFile, TextNamesAFileThatIsEmptiedAndStopsGrowingWhenDetached) {
  fs::create_directories(Logs());
  std::ofstream(Logs() / "run.log") << "old\n";
  SetupLogFile(py::str("run.log"), &first_);
  LogInfo("one");
  DetachLogFile(&first_);
  LogInfo("after close");
  const std::string text = ReadFile(Logs() / "run.log");
  EXPECT_EQ(text.find("old"), std::string::npos);
  EXPECT_NE(text.find("\"one\""), std::string::npos);
  EXPECT_EQ(text.find("after close"), std::string::npos);
}

TEST_F(LogFile, MissingSubfolderIsAnError) {
  EXPECT_THROW(SetupLogFile(py::str("a/b.log"), &first_), Error);
  fs::create_directories(Logs() / "a");
  EXPECT_NO_THROW(SetupLogFile(py::str("a/b.log"), &first_));
  EXPECT_TRUE(fs::exists(Logs() / "a" / "b.log"));
}

TEST_F(LogFile, SecondFileIsRefusedAndTheFirstKeepsLogging) {
  SetupLogFile(py::str("first.log"), &first_);
  EXPECT_THROW(SetupLogFile(py::str("second.log"), &second_), Error);
  EXPECT_FALSE(fs::exists(Logs() / "second.log"));
  // The refused object closes itself; that must not end the other's log.
  DetachLogFile(&second_);
  // An object without a file of its own shares the attached one.
  SetupLogFile(py::bool_(false), &second_);
  LogInfo("still here");
  DetachLogFile(&second_);
  LogInfo("and here");
  DetachLogFile(&first_);
  const std::string text = ReadFile(Logs() / "first.log");
  EXPECT_NE(text.find("still here"), std::string::npos);
  EXPECT_NE(text.find("and here"), std::string::npos);
  // Once the owner is gone another object may attach a file.
  EXPECT_NO_THROW(SetupLogFile(py::str("second.log"), &second_));
}

// What another user could have put where the log goes: nothing of it is
// followed, waited on or emptied.
TEST_F(LogFile, ALinkOrAPipeInTheFilesPlaceIsRefused) {
  fs::create_directories(Logs());
  std::ofstream(dir_ / "precious") << "keep";
  fs::permissions(dir_ / "precious", fs::perms(0644));
  fs::create_symlink(dir_ / "precious", Logs() / "link.log");
  ASSERT_EQ(::mkfifo((Logs() / "fifo.log").c_str(), 0600), 0);
  for (const char* name : {"link.log", "fifo.log"}) {
    try {
      SetupLogFile(py::str(name), &first_);
      ADD_FAILURE() << name << " attached";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()),
                "无法打开调试日志文件 " + (Logs() / name).string() + ": 不是普通文件");
    }
  }
  EXPECT_EQ(ReadFile(dir_ / "precious"), "keep");
  EXPECT_EQ(fs::status(dir_ / "precious").permissions(), fs::perms(0644));
}

// A log folder of ours that others may write is made private, and the log
// says so; an existing file of ours is emptied and made private.
TEST_F(LogFile, OurOpenFolderIsMadePrivateAndOurFileEmptied) {
  fs::create_directories(Logs());
  fs::permissions(Logs(), fs::perms(0777));
  std::ofstream(Logs() / "run.log") << "old\n";
  fs::permissions(Logs() / "run.log", fs::perms(0666));
  SetupLogFile(py::str("run.log"), &first_);
  LogInfo("new");
  DetachLogFile(&first_);
  EXPECT_EQ(fs::status(Logs()).permissions(), fs::perms(0700));
  EXPECT_EQ(fs::status(Logs() / "run.log").permissions(), fs::perms(0600));
  const std::string text = ReadFile(Logs() / "run.log");
  EXPECT_EQ(text.find("old"), std::string::npos);
  EXPECT_NE(text.find(Logs().string() + " 的权限已由 0777 改为 0700"), std::string::npos) << text;
  EXPECT_NE(text.find("\"new\""), std::string::npos) << text;
}

// In a shared folder another user may have made "lumora2" or "logs", or put a
// file of theirs there: the log goes into none of them.
TEST_F(LogFile, FoldersAndFilesOfAnotherUserAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another user's files";
  constexpr uid_t kOther = 65534;
  const fs::path lumora2 = dir_ / "lumora2";
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::string text;
  };
  const std::string refused = ", 其他用户可借它读取或改写调试日志, 请换一个工作目录.";
  const Case cases[] = {
      {"their lumora2",
       [&] {
         fs::create_directories(lumora2);
         EXPECT_EQ(::chown(lumora2.c_str(), kOther, kOther), 0);
       },
       "调试日志目录 " + lumora2.string() + " 不属于当前用户" + refused},
      {"their logs",
       [&] {
         fs::create_directories(Logs());
         EXPECT_EQ(::chown(Logs().c_str(), kOther, kOther), 0);
       },
       "调试日志目录 " + Logs().string() + " 不属于当前用户" + refused},
      {"their link to our folder",
       [&] {
         fs::create_directories(lumora2);
         fs::create_directories(dir_ / "ours");
         fs::create_symlink(dir_ / "ours", Logs());
         EXPECT_EQ(::lchown(Logs().c_str(), kOther, kOther), 0);
       },
       "调试日志目录 " + Logs().string() + " 不属于当前用户" + refused},
      {"their file",
       [&] {
         fs::create_directories(Logs());
         std::ofstream(Logs() / "run.log") << "theirs";
         EXPECT_EQ(::chown((Logs() / "run.log").c_str(), kOther, kOther), 0);
         fs::permissions(Logs() / "run.log", fs::perms(0666));
       },
       "无法打开调试日志文件 " + (Logs() / "run.log").string() + ": 不属于当前用户"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant();
    try {
      SetupLogFile(py::str("run.log"), &first_);
      ADD_FAILURE() << "attached";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.text);
    }
    // Their file as it was; nothing made in the other cases.
    if (c.text.rfind("无法打开", 0) == 0) {
      EXPECT_EQ(ReadFile(Logs() / "run.log"), "theirs");
    } else {
      EXPECT_FALSE(fs::exists(Logs() / "run.log"));
      EXPECT_FALSE(fs::exists(dir_ / "ours" / "run.log"));
    }
    fs::remove_all(lumora2);
    fs::remove_all(dir_ / "ours");
  }
  // A link of ours to a folder of ours is the user's own choice.
  fs::create_directories(lumora2);
  fs::create_directories(dir_ / "ours");
  fs::create_symlink(dir_ / "ours", Logs());
  SetupLogFile(py::str("run.log"), &first_);
  DetachLogFile(&first_);
  EXPECT_TRUE(fs::is_regular_file(dir_ / "ours" / "run.log"));
}

}  // namespace
}  // namespace lumora2
