#pragma once

#include <gtest/gtest.h>
#include <pybind11/embed.h>

namespace lumora2::testing {

// A suite whose tests run in one embedded Python interpreter, started
// before the first test and stopped after the last.
class PythonSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { python_ = new pybind11::scoped_interpreter(); }
  static void TearDownTestSuite() {
    delete python_;
    python_ = nullptr;
  }

 private:
  static inline pybind11::scoped_interpreter* python_ = nullptr;
};

}  // namespace lumora2::testing
