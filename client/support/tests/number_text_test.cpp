// Database numbers as decimal text: the column layouts, the plain
// notation, the text reader and the smallest fixed layout.
#include "client/support/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "client/support/tests/number_test_util.h"

using number_test::bytes;
using number_test::hex;
using number_test::shown;

namespace {

// The number of `len` digits for a decimal text (through the reader).
std::vector<unsigned char> number(const char* text, std::int32_t len) {
  std::vector<unsigned char> num(static_cast<std::size_t>(dbnum_bytes(len)));
  std::uint8_t res = 9;
  // Read as floating, so the text may have at most `len` significant digits; one more is cut, and
  // the check below fails on num_trunc.
  s43pstr(num.data(), 1, len, -1, text, 1, static_cast<std::int32_t>(std::string(text).size()), res);
  EXPECT_EQ(res, num_ok) << text;
  return num;
}

// A layout of n digits, f of them behind the point, or scientific notation when f is -1. `digits`
// is the length of the source number and may differ from n, which is how the cut cases arise.
struct Layout {
  std::int32_t n, f;
  const char* value;
  std::int32_t digits;  // length of the number read
  const char* text;     // blanks shown as _
  std::uint8_t res;
};

// Digits that do not fit are dropped and not rounded: 12.3456 shows as 12.34, and 0.5 without
// fraction places as 0. An integer part that is too long fills the field with stars instead.
TEST(NumberText, ColumnLayouts) {
  const Layout cases[] = {
      {5, 2, "123.45", 5, "_123.45", num_ok},
      {5, 2, "-1.5", 5, "__-1.50", num_ok},
      {5, 0, "42", 5, "____42", num_ok},
      {5, 2, "0", 5, "___0.00", num_ok},
      {2, 2, "0.25", 2, "_0.25", num_ok},
      {6, 2, "12.3456", 6, "___12.34", num_trunc},
      {5, 2, "0.001", 5, "___0.00", num_trunc},
      {5, 2, "-0.001", 5, "___0.00", num_trunc},
      {5, -1, "12345", 5, "_1.2345E+04", num_ok},
      {5, -1, "-0.00123", 5, "-1.2300E-03", num_ok},
      {5, -1, "1E20", 5, "_1.0000E+20", num_ok},
      {1, -1, "7", 1, "_7E+00", num_ok},
      {5, 0, "123456", 6, "******", num_overflow},
      {5, 2, "-0.012", 5, "__-0.01", num_trunc},
      {3, 3, "0", 3, "_0.000", num_ok},
      {3, 3, "-0.5", 3, "-0.500", num_ok},
      {5, 0, "0.5", 5, "_____0", num_trunc},
      // A value that shows as zero shows no minus sign, in every layout.
      {5, 0, "-0.5", 5, "_____0", num_trunc},
      {5, 0, "-0.05", 5, "_____0", num_trunc},
      {5, -1, "0", 5, "_0.0000E+00", num_ok},
      {5, -1, "-9.9999E62", 5, "-9.9999E+62", num_ok},
      {5, -1, "1E-63", 5, "_1.0000E-63", num_ok},
      {4, 0, "1200", 2, "_1200", num_ok},
      {5, 2, "-123.45", 5, "-123.45", num_ok},
      {3, -1, "1.2345", 5, "_1.23E+00", num_trunc},
  };
  for (const Layout& c : cases) {
    const auto num = number(c.value, c.digits);
    // The width depends on the layout alone: {5, 2} takes 7 characters for sign, point and digits,
    // {2, 2} takes 5 because of the zero before the point, and {5, -1} takes 11 with its exponent.
    const std::int32_t width = number_text_width(c.n, c.f);
    std::vector<char> out(static_cast<std::size_t>(width));
    std::int32_t len = -1;
    std::uint8_t res = 9;
    s42gstr(num.data(), 1, c.n, c.f, c.digits, out.data(), 1, len, res);
    EXPECT_EQ(shown(std::string(out.data(), out.size())), c.text) << c.value;
    // The length is the full width even when the field holds stars.
    EXPECT_EQ(len, width) << c.value;
    EXPECT_EQ(res, c.res) << c.value;
  }
}

TEST(NumberText, LengthBeyondAnyLayoutIsInvalid) {
  // Lengths at the top of the 32-bit range have no width; the writer
  // refuses them and writes nothing.
  EXPECT_EQ(number_text_width(INT32_MAX, -1), 0);
  // The limit is the same for every layout: with no fraction places the text would need just one
  // character more than its digits, yet this length is refused as well.
  EXPECT_EQ(number_text_width(INT32_MAX - 1, 0), 0);
  // Scientific notation adds six characters, the sign, the point and four for the exponent, so
  // this is the largest length whose width still fits in 32 bits.
  EXPECT_EQ(number_text_width(INT32_MAX - 6, -1), INT32_MAX);
  // The number itself is an ordinary 123.45, so the refusal can come only from the layout's
  // length.
  const auto num = bytes("C3 12 34 50");
  for (const std::int32_t f : {-1, 0, 2}) {
    char out[4] = {'#', '#', '#', '#'};
    std::int32_t len = -1;
    std::uint8_t res = 9;
    s42gstr(num.data(), 1, INT32_MAX, f, 5, out, 1, len, res);
    EXPECT_EQ(res, num_invalid) << f;
    EXPECT_EQ(len, 0);
    EXPECT_EQ(std::string(out, 4), "####");
  }
}

TEST(NumberText, LayoutWiderThanTheDigitsKept) {
  // 200 digits of 1: only the first ones are kept, and a layout of 120
  // digits shows them and zeros behind, reported as cut.
  std::vector<unsigned char> num(static_cast<std::size_t>(dbnum_bytes(200)), 0x11);
  // C1 puts the point behind the first digit, which makes the value 1.111... and the exponent in
  // the text +00.
  num[0] = 0xC1;
  std::vector<char> out(static_cast<std::size_t>(number_text_width(120, -1)));
  std::int32_t len = 0;
  std::uint8_t res = 9;
  s42gstr(num.data(), 1, 120, -1, 200, out.data(), 1, len, res);
  EXPECT_EQ(res, num_trunc);
  // 120 digits and the six further characters of scientific notation.
  ASSERT_EQ(len, 126);
  const std::string text(out.data(), out.size());
  EXPECT_EQ(text.substr(0, 4), " 1.1");
  EXPECT_EQ(text.substr(text.size() - 5), "0E+00");
}

TEST(NumberText, LeftAlignedLayout) {
  const auto num = number("123.45", 5);
  char out[9];
  std::fill(out, out + 9, '#');
  std::int32_t len = -1;
  std::uint8_t res = 9;
  // Starts at position 2, so the first and last '#' are guards around a field of 7. The text moves
  // to the left, a blank takes the freed place, and len counts the 6 characters without it.
  s42gchr(num.data(), 1, 5, 2, 5, out, 2, len, res);
  EXPECT_EQ(std::string(out, 9), std::string("#123.45 #", 9));
  EXPECT_EQ(len, 6);
  EXPECT_EQ(res, num_ok);
}

// An all-zero image is no number, not even zero, whose first byte is 80. It fills the field as a
// value that is too large does.
TEST(NumberText, UndefinedNumberShowsStars) {
  const auto num = bytes("00 00 00 00");
  char out[7];
  std::int32_t len = -1;
  std::uint8_t res = 9;
  s42gstr(num.data(), 1, 5, 2, 5, out, 1, len, res);
  EXPECT_EQ(std::string(out, 7), "*******");
  EXPECT_EQ(res, num_overflow);
}

TEST(NumberText, PlainNotation) {
  struct Case {
    const char* value;
    const char* text;
    const char* left;
    std::uint8_t res;
  } cases[] = {
      {"123.45", "_123.45", "123.45", num_ok},
      {"-0.05", "_-.05", "-.05", num_ok},
      {"0.05", "__.05", ".05", num_ok},
      {"0", "_0", "0", num_ok},
      {"-7", "-7", "-7", num_ok},
      {"1E17", "_100000000000000000", "100000000000000000", num_ok},
      {"123456789012345678", "_123456789012345678", "123456789012345678", num_ok},
      {"-12345678.9012345678", "-12345678.9012345678", "-12345678.9012345678", num_ok},
      {"1E19", "*********************", "*********************", num_overflow},
      {"1.2345E-16", "__.000000000000000123", ".000000000000000123", num_trunc},
      {"1E-19", "__.000000000000000000", ".000000000000000000", num_trunc},
      {"-1E-19", "__.000000000000000000", ".000000000000000000", num_trunc},
  };
  for (const Case& c : cases) {
    // The plain writers take no length argument, so the number has to be one of 18 digits.
    const auto num = number(c.value, 18);
    char out[plain_number_text_max];
    std::int32_t len = -1;
    std::uint8_t res = 9;
    s42gostr(num.data(), 1, out, 1, len, res);
    EXPECT_EQ(shown(std::string(out, static_cast<std::size_t>(len))), c.text) << c.value;
    EXPECT_EQ(res, c.res) << c.value;
    // The next call sets len to the shorter, left-aligned length, so the first width is kept for
    // checking what lies behind it.
    std::int32_t full = len;
    // Writes over the right-aligned text in the same buffer. For 123.45 len drops from 7 to 6, and
    // the seventh character must become a blank, not remain the old 5.
    s42gochr(num.data(), 1, out, 1, len, res);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(len)), c.left) << c.value;
    EXPECT_EQ(std::string(out + len, static_cast<std::size_t>(full - len)),
              std::string(static_cast<std::size_t>(full - len), ' '));
  }
}

