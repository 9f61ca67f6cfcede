#include <gtest/gtest.h>
#include <pybind11/chrono.h>
#include <pybind11/embed.h>

#include <cstdlib>
#include <ctime>

#include "backtest/back_test.h"

namespace py = pybind11;

namespace lumora2 {
namespace {

// The window is read in the machine's zone; fix it to China time as a script
// running there would have it.
class WindowBounds : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
  }
  static std::int64_t Bound(const py::object& value) {
    return EpochNanoOf(value.cast<std::chrono::system_clock::time_point>());
  }
  py::scoped_interpreter python_;
};

TEST_F(WindowBounds, DatesDatetimesAndTimes) {
  py::module_ datetime = py::module_::import("datetime");
  const py::object date = datetime.attr("date");
  const py::object date_time = datetime.attr("datetime");
  const py::object time = datetime.attr("time");
  const py::object utc = datetime.attr("timezone").attr("utc");
  constexpr std::int64_t kSecond = 1'000'000'000;

  EXPECT_EQ(Bound(date(2021, 1, 4)), 1609689600 * kSecond);
  EXPECT_EQ(Bound(date(2021, 3, 1)), 1614528000 * kSecond);
  EXPECT_EQ(Bound(date_time(2021, 1, 4, 9, 30, 0, 500000)),
            Bound(date_time(2021, 1, 4, 9, 30)) + 500'000'000);
  EXPECT_EQ(Bound(date_time(2021, 1, 4, 9, 30, py::arg("tzinfo") = utc)),
            Bound(date_time(2021, 1, 4, 9, 30)));
  EXPECT_EQ(Bound(time(9, 30)), 5400 * kSecond);
  // Before 1970 glibc gives real negative instants.
  EXPECT_EQ(Bound(date(1969, 12, 31)), -(24 + 8) * 3600 * kSecond);
  EXPECT_THROW(Bound(py::str("2021-01-04")), py::cast_error);
}

}  // namespace
}  // namespace lumora2
