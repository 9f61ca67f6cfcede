/*
 * Tests DictTextWriter, which writes a Python-dict-like text: Begin opens it, each Add call
 * appends a 'key': value pair, and Finish returns the whole text. Numbers come out in one of two
 * notations. kFixed has six decimals, as printf's %f gives. kGeneral keeps six significant digits,
 * as %g gives. The missing-number value and infinities print as nan, inf and -inf in both
 * notations, and the global C++ locale must not change any digit or separator.
 */
#include "objects/dict_text_writer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>

#include "objects/data_defaults.h"

namespace lumora2 {
namespace {

// Builds a text with one pair, {'k': value}, so each case compares only the number's text.
std::string OneNumber(double value, DictTextWriter::Notation notation) {
  DictTextWriter w(notation);
  w.Begin();
  w.AddNumber("k", value);
  return w.Finish();
}

TEST(DictTextWriter, PairsSeparatorsAndUnescapedTexts) {
  DictTextWriter w;
  w.Begin();
  w.AddText("name", "O'Neil\\");
  w.AddNumber("price", 71400);
  w.AddCount("pos", -2);
  w.AddText("last", "");
  // The default writer uses the fixed notation, so 71400 gets six decimals while AddCount writes a
  // bare integer; the quote and backslash in the text are copied as they are, not escaped.
  EXPECT_EQ(w.Finish(), "{'name': 'O'Neil\\', 'price': 71400.000000, 'pos': -2, 'last': ''}");
  DictTextWriter empty;
  empty.Begin();
  // Begin followed straight by Finish gives an empty dict.
  EXPECT_EQ(empty.Finish(), "{}");
}

TEST(DictTextWriter, NumberForms) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    const char* fixed;
    const char* general;
  };
  // General switches to an exponent when it is below -4 or at least 6: 999999 stays, 1000000 gives
  // 1e+06, 0.00005 gives 5e-05. The nineteen-digit literal has no exact double; the nearest one
  // prints as ...128 in fixed.
  const Case cases[] = {
      {71400, "71400.000000", "71400"},
      {0.1, "0.100000", "0.1"},
      {0.0000005, "0.000000", "5e-07"},
      {0.0000015, "0.000002", "1.5e-06"},
      {-0.0, "-0.000000", "-0"},
      {1e22, "10000000000000000000000.000000", "1e+22"},
      {1000000, "1000000.000000", "1e+06"},
      {999999, "999999.000000", "999999"},
      {3.14159265, "3.141593", "3.14159"},
      {0.00005, "0.000050", "5e-05"},
      {1640934000250000099.0, "1640934000250000128.000000", "1.64093e+18"},
      {kMissingNumber, "nan", "nan"},
      {kInf, "inf", "inf"},
      {-kInf, "-inf", "-inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OneNumber(c.value, DictTextWriter::Notation::kFixed),
              std::string("{'k': ") + c.fixed + "}")
        << c.fixed;
    EXPECT_EQ(OneNumber(c.value, DictTextWriter::Notation::kGeneral),
              std::string("{'k': ") + c.general + "}")
        << c.general;
  }
}

TEST(DictTextWriter, MissingNumberIsThePositiveQuietNan) {
  EXPECT_TRUE(std::isnan(kMissingNumber));
  // A clear sign bit makes the missing value print as "nan" rather than "-nan".
  EXPECT_FALSE(std::signbit(kMissingNumber));
}

TEST(DictTextWriter, IgnoresTheGlobalLocale) {
  // A locale with a decimal comma and digit grouping must not leak into the text.
  struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  // Installs a global locale with ',' as the decimal point and '.' grouping every three digits;
  // the writer must still give 1234567.500000, not 1.234.567,500000.
  const std::locale before =
      std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  const std::string fixed = OneNumber(1234567.5, DictTextWriter::Notation::kFixed);
  const std::string general = OneNumber(1234.5, DictTextWriter::Notation::kGeneral);
  // The old locale comes back before any EXPECT, so a failure cannot leave the comma locale to
  // later tests.
  std::locale::global(before);
  EXPECT_EQ(fixed, "{'k': 1234567.500000}");
  EXPECT_EQ(general, "{'k': 1234.5}");
}

}  // namespace
}  // namespace lumora2
