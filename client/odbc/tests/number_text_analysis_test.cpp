// Tests of the number text routines: normalisation, the exponent reader, the
// integer and floating-point range checks with their readers, the copy with
// a scale, the check of a free number text, the printing of doubles and the
// decimal separator. Each routine has one table of cases.
#include "client/odbc/number_text_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "client/odbc/include/odbc.h"
#include "testing/guarded_buffer.h"

namespace {

// A writable copy with room for what the routines may write.
struct Text {
  std::vector<char> c;
  // The routines work in place and may lengthen the text: "12  " becomes "12.0000000000000". The
  // room is therefore fixed in advance, and a longer input still gets space for its NUL.
  explicit Text(const std::string& s, std::size_t room = 64) : c(std::max(room, s.size() + 1), '\0') {
    std::memcpy(c.data(), s.data(), s.size());
  }
  char* data() { return c.data(); }
  std::string str() const { return std::string(c.data()); }
};

std::string zeros(std::size_t n) { return std::string(n, '0'); }

// ---- aptanly -------------------------------------------------------------------------

struct AnalyseCase {
  std::string in, out;
  // L counts the characters before the point including a minus sign, F the digits behind it, and X
  // is the exponent. "-12.340E-2" becomes "-12.34E-2" with L 3, F 2, sign 1 and X -2.
  int16_t L, F, sign, X;
};

TEST(NumberText, AnalyseNormalisesAndMeasures) {
  // A plus sign, leading zeros and trailing fraction zeros go away, and so does a lone zero before
  // the point. Texts without a digit such as "-" or "." become "0" without a sign, but "-0" keeps
  // its sign and an empty text stays empty.
  const std::vector<AnalyseCase> cases = {
      {"+0012.500", "12.5", 2, 1, 0, 0},
      {"-0.50", "-.5", 1, 1, 1, 0},
      {"0.000", "0", 1, 0, 0, 0},
      {"1.5e3", "1.5E3", 1, 1, 0, 3},
      {"-", "0", 1, 0, 0, 0},
      {"-0", "-0", 2, 0, 1, 0},
      {".", "0", 1, 0, 0, 0},
      {".0", "0", 1, 0, 0, 0},
      {"-.", "0", 1, 0, 0, 0},
      {"12.", "12", 2, 0, 0, 0},
      {"  42  ", "42", 2, 0, 0, 0},
      {"- 7", "-7", 2, 0, 1, 0},
      {"100", "100", 3, 0, 0, 0},
      {"000", "0", 1, 0, 0, 0},
      {"0.5", ".5", 0, 1, 0, 0},
      {"-12.340E-2", "-12.34E-2", 3, 2, 1, -2},
      {"", "", 0, 0, 0, 0},
      // The exponent saturates in 16 bits and is read whole, never cut.
      {"1E65536", "1E65536", 1, 0, 0, 32767},
      {"1e-99999", "1E-99999", 1, 0, 0, -32768},
      {"1E0000000005", "1E0000000005", 1, 0, 0, 5},
      {"2E1234567890123", "2E1234567890123", 1, 0, 0, 32767},
  };
  for (const auto& c : cases) {
    Text t(c.in);
    // The results start at -1 where the routine should set them, so a value it forgets to write
    // shows up even when 0 is expected.
    int16_t L = -1, F = -1, L2 = -1, sign = -1, X = -1;
    aptanly(t.data(), L, F, L2, sign, X);
    EXPECT_EQ(t.str(), c.out) << c.in;
    EXPECT_EQ(L, c.L) << c.in;
    EXPECT_EQ(L2, c.L) << c.in;
    EXPECT_EQ(F, c.F) << c.in;
    EXPECT_EQ(sign, c.sign) << c.in;
    EXPECT_EQ(X, c.X) << c.in;
  }
}

TEST(NumberText, ExponentReaderSaturates) {
  // Only the letter "e" is changed, to a capital; the rest of the text is not normalised. A text
  // without an exponent, or with no digits behind the letter, gives 0. Values beyond 16 bits stop
  // at 32767 or -32768 instead of wrapping: 65536 cut to 16 bits would look like 0.
  const std::vector<std::pair<std::string, std::pair<std::string, int16_t>>> cases = {
      {"1e5", {"1E5", 5}},     {"12", {"12", 0}},        {"1E+7", {"1E+7", 7}},
      {"2e-3", {"2E-3", -3}},  {"1E65536", {"1E65536", 32767}},
      {"1E-70000", {"1E-70000", -32768}},                {"1E32767", {"1E32767", 32767}},
      {"1E-32768", {"1E-32768", -32768}},                {"1Ex", {"1Ex", 0}},
  };
  for (const auto& c : cases) {
    Text t(c.first);
    int16_t x = -1;
    apdexp(t.data(), x);
    EXPECT_EQ(t.str(), c.second.first) << c.first;
    EXPECT_EQ(x, c.second.second) << c.first;
  }
}

// ---- aptchsl and the integer reader ----------------------------------------------

struct IntegerCase {
  std::string in;
  int16_t format;
  api_retcode rc;
  int64_t value;  // read by number_text_integer when rc is 1 or 2
};

TEST(NumberText, IntegerRangeCheckAndReader) {
  // A lost fraction is only a truncation, but a value outside the range is a data loss. For
  // unsigned types "-.5" is cut to 0, while "-5" and even "-0" are refused. An exponent is applied
  // first: "1.25E1" is 12.5, so it is read as 12 with a truncation.
  const std::vector<IntegerCase> cases = {
      {"32767", SQL_C_SHORT, API_OK, 32767},
      {"32768", SQL_C_SHORT, API_DATA_LOSS, 0},
      {"12.5", SQL_C_SHORT, API_TRUNCATE, 12},
      {"32767.5", SQL_C_SHORT, API_DATA_LOSS, 0},  // the whole text compares greater
      {"32766.5", SQL_C_SHORT, API_TRUNCATE, 32766},
      {"-32768", SQL_C_SHORT, API_OK, -32768},
      {"-32769", SQL_C_SHORT, API_DATA_LOSS, 0},
      {"-12.7", SQL_C_SSHORT, API_TRUNCATE, -12},
      {"-0", SQL_C_USHORT, API_DATA_LOSS, 0},
      {"-5", SQL_C_USHORT, API_DATA_LOSS, 0},
      {"-.5", SQL_C_USHORT, API_TRUNCATE, 0},
      {"65535", SQL_C_USHORT, API_OK, 65535},
      {"abc", SQL_C_LONG, API_OK, 0},  // no digit check
      {"12abc", SQL_C_LONG, API_OK, 12},
      {"2147483647", SQL_C_LONG, API_OK, 2147483647},
      {"2147483648", SQL_C_SLONG, API_DATA_LOSS, 0},
      {"-2147483648", SQL_C_LONG, API_OK, INT32_MIN},
      {"4294967295", SQL_C_ULONG, API_OK, 4294967295LL},
      {"4294967296", SQL_C_ULONG, API_DATA_LOSS, 0},
      {"255", SQL_C_UTINYINT, API_OK, 255},
      {"256", SQL_C_UTINYINT, API_DATA_LOSS, 0},
      {"-128", SQL_C_STINYINT, API_OK, -128},
      {"-129", SQL_C_TINYINT, API_DATA_LOSS, 0},
      {"127", SQL_C_TINYINT, API_OK, 127},
      {"1", SQL_BIT, API_OK, 1},
      {"2147483648", SQL_BIT, API_DATA_LOSS, 0},
      // The exponent counts: the value is judged, not the digits.
      {"1E5", SQL_C_SHORT, API_DATA_LOSS, 0},
      {"1E4", SQL_C_SHORT, API_OK, 10000},
      {"1.5E1", SQL_C_SHORT, API_OK, 15},
      {"1.25E1", SQL_C_SHORT, API_TRUNCATE, 12},
      {"1E-5", SQL_C_SHORT, API_TRUNCATE, 0},
      {"3.2767E4", SQL_C_SHORT, API_OK, 32767},
      {"3.27675E4", SQL_C_SHORT, API_DATA_LOSS, 0},
      {"-3.2768e4", SQL_C_SHORT, API_OK, -32768},
      {"32767E0", SQL_C_SHORT, API_OK, 32767},
      {"1E65536", SQL_C_LONG, API_DATA_LOSS, 0},
      {"1E-65536", SQL_C_LONG, API_TRUNCATE, 0},
      {"4.294967295E9", SQL_C_ULONG, API_OK, 4294967295LL},
      {"1.00000000000000e+20", SQL_C_LONG, API_DATA_LOSS, 0},
      {"-0E5", SQL_C_USHORT, API_DATA_LOSS, 0},
      {"0E99999", SQL_C_SHORT, API_OK, 0},
      {"5E-1", SQL_C_UTINYINT, API_TRUNCATE, 0},
  };
  for (const auto& c : cases) {
    Text t(c.in);
    EXPECT_EQ(aptchsl(t.data(), c.format), c.rc) << c.in << " format " << c.format;
    // A fresh copy, because the check above has already normalised the first one in place and the
    // reader must manage with the raw text.
    Text r(c.in);
    // -99 is not the expected value of any case, so finding it afterwards proves that a refused
    // text left the variable alone.
    int64_t v = -99;
    // The reader must return the same code as the check, so a caller can use it alone.
    EXPECT_EQ(number_text_integer(r.data(), c.format, v), c.rc) << c.in;
    if (c.rc == API_OK || c.rc == API_TRUNCATE) {
      EXPECT_EQ(v, c.value) << c.in;
    } else {
      EXPECT_EQ(v, -99) << c.in << ": a refused value is not read";
    }
  }
}

// ---- aptchfd and the real reader ----------------------------------------------

struct RealCase {
  std::string in;
  int16_t format;
  api_retcode rc;
};

TEST(NumberText, FloatingRangeCheck) {
  // SQL_C_FLOAT and SQL_REAL keep seven digits: "12345678" has eight and is a truncation.
  // SQL_FLOAT follows the double range, as ODBC defines it, so 2.2250738585072014E-308 passes
  // there and is only reported for its 17 digits. A value too small for the type counts as data
  // loss, but a true zero such as "0E-50" does not.
  const std::vector<RealCase> cases = {
      {"12345678", SQL_C_FLOAT, API_TRUNCATE},
      {"1234567", SQL_C_FLOAT, API_OK},
      {"1E39", SQL_C_FLOAT, API_DATA_LOSS},
      {"3.5E38", SQL_C_FLOAT, API_DATA_LOSS},
      {"3.3E38", SQL_C_FLOAT, API_OK},
      {"1E-39", SQL_C_FLOAT, API_DATA_LOSS},
      {"1E-38", SQL_C_FLOAT, API_DATA_LOSS},  // below the smallest magnitude
      {"1E-37", SQL_C_FLOAT, API_OK},
      // Without an exponent the digits before the point count as well.
      {"1" + zeros(39), SQL_REAL, API_DATA_LOSS},
      {"1" + zeros(38), SQL_REAL, API_TRUNCATE},
      {"-1" + zeros(39), SQL_REAL, API_DATA_LOSS},
      {"." + zeros(40) + "1", SQL_REAL, API_DATA_LOSS},
      // Fraction digits after a nonzero first digit do not make it small.
      {".1234567890123456789012345678901234567890", SQL_REAL, API_TRUNCATE},
      {"0E-50", SQL_REAL, API_OK},
      {"1E65536", SQL_DOUBLE, API_DATA_LOSS},
      {"1E-65536", SQL_DOUBLE, API_DATA_LOSS},
      {"1.8E308", SQL_DOUBLE, API_DATA_LOSS},
      {"1.7976931348623157E308", SQL_DOUBLE, API_TRUNCATE},
      {"2.2250738585072014E-308", SQL_FLOAT, API_TRUNCATE},
      {"2E-308", SQL_DOUBLE, API_DATA_LOSS},
      {"1E-320", SQL_DOUBLE, API_DATA_LOSS},
      {"1E39", SQL_DOUBLE, API_OK},
      {"12.5", SQL_DOUBLE, API_OK},
      {"nan", SQL_DOUBLE, API_DATA_LOSS},
      {"inf", SQL_REAL, API_DATA_LOSS},
      {"-Infinity", SQL_DOUBLE, API_DATA_LOSS},
      {"abc", SQL_DOUBLE, API_OK},
      // No plain number: strtod reads 2.2578E82 of it, which is out of range.
      {"2.2578E82e0", SQL_REAL, API_DATA_LOSS},
  };
  for (const auto& c : cases) {
    // The check may normalise its text, so each case works on its own copy and the message still
    // shows the original input.
    Text t(c.in);
    EXPECT_EQ(aptchfd(t.data(), c.format), c.rc) << c.in << " format " << c.format;
  }
}

TEST(NumberText, RealReaderGivesTheCheckedValue) {
  const std::vector<std::pair<std::string, double>> cases = {
      {"12.5", 12.5}, {"-0.25", -0.25}, {"1.5e3", 1500}, {"3.3E38", 3.3e38}, {"abc", 0}};
  for (const auto& c : cases) {
    Text t(c.first);
    double v = -1;
    // "abc" belongs to the accepted cases: the range check does not look for digits, and the
    // reader then gives 0.
    EXPECT_NE(number_text_real(t.data(), SQL_DOUBLE, v), API_DATA_LOSS) << c.first;
    EXPECT_EQ(v, c.second) << c.first;
  }
  // The double range takes 1E39, as the table above shows, but SQL_REAL does not. The refusal must
  // leave the -1 in place.
  Text t("1E39");
  double v = -1;
  EXPECT_EQ(number_text_real(t.data(), SQL_REAL, v), API_DATA_LOSS);
  EXPECT_EQ(v, -1);
}

// ---- aptnm2ch ---------------------------------------------------------------------

struct CopyCase {
  std::string in;
  uint16_t scale;
  uint32_t out_length;
  int16_t out_format;
  api_retcode rc;
  std::string out;  // the field up to its NUL
  // Counts the characters put into the field plus the fraction digits that were dropped. "12.345"
  // with scale 1 in a CHAR field of 8 gives "12.3" padded to 7 characters, and with the two lost
  // digits this is 9.
  uint32_t used;
};

TEST(NumberText, CopyWithScale) {
  // If no fraction digit is lost, the text keeps its exponent form: "1.2345E3" is 1234.5 and fits
  // scale 1. If digits must go, the value is written without the exponent, so "1.23456E3" with
  // scale 1 becomes "1234.5". The NUL needs room too: "1.23456789E+20" has 14 characters and is
  // refused in a field of 14.
  const std::vector<CopyCase> cases = {
      {"12.345", 2, 20, SQL_VARCHAR, API_TRUNCATE, "12.34", 6},
      {"12.34", 2, 6, SQL_VARCHAR, API_OK, "12.34", 5},
      {"12.34", 2, 5, SQL_VARCHAR, API_DATA_LOSS, "", 0},  // needs L + P + E + 1 = 6
      {"12.34", 2, 0, SQL_VARCHAR, API_DATA_LOSS, "", 0},
      {".5", 0, 10, SQL_VARCHAR, API_TRUNCATE, "0", 2},
      {".5", 0, 2, SQL_VARCHAR, API_TRUNCATE, "0", 2},
      {".5", 0, 1, SQL_VARCHAR, API_DATA_LOSS, "", 0},  // the digit 0 and its NUL need 2
      {"-.5", 0, 2, SQL_CHAR, API_TRUNCATE, "0", 2},
      {"-.5", 0, 10, SQL_VARCHAR, API_TRUNCATE, "0", 2},
      {"-0.25", 1, 10, SQL_VARCHAR, API_TRUNCATE, "-.2", 4},
      {"  7", 0, 10, SQL_NUMERIC, API_OK, "7", 1},
      {"", 2, 10, SQL_VARCHAR, API_NOT_NUMBER, "", 0},
      {"   ", 2, 10, SQL_VARCHAR, API_NOT_NUMBER, "", 0},
      {"12.5", 2, 8, SQL_CHAR, API_OK, "12.5   ", 7},
      {"12.345", 1, 8, SQL_CHAR, API_TRUNCATE, "12.3   ", 9},
      {"+0012.500", 7, 20, SQL_VARCHAR, API_OK, "12.5", 4},
      {"1.50000000000000e+20", 2, 30, SQL_DECIMAL, API_OK, "1.5E+20", 7},
      {"1.23456789000000e+20", 2, 30, SQL_DECIMAL, API_OK, "1.23456789E+20", 14},
      {"1.23456789000000e+20", 2, 14, SQL_DECIMAL, API_DATA_LOSS, "", 0},
      // The scale counts the value's fraction digits.
      {"1.23456E3", 1, 20, SQL_DECIMAL, API_TRUNCATE, "1234.5", 7},
      {"1.2345E3", 0, 20, SQL_DECIMAL, API_TRUNCATE, "1234", 5},
      {"1.2345E3", 1, 20, SQL_DECIMAL, API_OK, "1.2345E3", 8},
      {"-1.5E-3", 2, 20, SQL_DECIMAL, API_TRUNCATE, "-.00", 6},
      {"1.5E-3", 4, 20, SQL_DECIMAL, API_OK, "1.5E-3", 6},
      {"1.5E-3", 0, 20, SQL_DECIMAL, API_TRUNCATE, "0", 5},
      {"12.5E0", 0, 20, SQL_DECIMAL, API_TRUNCATE, "12", 3},
      {"0E-5", 0, 20, SQL_DECIMAL, API_OK, "0E-5", 4},
  };
  for (const auto& c : cases) {
    Text t(c.in);
    // The field is filled with a marker and has one byte more than the routine is told about. That
    // extra byte shows a write behind the end, and an untouched fill shows that a refused copy
    // wrote nothing.
    std::vector<char> out(c.out_length + 1, '#');
    // A starting value that no case expects, so that a refused copy can be seen to leave the count
    // alone.
    uint32_t used = 12345;
    EXPECT_EQ(aptnm2ch(t.data(), SQL_CHAR, out.data(), c.out_length, c.scale, c.out_format, used),
              c.rc)
        << c.in << " scale " << c.scale;
    if (c.rc == API_DATA_LOSS || c.rc == API_NOT_NUMBER) {
      EXPECT_EQ(std::string(out.begin(), out.end()), std::string(c.out_length + 1, '#'))
          << c.in << ": nothing is written";
      EXPECT_EQ(used, 12345u);
    } else {
      EXPECT_EQ(std::string(out.data()), c.out) << c.in;
      EXPECT_EQ(used, c.used) << c.in;
      EXPECT_EQ(out[c.out_length], '#') << c.in << ": nothing behind the field";
    }
  }
}

// ---- aptchst ----------------------------------------------------------------------

TEST(NumberText, FreeNumberTextCheckAndRewrite) {
  // An accepted number is rewritten with 15 significant digits, so "0.1" becomes
  // ".100000000000000". Twenty digits with a fraction are cut and reported, a whole number of 22
  // digits is refused, and one of 18 is accepted in exponent form. A refused text stays as it was,
  // including its blanks.
  const std::vector<std::pair<std::string, std::pair<api_retcode, std::string>>> cases = {
      {"12.5", {API_OK, "12.5000000000000"}},
      {"0.1", {API_OK, ".100000000000000"}},
      {"12  ", {API_OK, "12.0000000000000"}},
      {"-1e5", {API_OK, "-100000.000000000"}},
      {"", {API_NOT_NUMBER, ""}},
      {"   ", {API_NOT_NUMBER, "   "}},
      {"abc", {API_NOT_NUMBER, "abc"}},
      {"12 34", {API_NOT_NUMBER, "12 34"}},
      {"12x", {API_NOT_NUMBER, "12x"}},
      {"1e999", {API_NOT_NUMBER, "1e999"}},
      {"inf", {API_DATA_LOSS, "inf"}},
      {"nan", {API_DATA_LOSS, "nan"}},
      {"1234567890.1234567890", {API_TRUNCATE, "1234567890.12346"}},
      {"1234567890123456789012", {API_DATA_LOSS, "1234567890123456789012"}},
      {"123456789012345678", {API_OK, "1.23456789012346e+17"}},
  };
  for (const auto& c : cases) {
    // The copy has the full print size because the rewritten text is often longer than the input.
    Text t(c.first, number_text_print_size);
    EXPECT_EQ(aptchst(t.data()), c.second.first) << c.first;
    EXPECT_EQ(t.str(), c.second.second) << c.first;
  }
}

// ---- pa08flt -------------------------------------------------------------------------

TEST(NumberText, PrintedDoublesOfTheExamples) {
  // SQL_REAL prints seven significant digits and the double types fifteen. 1e-7 as a real still
  // has the fixed form, but 1e-8 and 1e7 change to the exponent form. Zero has one text of its own
  // for both formats, without a sign even for -0.0.
  const std::vector<std::pair<std::pair<double, int16_t>, std::string>> cases = {
      {{12.5, SQL_REAL}, "12.50000"},
      {{0.05, SQL_DOUBLE}, ".0500000000000000"},
      {{1.5e20, SQL_DOUBLE}, "1.50000000000000e+20"},
      {{1e7, SQL_REAL}, "1.000000e+07"},
      {{0.0, SQL_DOUBLE}, "0.00000000000000000"},
      {{-0.0, SQL_REAL}, "0.00000000000000000"},
      {{-0.5, SQL_DOUBLE}, "-.500000000000000"},
      {{1e-7, SQL_REAL}, ".0000001000000"},
      {{1e-8, SQL_REAL}, "1.000000e-08"},
      {{1234567, SQL_REAL}, "1234567"},
      {{12345678, SQL_REAL}, "1.234568e+07"},
      {{-1.5e-300, SQL_FLOAT}, "-1.50000000000000e-300"},
      {{1e100, SQL_C_DOUBLE}, "1.00000000000000e+100"},
      {{-1.23456789012345e-14, SQL_DOUBLE}, "-.0000000000000123456789012345"},
  };
  for (const auto& c : cases) {
    char out[number_text_print_size];
    pa08flt(out, c.first.first, c.first.second);
    EXPECT_STREQ(out, c.second.c_str()) << c.first.first;
  }
  char out[number_text_print_size];
  pa08flt(out, std::numeric_limits<double>::infinity(), SQL_DOUBLE);
  EXPECT_STREQ(out, "inf");
}

// Digits, point position and sign of a printed number.
struct Printed {
  std::string digits;
  // The position of the point counted from the first digit, so that the value is 0.digits times
  // ten to the power D: 12.5 has D 2, .05 has D -1 and 1.5e+20 has D 21.
  int D = 0;
  bool negative = false;
  bool exponent_form = false;
};

// Reduces each printed form to the same three facts, so that a fixed and an exponent text can be
// compared with one reference. It expects a finite, nonzero number, which the caller makes sure
// of.
Printed decode(const std::string& s) {
  Printed p;
  std::size_t i = 0;
  if (s[0] == '-') {
    p.negative = true;
    i = 1;
  }
  const std::size_t e = s.find('e');
  if (e != std::string::npos) {
    p.exponent_form = true;
    // Takes the first digit, skips the point behind it and takes the rest up to the "e".
    p.digits = s.substr(i, 1) + s.substr(i + 2, e - i - 2);
    p.D = std::stoi(s.substr(e + 1)) + 1;
  } else if (s[i] == '.') {
    std::size_t z = 0;
    while (s[i + 1 + z] == '0') ++z;
    // Zeros directly behind the point are not digits of the number but move the point to the left:
    // .0500000 has one such zero, which gives D -1.
    p.D = -static_cast<int>(z);
    p.digits = s.substr(i + 1 + z);
  } else {
    const std::size_t dot = s.find('.', i);
    // A number without a point is whole, as 1234567 is for SQL_REAL, so its D is the number of its
    // digits.
    if (dot == std::string::npos) {
      p.digits = s.substr(i);
      p.D = static_cast<int>(p.digits.size());
    } else {
      p.D = static_cast<int>(dot - i);
      p.digits = s.substr(i, dot - i) + s.substr(dot + 1);
    }
  }
  return p;
}

// Builds the expected parts from the C library, whose %e with N - 1 decimals gives exactly N
// significant digits, correctly rounded.
Printed reference(double v, int N) {
  char e[64];
  std::snprintf(e, sizeof e, "%.*e", N - 1, v);
  Printed p;
  std::size_t i = 0;
  if (e[0] == '-') {
    p.negative = true;
    i = 1;
  }
  p.digits = std::string(1, e[i]) + std::string(e + i + 2, static_cast<std::size_t>(N - 1));
  // The digit, the point and N - 1 decimals put the "e" at i + N + 1, so the signed exponent
  // starts one further on. For 1.234568e+07 with N 7 that is position 9, and the exponent 7 gives
  // D 8.
  p.D = std::atoi(e + i + N + 2) + 1;
  // The rule for the form: more than N places before the point, or N or more zeros behind it, call
  // for the exponent. With N 7, 1e-7 has D -6 and stays fixed, while 1e-8 has D -7 and does not.
  p.exponent_form = p.D > N || p.D < 1 - N;
  return p;
}

TEST(NumberText, PrintedDoublesMatchTheCLibraryRounding) {
  // The fixed seed makes the engine produce the same numbers on every run, so a failure can be
  // repeated.
  std::mt19937_64 rng(20240628);
  int checked = 0;
  while (checked < 10000) {
    // Half of the values from random bit patterns (every exponent), half
    // of ordinary magnitudes around the fixed forms.
    double v;
    if (checked % 2 == 0) {
      const uint64_t bits = rng();
      std::memcpy(&v, &bits, sizeof v);
      // Infinities and NaN have no digits to compare, and zero has its own text. Such a draw is
      // repeated without counting it, so the loop still compares 10000 values and keeps to the
      // same half.
      if (!std::isfinite(v) || v == 0) continue;
    } else {
      std::uniform_real_distribution<double> m(-1, 1);
      std::uniform_int_distribution<int> x(-20, 20);
      // Gives magnitudes up to about 1e20 on both sides of 1, where the change between fixed and
      // exponent form lies for both formats.
      v = m(rng) * std::pow(10.0, x(rng));
      if (v == 0) continue;
    }
    for (int16_t format : {SQL_REAL, SQL_DOUBLE}) {
      const int N = format == SQL_REAL ? 7 : 15;
      char out[number_text_print_size];
      // The buffer is filled first so that a missing NUL is found by memchr. Only after that may
      // the buffer be read as a string.
      std::memset(out, '#', sizeof out);
      pa08flt(out, v, format);
      ASSERT_NE(std::memchr(out, '\0', sizeof out), nullptr);
      const Printed got = decode(out);
      const Printed want = reference(v, N);
      ASSERT_EQ(got.digits, want.digits) << out << " of " << v;
      ASSERT_EQ(got.D, want.D) << out << " of " << v;
      ASSERT_EQ(got.negative, want.negative) << out;
      ASSERT_EQ(got.exponent_form, want.exponent_form) << out;
    }
    ++checked;
  }
}

TEST(NumberText, PrintedTextFitsItsBuffer) {
  // The longest forms: the fixed form of a negative value just above 1e-15
  // and the exponent form with three exponent digits.
  for (double v : {-1.23456789012345e-14, -1.23456789012345e-300, -9.99999999999999e307}) {
    // The first value prints as a sign, a point, 13 zeros and 15 digits, 30 characters in all,
    // which is longer than the 22 of "-1.23456789012345e-300". The guarded buffer has exactly the
    // advertised size, so changing the number of digits means looking at that size again.
    lorva_test::GuardedBuffer out(number_text_print_size);
    pa08flt(out.chars(), v, SQL_DOUBLE);
    EXPECT_LT(std::strlen(out.chars()), number_text_print_size);
  }
}

// ---- pa04checkseprt --------------------------------------------------------------

TEST(NumberText, SeparatorOfTheCLocale) {
  // The C locale writes a point, so a text that already has one is accepted and stays unchanged.
  Text a("12.5");
  EXPECT_EQ(pa04checkseprt(a.data(), 4), API_OK);
  EXPECT_EQ(a.str(), "12.5");
  // Only the given length is looked at, and never behind the NUL.
  lorva_test::GuardedBuffer b(std::string("1.2", 3));
  // The buffer holds three bytes and no NUL, so only the length argument can end the search.
  EXPECT_EQ(pa04checkseprt(b.chars(), 3), API_OK);
  EXPECT_EQ(b.bytes(), "1.2");
}

// ---- Bounds --------------------------------------------------------------------------

TEST(NumberText, ChecksStayInsideTheirText) {
  // Texts at the very end of their memory, NUL included: normalisation,
  // both checks and the copy never look behind the NUL.
  for (const std::string& s : std::vector<std::string>{"12.500", "-0", "1E5", "1.5e-3", "-", "", "1" + zeros(50)}) {
    const std::string with_nul = s + '\0';
    // Each routine rewrites its text in place, so each gets its own copy; a shared one would reach
    // the later routines already normalised.
    lorva_test::GuardedBuffer a(with_nul), b(with_nul), c(with_nul);
    aptchsl(a.chars(), SQL_C_SHORT);
    aptchfd(b.chars(), SQL_REAL);
    // Four bytes are too few for some of the texts, so both the refusals and the successful copies
    // are tried against the end of the output field.
    lorva_test::GuardedBuffer out(4);
    uint32_t used = 0;
    const api_retcode rc = aptnm2ch(c.chars(), SQL_CHAR, out.chars(), 4, 2, SQL_CHAR, used);
    // Which code comes back depends on the text and is checked in the tables above. Here it only
    // has to be one of the known results, with no access outside the guarded buffers.
    EXPECT_TRUE(rc == API_OK || rc == API_TRUNCATE || rc == API_DATA_LOSS || rc == API_NOT_NUMBER)
        << s;
  }
}

}  // namespace
