#include <gtest/gtest.h>
#include <pybind11/chrono.h>
#include <pybind11/embed.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <tuple>

#include "backtest/back_test.h"
#include "pyglue/argument_types.h"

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

// A date is told by its type: a datetime, at midnight or a second after it,
// is an instant whatever the zone reads it as.
TEST_F(WindowBounds, ADateIsToldByItsType) {
  // Each test has an interpreter of its own: the datetime types of this one.
  PyDateTime_IMPORT;
  py::module_ datetime = py::module_::import("datetime");
  const auto date_of = [](const py::object& value) {
    py::detail::make_caster<Checked<DateOrInstant>> caster;
    EXPECT_TRUE(caster.load(value, true));
    return py::detail::cast_op<Checked<DateOrInstant>&>(caster).Get("start_dt").date;
  };
  EXPECT_EQ(date_of(datetime.attr("date")(2023, 4, 28)), (std::array<int, 3>{2023, 4, 28}));
  for (const auto& [hour, minute, second] :
       {std::tuple{0, 0, 0}, std::tuple{0, 0, 1}, std::tuple{0, 30, 0}}) {
    EXPECT_EQ(date_of(datetime.attr("datetime")(2023, 4, 28, hour, minute, second)), std::nullopt)
        << hour << ":" << minute << ":" << second;
  }
}

}  // namespace
}  // namespace lumora2
