// Integer and real host values in blank-padded text fields.
#include "client/support/host_number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Checks the conversions between host numbers and text fields that are described by a buffer, a
// 1-based position and a length. Writers run through write(), which returns the whole buffer
// together with len and res, so one string comparison covers the digits, the blank padding and the
// bytes around the field. Readers are called directly on literals or small arrays. Their targets
// hold a known value beforehand, which shows that an overflow leaves the old value in place.
struct Written {
  std::string field;
  std::int32_t len;
  std::uint8_t res;
};

// The buffer has flen + 2 bytes, so the callable must use the same length and start at 1 or 2.
// Start 2 leaves a '#' on both sides, start 1 leaves two behind the field.
template <typename F>
Written write(F fn, std::int32_t flen) {
  std::vector<char> out(static_cast<std::size_t>(flen) + 2, '#');
  Written w;
  w.len = -1;
  w.res = 9;
  fn(out.data(), w.len, w.res);
  w.field.assign(out.begin(), out.end());
  return w;
}

TEST(HostNumberText, IntegerWriters) {
  auto w = write([](char* o, std::int32_t& l, std::uint8_t& r) { s45i4tos(-1234, o, 2, 8, l, r); }, 8);
  EXPECT_EQ(w.field, "#-1234   #");
  EXPECT_EQ(w.len, 5);
  EXPECT_EQ(w.res, num_ok);
  // An integer that does not fit is cut: the field gets the first three characters, while len
  // still reports the five that -1234 needs.
  w = write([](char* o, std::int32_t& l, std::uint8_t& r) { s45i4tos(-1234, o, 2, 3, l, r); }, 3);
  EXPECT_EQ(w.field, "#-12#");
  EXPECT_EQ(w.len, 5);
  EXPECT_EQ(w.res, num_overflow);
  w = write([](char* o, std::int32_t& l, std::uint8_t& r) { s45u4tos(4294967295u, o, 1, 10, l, r); }, 10);
  EXPECT_EQ(w.field, "4294967295##");
  w = write([](char* o, std::int32_t& l, std::uint8_t& r) { s45i2tos(-32768, o, 1, 6, l, r); }, 6);
  EXPECT_EQ(w.field, "-32768##");
  w = write([](char* o, std::int32_t& l, std::uint8_t& r) { s45u2tos(65535, o, 1, 6, l, r); }, 6);
  EXPECT_EQ(w.field, "65535 ##");
  w = write([](char* o, std::int32_t& l, std::uint8_t& r) { s45i8tos(-2147483647 - 1, o, 1, 11, l, r); }, 11);
  EXPECT_EQ(w.field, "-2147483648##");
  // A field of length 0 is accepted, stays untouched and reports overflow.
  w = write([](char* o, std::int32_t& l, std::uint8_t& r) { s45i4tos(5, o, 1, 0, l, r); }, 0);
  EXPECT_EQ(w.field, "##");
  EXPECT_EQ(w.res, num_overflow);
}

TEST(HostNumberText, RealWriters) {
  auto w = write([](char* o, std::int32_t& l, std::uint8_t& r) { s45r8tos(0.1, o, 1, 3, l, r); }, 3);
  EXPECT_EQ(w.field, "0.1##");
  EXPECT_EQ(w.res, num_ok);
  // Unlike the integers, a real that does not fit writes nothing, since both field bytes stay '#'.
  // len still tells the three characters needed.
  w = write([](char* o, std::int32_t& l, std::uint8_t& r) { s45r8tos(0.1, o, 1, 2, l, r); }, 2);
  EXPECT_EQ(w.field, "####");
  EXPECT_EQ(w.res, num_overflow);
  EXPECT_EQ(w.len, 3);
  // Widened to double, 0.1f is about 0.100000001490116, so the float writer has to stop at fewer
  // digits to give 0.1.
  w = write([](char* o, std::int32_t& l, std::uint8_t& r) { s45r4tos(0.1f, o, 1, 12, l, r); }, 12);
  EXPECT_EQ(w.field, "0.1         ##");
  // A double is written with 15 significant digits.
  w = write([](char* o, std::int32_t& l, std::uint8_t& r) { s45r8tos(1.0 / 3, o, 1, 20, l, r); }, 20);
  EXPECT_EQ(w.field, "0.333333333333333   ##");
  w = write([](char* o, std::int32_t& l, std::uint8_t& r) { s45ftos(1e300, o, 1, 8, 3, l, r); }, 8);
  EXPECT_EQ(w.field, "1e+300  ##");
}

