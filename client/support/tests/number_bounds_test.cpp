// Bounds of the number conversions: every routine stays inside the field
// its arguments describe, for any input. The buffers here are exactly as
// large as a routine may touch and hold no terminator, so the sanitizer
// configuration reports any byte read or written beyond them.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "client/support/database_number.h"
#include "client/support/host_number_text.h"
#include "client/support/number_text.h"
#include "client/support/packed_decimal.h"

namespace {

// An unterminated heap copy of a text.
std::vector<char> field_of(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }

TEST(NumberBounds, TextReadersStayInsideUnterminatedFields) {
  // Several texts break off where a reader wants one more character, such as "9e", "1E-" and "+".
  // Looking for an exponent digit without checking the length first would read behind the buffer.
  // Most results are not compared here, since the memory accesses are what matters.
  for (const std::string s : {"123", "-4", " ", "9e", "1.5", "+", "1E-", "00012", "12345-"}) {
    const auto f = field_of(s);
    const std::int32_t n = static_cast<std::int32_t>(f.size());
    std::uint8_t res = 9;
    std::int16_t i2 = 0;
    std::uint16_t u2 = 0;
    std::int32_t i4 = 0;
    std::uint32_t u4 = 0;
    float r4 = 0;
    double r8 = 0;
    s45stoi2(i2, f.data(), 1, n, res);
    s45stou2(u2, f.data(), 1, n, res);
    s45stoi4(i4, f.data(), 1, n, res);
    s45stoi8(i4, f.data(), 1, n, res);
    s45stou4(u4, f.data(), 1, n, res);
    s45stor4(r4, f.data(), 1, n, res);
    s45stor8(r8, f.data(), 1, n, res);
    unsigned char num[dbnum_bytes(18)];
    s43pstr(num, 1, 18, -1, f.data(), 1, n, res);
    s43pstr(num, 1, 18, 4, f.data(), 1, n, res);
    unsigned char packed[packed_bytes(9)];
    s46stodc(packed, 9, 2, f.data(), 1, n, res);
    s46stodc(packed, 9, -2, f.data(), 1, n, res);
    s41pzone(num, 1, 18, -1, f.data(), n, 0, res);
    std::int32_t count = 0;
    // Two characters make one byte, so count may not exceed n / 2. The cap of 10 keeps the output
    // within five bytes of packed.
    s41pbyte(packed, 1, count, f.data(), 1, n > 10 ? 10 : n, res);
    EXPECT_LE(count, n / 2);
  }
  // The last character of the buffer belongs to the number; nothing after it.
  const auto f = field_of("-4");
  std::int32_t v = 0;
  std::uint8_t res = 9;
  s45stoi4(v, f.data(), 1, 2, res);
  EXPECT_EQ(v, -4);
  unsigned char num[dbnum_bytes(5)];
  s43pstr(num, 1, 5, 0, f.data(), 1, 2, res);
  EXPECT_EQ(res, num_ok);
  // The first byte carries sign and exponent. The samples below start with 0xC3 for 123.45 and
  // 0x3D for -123.45, three digits before the point, so -4 with one digit gives 0x40 - 1 = 0x3F.
  EXPECT_EQ(num[0], 0x3F);
}

TEST(NumberBounds, TextWritersFillExactlyTheirField) {
  // Results 1 and 2 into fields one character too short, at the very end
  // of their buffer.
  const unsigned char num[] = {0xC3, 0x12, 0x34, 0x50};  // 123.45
  for (std::int32_t flen = 0; flen <= 8; ++flen) {
    // The field starts at position 2 and ends with the buffer, so a byte too many leaves the
    // allocation, and out[0] guards the front. -123456 needs seven characters and is therefore too
    // long for lengths 0 to 6.
    std::vector<char> out(static_cast<std::size_t>(flen) + 1, '#');
    std::int32_t len = 0;
    std::uint8_t res = 9;
    s45i4tos(-123456, out.data(), 2, flen, len, res);
    s45u4tos(123456, out.data(), 2, flen, len, res);
    s45r8tos(-123.456, out.data(), 2, flen, len, res);
    s46dctos(num + 1, 5, 2, out.data(), 2, flen, len, res);
    s40gbyte(num, 1, 4, out.data(), 2, flen, res);
    EXPECT_EQ(out[0], '#');
  }
  std::vector<char> text(static_cast<std::size_t>(number_text_width(3, 1)));
  std::int32_t len = 0;
  std::uint8_t res = 9;
  // Three digits with one behind the point leave two in front, too few for 123.
  s42gstr(num, 1, 3, 1, 5, text.data(), 1, len, res);
  EXPECT_EQ(res, num_overflow);
  std::vector<char> floating(static_cast<std::size_t>(number_text_width(3, -1)));
  // With -1 the point is not fixed: the three digits hold 123, and losing .45 is reported as
  // truncation.
  s42gchr(num, 1, 3, -1, 5, floating.data(), 1, len, res);
  EXPECT_EQ(res, num_trunc);
  std::vector<char> plain(plain_number_text_max);
  // Negative numbers store the ten's complement of their digits: 100000 - 12345 = 87655.
  const unsigned char wide[dbnum_bytes(18)] = {0x3D, 0x87, 0x65, 0x50};  // -123.45
  s42gochr(wide, 1, plain.data(), 1, len, res);
  // The text has no terminator, so the comparison names its length of 7.
  EXPECT_EQ(std::string(plain.data(), 7), "-123.45");
}

TEST(NumberBounds, NumberWritersFillExactlyTheirField) {
  for (std::int32_t len = 1; len <= 20; ++len) {
    // Three extra bytes stand in front of the field and none behind it, so an overrun leaves the
    // allocation.
    std::vector<unsigned char> buf(static_cast<std::size_t>(dbnum_bytes(len)) + 3, 0xEE);
    std::uint8_t res = 9;
    // The field starts at position 4 and ends with the buffer.
    s41plint(buf.data(), 4, len, -1, -2147483647 - 1, res);
    s41pluns(buf.data(), 4, len, 0, 4294967295u, res);
    s41plrel(buf.data(), 4, len, -1, -1.0 / 3, res);
    s41plrel(buf.data(), 4, len, len / 2, 98765.4321, res);
    s41psrel(buf.data(), 4, len, len / 3, -9.87654321e-3, res);
    // Nineteen digits and the sign nibble D for minus fill the ten bytes exactly.
    const unsigned char packed[] = {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78, 0x9D};
    s41pdec(buf.data(), 4, len, -1, packed, 19, 3, res);
    s43pstr(buf.data(), 4, len, -1, "-1234567890.12345678", 1, 20, res);
    EXPECT_EQ(buf[0], 0xEE);
    EXPECT_EQ(buf[2], 0xEE);
  }
}

TEST(NumberBounds, ArbitraryBytesNeverBreakTheReaders) {
  // The fixed seed repeats the same sequence in each run, so a failing input can be reproduced.
  std::mt19937_64 rng(11);
  for (int i = 0; i < 20000; ++i) {
    const std::int32_t len = 1 + static_cast<std::int32_t>(rng() % 40);
    // The buffer follows the random length from 1 to 40, so a reader that trusts the digits more
    // than len runs out of it.
    std::vector<unsigned char> num(static_cast<std::size_t>(dbnum_bytes(len)));
    for (auto& b : num) b = static_cast<unsigned char>(rng());
    std::uint8_t res = 9;
    std::int16_t i2 = 0;
    std::uint16_t u2 = 0;
    std::int32_t i4 = 0;
    std::uint32_t u4 = 0;
    float r4 = 0;
    double r8 = 0;
    s40gsint(num.data(), 1, len, i2, res);
    s40gsuns(num.data(), 1, len, u2, res);
    s40glint(num.data(), 1, len, i4, res);
    s40gluns(num.data(), 1, len, u4, res);
    s40gsrel(num.data(), 1, len, r4, res);
    s40glrel(num.data(), 1, len, r8, res);
    unsigned char packed[packed_bytes(12)];
    s40gdec(num.data(), 1, len, packed, 12, 3, res);
    char zoned[13];
    s40gzone(num.data(), 1, len, 0, zoned, 12, 2, res);
    s40glszo(num.data(), 1, len, 0, zoned, 13, 2, res);
    const std::int32_t n = 1 + static_cast<std::int32_t>(rng() % 18);
    // The remainder runs from 0 to n + 1, so f lies between -1 and n: for n = 5 from -1 to 5. That
    // covers the floating form as well as numbers with digits behind the point only.
    const std::int32_t f = static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(n + 2)) - 1;
    std::vector<char> text(static_cast<std::size_t>(number_text_width(n, f)));
    std::int32_t tl = 0;
    s42gstr(num.data(), 1, n, f, len, text.data(), 1, tl, res);
    // s42gostr takes no length, so it is called just when num has room for an 18-digit number.
    if (len >= 18) {
      char plain[plain_number_text_max];
      s42gostr(num.data(), 1, plain, 1, tl, res);
    }
    std::int32_t digits = 0, frac = 0, blen = 0;
    s43lfrac(num.data(), 1, static_cast<std::int32_t>(num.size()), digits, frac, blen);
    char dtext[14];
    // The copy serves to get a vector of the right size. Its bytes are replaced at once by random
    // ones, which need not be valid digits or signs.
    std::vector<unsigned char> p12(std::begin(packed), std::end(packed));
    for (auto& b : p12) b = static_cast<unsigned char>(rng());
    // The fraction runs from -5 to 14, so it also falls below zero and beyond the 12 digits.
    s46dctos(p12.data(), 12, static_cast<std::int32_t>(rng() % 20) - 5, dtext, 1, 14, tl, res);
    s41pdec(num.data(), 1, len, -1, p12.data(), 12, 2, res);
    // This looks at the code of the last call, s41pdec, and ends the test at the first failure.
    ASSERT_LE(res, num_invalid);
  }
}

}  // namespace
