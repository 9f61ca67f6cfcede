#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "base/fieldlog.h"

namespace lumora2::testing {

// Sends the program-wide logger's records to a string for one test, then
// restores its output and level.
class LogCapture : public ::testing::Test {
 protected:
  void SetUp() override { fieldlog::SetOutput(&out_); }
  void TearDown() override {
    fieldlog::SetOutput(&std::cerr);
    fieldlog::SetLevel(fieldlog::kLevelInfo);
  }
  std::ostringstream out_;
};

}  // namespace lumora2::testing