TEST(HostNumberText, IntegerReaders) {
  // A value of 99 is the preset. Overflow rows expect it back, and for invalid rows the value is
  // not compared. Blank or empty fields read as 0, and text behind the first digits is ignored,
  // but a sign needs a digit directly after it.
  struct Case {
    std::string field;
    std::int32_t value;
    std::uint8_t res;
  } cases[] = {
      {"    ", 0, num_ok},         {"", 0, num_ok},          {"x1", 99, num_invalid},
      {"12ab", 12, num_ok},        {" \t-17 ", -17, num_ok}, {"+5", 5, num_ok},
      {"2147483647", 2147483647, num_ok},
      {"2147483648", 99, num_overflow},
      {"-2147483648", -2147483647 - 1, num_ok},
      {"-99999999999999999999", 99, num_overflow},
      {"-", 99, num_invalid},     {"- 1", 99, num_invalid},
  };
  for (const Case& c : cases) {
    std::int32_t v = 99;
    std::uint8_t res = 9;
    s45stoi4(v, c.field.data(), 1, static_cast<std::int32_t>(c.field.size()), res);
    EXPECT_EQ(res, c.res) << '"' << c.field << '"';
    if (c.res != num_invalid) {
      EXPECT_EQ(v, c.value) << '"' << c.field << '"';
    }
    std::int32_t v8 = 99;
    s45stoi8(v8, c.field.data(), 1, static_cast<std::int32_t>(c.field.size()), res);
    EXPECT_EQ(res, c.res);
  }
  // The field ends at its length, without a terminator.
  const char digits[] = {'1', '2', '3', '4'};
  std::int16_t s = 0;
  std::uint8_t res = 9;
  s45stoi2(s, digits, 2, 2, res);
  EXPECT_EQ(s, 23);
  s45stoi2(s, "40000", 1, 5, res);
  EXPECT_EQ(res, num_overflow);
  EXPECT_EQ(s, 23);
  s45stoi2(s, "-32768", 1, 6, res);
  EXPECT_EQ(s, -32768);
  std::uint16_t u = 7;
  s45stou2(u, "65536", 1, 5, res);
  EXPECT_EQ(res, num_overflow);
  EXPECT_EQ(u, 7);
  // A negative number is a range error for the unsigned readers, not invalid text, yet "-0"
  // further down is accepted as 0.
  s45stou2(u, "-1", 1, 2, res);
  EXPECT_EQ(res, num_overflow);
  s45stou2(u, "65535", 1, 5, res);
  EXPECT_EQ(u, 65535);
  std::uint32_t u4 = 7;
  s45stou4(u4, "4294967295", 1, 10, res);
  EXPECT_EQ(u4, 4294967295u);
  s45stou4(u4, "4294967296", 1, 10, res);
  EXPECT_EQ(res, num_overflow);
  EXPECT_EQ(u4, 4294967295u);
  s45stou4(u4, "-0", 1, 2, res);
  EXPECT_EQ(res, num_ok);
  EXPECT_EQ(u4, 0u);
}

TEST(HostNumberText, RealReaders) {
  double d = 7;
  std::uint8_t res = 9;
  s45stor8(d, "  1.5e3xyz", 1, 10, res);
  EXPECT_EQ(res, num_ok);
  EXPECT_EQ(d, 1500.0);
  s45stor8(d, "1e999", 1, 5, res);
  EXPECT_EQ(res, num_overflow);
  EXPECT_EQ(d, 1500.0);
  s45stor8(d, "abc", 1, 3, res);
  EXPECT_EQ(res, num_invalid);
  float f = 7;
  // 1e39 fits a double but lies above the largest float, about 3.4e38, so the range must be judged
  // for the narrower type.
  s45stor4(f, "1e39", 1, 4, res);
  EXPECT_EQ(res, num_overflow);
  EXPECT_EQ(f, 7.0f);
  s45stor4(f, "0.25", 1, 4, res);
  EXPECT_EQ(f, 0.25f);
  // Digits after the field's end are not part of it.
  s45stor8(d, "1.2345", 1, 3, res);
  EXPECT_EQ(d, 1.2);
  s45stor8(d, "   ", 1, 3, res);
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(res, num_ok);
}

}  // namespace
