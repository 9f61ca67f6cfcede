#include "module/version_check.h"

#include <gtest/gtest.h>

namespace {

struct VersionCase {
  const char* running;
  bool accepted;
};

class VersionCheck : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionCheck, AcceptsOnlyTheCompiledVersionFollowedByANonDigit) {
  const auto& c = GetParam();
  auto refusal = lumora2::CheckInterpreterVersion("3.11", c.running);
  EXPECT_EQ(!refusal.has_value(), c.accepted) << c.running;
  if (refusal) {
    EXPECT_EQ(*refusal, std::string("Python version mismatch: module was compiled for Python "
                                    "3.11, but the interpreter version is incompatible: ") +
                            c.running + ".");
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, VersionCheck,
                         ::testing::Values(VersionCase{"3.11.7 (main, Oct 1 2026)", true},
                                           VersionCase{"3.11", true}, VersionCase{"3.11+", true},
                                           VersionCase{"3.110", false},
                                           VersionCase{"3.12.1", false}, VersionCase{"3.1", false},
                                           VersionCase{"", false}));

}  // namespace