// In an image the first byte of a positive value is C0 plus the exponent of its 0.ddd form:
// 12345E-2 is 0.12345E3 and gives C3 12 34 50. A negative value is complemented: -12.50 would be
// C2 12 50, so its first byte is 100 - C2 = 3E in hexadecimal, and its digits are 10000 - 1250 =
// 8750.
TEST(NumberText, ReadingText) {
  struct Case {
    std::string text;
    std::int32_t n, f;
    const char* image;
    std::uint8_t res;
  } cases[] = {
      {"  -12.50  ", 5, 2, "3E 87 50 00", num_ok},
      {"1.234", 5, 2, "C1 12 30 00", num_trunc},
      {"1E-5", 5, 2, "EE EE EE EE", num_overflow},
      {"12a", 5, 2, "EE EE EE EE", num_invalid},
      {"-0", 5, 2, "80 00 00 00", num_ok},
      {"1e100", 5, -1, "EE EE EE EE", num_overflow},
      {"1e099", 5, -1, "EE EE EE EE", num_overflow},
      {"1E1234", 5, -1, "EE EE EE EE", num_overflow},
      // The exponent's length decides whatever the mantissa: also a zero.
      {"0E335", 5, -1, "EE EE EE EE", num_overflow},
      {"0E0999", 5, -1, "EE EE EE EE", num_overflow},
      {"-0.0E100", 5, 2, "EE EE EE EE", num_overflow},
      {"0E099", 5, -1, "80 00 00 00", num_ok},
      {"-0.0E-63", 5, 2, "80 00 00 00", num_ok},
      {"- 5", 5, -1, "3F 50 00 00", num_ok},
      {"+.5", 5, -1, "C0 50 00 00", num_ok},
      {"000.00012", 5, -1, "BD 12 00 00", num_ok},
      {"1.5E+2", 5, 0, "C3 15 00 00", num_ok},
      {"12345E-2", 5, 2, "C3 12 34 50", num_ok},
      {"123456", 5, 0, "EE EE EE EE", num_overflow},
      {"123456", 5, -1, "C6 12 34 50", num_trunc},
      {"1 2", 5, -1, "EE EE EE EE", num_invalid},
      {"5-", 5, -1, "EE EE EE EE", num_invalid},
      {"--5", 5, -1, "EE EE EE EE", num_invalid},
      {"1..2", 5, -1, "EE EE EE EE", num_invalid},
      {"E5", 5, -1, "EE EE EE EE", num_invalid},
      {"1E", 5, -1, "EE EE EE EE", num_invalid},
      {"1E+", 5, -1, "EE EE EE EE", num_invalid},
      {"1E5 ", 5, -1, "C6 10 00 00", num_ok},
      {"1E 5", 5, -1, "EE EE EE EE", num_invalid},
      {"", 5, -1, "EE EE EE EE", num_invalid},
      {"   ", 5, -1, "EE EE EE EE", num_invalid},
      {".", 5, -1, "EE EE EE EE", num_invalid},
      {"-", 5, -1, "EE EE EE EE", num_invalid},
      {"9.99999E62", 6, -1, "FF 99 99 99", num_ok},
      {"1E63", 5, -1, "EE EE EE EE", num_overflow},
      {"1E-63", 5, -1, "82 10 00 00", num_ok},
      {"1E-64", 5, -1, "81 10 00 00", num_ok},
      {"1E-65", 5, -1, "EE EE EE EE", num_overflow},
      {"1234567890123456789", 20, -1, "EE EE EE EE EE EE EE EE EE EE EE", num_invalid},
      {"1000000000000000000000", 38, 0,
       "D6 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", num_ok},
      {"1234567890123456789", 18, -1, "D3 12 34 56 78 90 12 34 56 78", num_trunc},
  };
  for (const Case& c : cases) {
    // The filler EE shows that refused text, whether invalid or out of range, leaves the number
    // untouched. A cut value, in contrast, is stored and reported with num_trunc.
    std::vector<unsigned char> num(static_cast<std::size_t>(dbnum_bytes(c.n)), 0xEE);
    std::uint8_t res = 9;
    s43pstr(num.data(), 1, c.n, c.f, c.text.data(), 1, static_cast<std::int32_t>(c.text.size()), res);
    EXPECT_EQ(hex(num), c.image) << '"' << c.text << '"';
    EXPECT_EQ(res, c.res) << '"' << c.text << '"';
  }
}

