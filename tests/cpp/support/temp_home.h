/*
 * Each home lives in the system temp directory, named by process id and a per-process counter so
 * homes in one binary never share a directory. The destructor unsets LUMORA2_HOME and removes the
 * tree, ignoring errors.
 */
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace lumora2::testing {

// A fresh LUMORA2_HOME for one test, removed with its content afterwards.
class TempHome {
 public:
  TempHome() {
    static int count = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("lumora2-home-" + std::to_string(getpid()) + "-" + std::to_string(++count));
    std::filesystem::create_directories(path_);
    setenv("LUMORA2_HOME", path_.c_str(), 1);
  }
  ~TempHome() {
    unsetenv("LUMORA2_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace lumora2::testing
