#include "pyglue/log_file.h"

#include <gtest/gtest.h>
#include <pybind11/embed.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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

}  // namespace
}  // namespace lumora2