TEST(NumberText, ReaderStopsAtTheFieldLength) {
  // "12" followed by further digits outside the field.
  const char text[] = "12345";
  std::vector<unsigned char> num(4);
  std::uint8_t res = 9;
  // Position 2 counts from one and the length is 2, so the field is "23": exponent 2 gives C2, and
  // the 4 that follows must not appear.
  s43pstr(num.data(), 1, 5, -1, text, 2, 2, res);
  EXPECT_EQ(hex(num), "C2 23 00 00");
}

TEST(NumberText, SmallestLayout) {
  // The digits count places and not just significant figures: 0.05 needs 2 because of its two
  // fraction places, and 1200 needs 4. When 18 places cannot hold the value the result is the
  // floating layout, 18 digits with frac -1.
  struct Case {
    const char* value;
    std::int32_t digits, frac, bytes;
  } cases[] = {
      {"123.45", 5, 2, 4}, {"0.05", 2, 2, 2},      {"1200", 4, 0, 3},
      {"0", 1, 0, 2},      {"1E-30", 18, -1, 10},   {"1.5E-17", 18, 18, 10},
      {"-7", 1, 0, 2},     {"123456789012345678", 18, 0, 10},
  };
  for (const Case& c : cases) {
    const auto num = number(c.value, 18);
    // Preset to -9, because -1 is a valid answer for frac and could hide a result that was never
    // set.
    std::int32_t digits = -9, frac = -9, blen = -9;
    // The length here is in bytes: 10 is the size of a number of 18 digits.
    s43lfrac(num.data(), 1, 10, digits, frac, blen);
    EXPECT_EQ(digits, c.digits) << c.value;
    EXPECT_EQ(frac, c.frac) << c.value;
    EXPECT_EQ(blen, c.bytes) << c.value;
  }
  // 1E20 has 21 integer places, more than 18 digits can cover, so it too must come out as
  // floating.
  const auto big = number("1E20", 18);
  std::int32_t digits = -9, frac = -9, blen = -9;
  s43lfrac(big.data(), 1, 10, digits, frac, blen);
  EXPECT_EQ(frac, -1);
}

}  // namespace
