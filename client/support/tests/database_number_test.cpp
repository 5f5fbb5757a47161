// Database numbers: the format's worked values written and read back byte
// for byte, and the readers' and writers' results at their edges.
#include "client/support/database_number.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "client/support/number_text.h"
#include "client/support/tests/number_test_util.h"

using number_test::bytes;
using number_test::hex;

namespace {

// One value with the exact bytes of its image. The two worked-value tests walk the same rows in
// opposite directions, so an image is checked both as writer output and as reader input.
struct Worked {
  double value;
  // True where the value is whole and fits 32 bits, so that the row also goes through the integer
  // writer and reader.
  bool integer;
  // Digits of the number, not bytes. Five digits take four bytes, one for the characteristic and
  // three for the digits with an unused last nibble.
  std::int32_t len;
  const char* image;
};

// A positive image is 0xC0 plus the exponent, then the digits of a fraction below 1: 123.45 is
// 0.12345 times 10 to the 3, so C3 12 34 50. A negative one takes 0x100 minus that first byte and
// the ten's complement of the digits: 0x100 - 0xC3 = 0x3D and 100000 - 12345 = 87655, so 3D 87 65
// 50. Zero is 80 followed by zero digits.
const Worked worked[] = {
    {0, true, 5, "80 00 00 00"},
    {1, true, 5, "C1 10 00 00"},
    {-1, true, 5, "3F 90 00 00"},
    {0.5, false, 3, "C0 50 00"},
    {-0.05, false, 3, "41 50 00"},
    {100, true, 3, "C3 10 00"},
    {-100, true, 3, "3D 90 00"},
    {123.45, false, 5, "C3 12 34 50"},
    {-123.45, false, 5, "3D 87 65 50"},
    {32767, true, 5, "C5 32 76 70"},
    {-32768, true, 5, "3B 67 23 20"},
    {2147483647, true, 10, "CA 21 47 48 36 47"},
    {-2147483648.0, true, 10, "36 78 52 51 63 52"},
};

// The integer and the real writer must agree on one image for the same value, down to the padding
// nibbles.
TEST(DatabaseNumber, WorkedValuesAreWrittenByteForByte) {
  for (const Worked& w : worked) {
    // The 0xEE filler makes a byte that the writer leaves out visible in the hexadecimal
    // comparison.
    std::vector<unsigned char> field(static_cast<std::size_t>(dbnum_bytes(w.len)), 0xEE);
    std::uint8_t res = 9;
    if (w.integer) {
      s41plint(field.data(), 1, w.len, -1, static_cast<std::int32_t>(w.value), res);
      EXPECT_EQ(res, num_ok) << w.value;
      EXPECT_EQ(hex(field), w.image) << "integer " << w.value;
    }
    // The filler is restored so that the real writer cannot pass on bytes left by the integer
    // writer.
    std::fill(field.begin(), field.end(), 0xEE);
    s41plrel(field.data(), 1, w.len, -1, w.value, res);
    EXPECT_EQ(res, num_ok) << w.value;
    EXPECT_EQ(hex(field), w.image) << "real " << w.value;
  }
}

// The doubles are compared exactly: reading C3 12 34 50 has to give the same double as the literal
// 123.45, not merely one close to it.
TEST(DatabaseNumber, WorkedValuesAreReadBack) {
  for (const Worked& w : worked) {
    const std::vector<unsigned char> num = bytes(w.image);
    std::uint8_t res = 9;
    // The start value 7 is in no row of the table, so a reader that sets nothing fails the
    // comparison.
    double d = 7;
    s40glrel(num.data(), 1, w.len, d, res);
    EXPECT_EQ(res, num_ok);
    EXPECT_EQ(d, w.value) << w.image;
    if (w.integer) {
      std::int32_t i = 7;
      s40glint(num.data(), 1, w.len, i, res);
      EXPECT_EQ(res, num_ok);
      EXPECT_EQ(i, static_cast<std::int32_t>(w.value)) << w.image;
    }
  }
}

// Positions count from 1, so position 3 is the byte C3. Five digits end at the byte 50, and
// reading 123.45 as an integer cuts it to 123.
TEST(DatabaseNumber, ReadersTakeTheNumberAtItsPosition) {
  // The number at position 3 of a larger buffer; its neighbours are not part of it.
  const std::vector<unsigned char> buf = bytes("FF FF C3 12 34 50 99");
  std::int32_t i = 0;
  std::uint8_t res = 9;
  s40glint(buf.data(), 3, 5, i, res);
  EXPECT_EQ(i, 123);
  EXPECT_EQ(res, num_trunc);
}

// A number image of `len` digits from a real value (floating field).
std::vector<unsigned char> number(double value, std::int32_t len) {
  // The field must have the size that belongs to `len`, and the readers must be given the same
  // `len` again, since the image does not hold its own length.
  std::vector<unsigned char> field(static_cast<std::size_t>(dbnum_bytes(len)));
  std::uint8_t res = 9;
  s41plrel(field.data(), 1, len, -1, value, res);
  // A cut is accepted because a caller may choose a length that shortens the value; a higher
  // result means that there is no usable image.
  EXPECT_LE(res, num_trunc) << value;
  return field;
}

// Fractions are cut toward zero, so -12.5 gives -12. The range is checked on the value before the
// cut: 2147483647.5 overflows although its whole part would fit. A length of 2 limits the digits
// and not the size, so 1200000 is stored as 12 with exponent 7 and read back whole.
TEST(DatabaseNumberRead, SignedIntegers) {
  struct Case {
    double value;
    std::int32_t len;
    // On overflow this reader stores -1, which the result alone tells apart from a real -1.
    std::int32_t expect;
    std::uint8_t res;
  } cases[] = {
      {12.5, 5, 12, num_trunc},
      {-12.5, 5, -12, num_trunc},
      {0.5, 5, 0, num_trunc},
      {-0.5, 5, 0, num_trunc},
      {2147483647.5, 12, -1, num_overflow},
      {-2147483648.0, 10, -2147483648, num_ok},
      {-2147483648.5, 12, -1, num_overflow},
      {-2147483649.0, 10, -1, num_overflow},
      {2147483648.0, 10, -1, num_overflow},
      {1e30, 5, -1, num_overflow},
      {1200000, 2, 1200000, num_ok},
  };
  for (const Case& c : cases) {
    const auto num = number(c.value, c.len);
    // Starting from 42 proves that the -1 of an overflow is written by the reader and is not left
    // over.
    std::int32_t v = 42;
    std::uint8_t res = 9;
    s40glint(num.data(), 1, c.len, v, res);
    EXPECT_EQ(v, c.expect) << c.value;
    EXPECT_EQ(res, c.res) << c.value;
    std::int32_t v8 = 42;
    // This reader also fills a 32-bit variable and has to give the same values, including -1 on
    // overflow.
    s40g8int(num.data(), 1, c.len, v8, res);
    EXPECT_EQ(v8, c.expect) << c.value;
  }
  // A first byte of 00 is no number, not even zero, whose first byte is 80. The integer reader
  // treats it like an overflow.
  const auto undefined = bytes("00 00 00 00");
  std::int32_t v = 42;
  std::uint8_t res = 9;
  s40glint(undefined.data(), 1, 5, v, res);
  EXPECT_EQ(res, num_overflow);
  EXPECT_EQ(v, -1);
}

// Unlike the 32-bit reader, which stores -1, this one leaves the variable alone on overflow, so a
// caller has to look at the result before using the value.
TEST(DatabaseNumberRead, ShortIntegersKeepTheVariableOnOverflow) {
  const auto max = bytes("C5 32 76 70");
  std::int16_t s = 5;
  std::uint8_t res = 9;
  s40gsint(max.data(), 1, 5, s, res);
  EXPECT_EQ(s, 32767);
  EXPECT_EQ(res, num_ok);
  for (double v : {32768.0, -32769.0, 1e20}) {
    const auto num = number(v, 5);
    // The variable is set again before each call, since the check is that this very value
    // survives.
    s = 5;
    s40gsint(num.data(), 1, 5, s, res);
    EXPECT_EQ(res, num_overflow) << v;
    EXPECT_EQ(s, 5) << v;
  }
  const auto min = number(-32768, 5);
  s40gsint(min.data(), 1, 5, s, res);
  EXPECT_EQ(s, -32768);
}

// The same image goes to the 16-bit and the 32-bit reader, and both keep the variable on overflow.
// A negative value overflows even where the cut would give zero, as with -0.5. For 65535.5 the
// 16-bit reader reports overflow, because the fraction lies above its maximum, while the 32-bit
// reader reports a cut.
TEST(DatabaseNumberRead, UnsignedIntegers) {
  struct Case {
    double value;
    std::uint16_t expect16;
    std::uint8_t res16;
    std::uint32_t expect32;
    std::uint8_t res32;
  } cases[] = {
      {40000, 40000, num_ok, 40000, num_ok},
      {70000, 7, num_overflow, 70000, num_ok},
      {-1, 7, num_overflow, 7, num_overflow},
      {-0.5, 7, num_overflow, 7, num_overflow},
      {65535, 65535, num_ok, 65535, num_ok},
      {65535.5, 7, num_overflow, 65535, num_trunc},
      {32768.25, 32768, num_trunc, 32768, num_trunc},
      {4294967295.0, 7, num_overflow, 4294967295u, num_ok},
      {4294967296.0, 7, num_overflow, 7, num_overflow},
      {3000000000.5, 7, num_overflow, 3000000000u, num_trunc},
  };
  for (const Case& c : cases) {
    // Twelve digits hold each value of the table exactly, the longest being 3000000000.5 with
    // eleven, so a reported cut comes from the reader.
    const auto num = number(c.value, 12);
    std::uint16_t u16 = 7;
    std::uint32_t u32 = 7;
    std::uint8_t res = 9;
    s40gsuns(num.data(), 1, 12, u16, res);
    EXPECT_EQ(u16, c.expect16) << c.value;
    EXPECT_EQ(res, c.res16) << c.value;
    s40gluns(num.data(), 1, 12, u32, res);
    EXPECT_EQ(u32, c.expect32) << c.value;
    EXPECT_EQ(res, c.res32) << c.value;
  }
}

// The accepted magnitudes reach from 3.4E-38 to 3.4E38, and a value too small is an overflow too,
// not zero. The cut is judged on the decimal digits: a nonzero digit at place 16 is still num_ok
// although a float cannot hold it, while one at place 17 or 18 gives num_trunc.
TEST(DatabaseNumberRead, FourByteRealRange) {
  struct Case {
    const char* image;
    std::int32_t len;
    std::uint8_t res;
  } cases[] = {
      {"E7 34 00", 3, num_ok},          // 3.4E38
      {"E7 35 00", 3, num_overflow},    // 3.5E38
      {"9B 34 00", 3, num_ok},          // 3.4E-38
      {"9B 33 00", 3, num_overflow},    // 3.3E-38
      {"9B 10 00", 3, num_overflow},    // 1E-38
      {"99 99 00", 3, num_overflow},    // 9.9E-40
      {"E8 10 00", 3, num_overflow},    // 1E39
      {"C1 10 00 00 00 00 00 00 01 00", 18, num_ok},      // 16th digit
      {"C1 10 00 00 00 00 00 00 00 01", 18, num_trunc},   // 18th digit
      {"C1 10 00 00 00 00 00 00 00 10", 18, num_trunc},   // 17th digit
      {"00 00 00", 3, num_overflow},
  };
  for (const Case& c : cases) {
    const auto num = bytes(c.image);
    float f = 7;
    std::uint8_t res = 9;
    s40gsrel(num.data(), 1, c.len, f, res);
    EXPECT_EQ(res, c.res) << c.image;
  }
  const auto big = bytes("E7 34 00");
  float f = 0;
  std::uint8_t res = 9;
  s40gsrel(big.data(), 1, 3, f, res);
  EXPECT_EQ(f, 3.4e38f);
  const auto neg = bytes("3F 87 50");  // -1.25
  s40gsrel(neg.data(), 1, 3, f, res);
  EXPECT_EQ(f, -1.25f);
}

TEST(DatabaseNumberRead, EightByteRealSixteenDigits) {
  // 1.0000000000000001 has a nonzero 17th digit: cut, result 1.
  const auto num = bytes("C1 10 00 00 00 00 00 00 00 10");
  double d = 0;
  std::uint8_t res = 9;
  s40glrel(num.data(), 1, 18, d, res);
  EXPECT_EQ(res, num_trunc);
  EXPECT_EQ(d, 1.0);
  // Exponent extremes of the format fit a double.
  for (const char* image : {"FF 99 99", "01 00 01", "81 10 00", "7F 90 00"}) {
    const auto n = bytes(image);
    s40glrel(n.data(), 1, 4, d, res);
    EXPECT_EQ(res, num_ok) << image;
  }
  // The variable still holds the last image of the loop, 7F 90 00: exponent -63 and digits 1, so
  // -0.1 times 10 to the -63.
  EXPECT_EQ(d, -1e-64);
}

// The characteristic at both ends of its range and on either side of
// exponent 0, for both signs: the value the readers take from it, the text
// it shows, and the image that the text reader and the real writer make of
// the value again. The real writer refuses exponent -63 (magnitudes below
// 1E-63), which the format and the text reader hold.
TEST(DatabaseNumber, CharacteristicAtItsExtremes) {
  struct Case {
    const char* image;  // a number of 4 digits
    double value;
    const char* text;  // the floating layout of 4 digits
    // Large magnitudes give -1 with overflow, while tiny ones are merely cut to 0, so the two ends
    // of the exponent range differ for an integer reader.
    std::int32_t int_value;
    std::uint8_t int_res;
    std::uint8_t write_res;
  } cases[] = {
      {"FF 99 99", 9.999e62, " 9.999E+62", -1, num_overflow, num_ok},
      {"01 00 01", -9.999e62, "-9.999E+62", -1, num_overflow, num_ok},
      {"81 10 00", 1e-64, " 1.000E-64", 0, num_trunc, num_overflow},
      {"7F 90 00", -1e-64, "-1.000E-64", 0, num_trunc, num_overflow},
      {"C1 10 00", 1, " 1.000E+00", 1, num_ok, num_ok},
      {"3F 90 00", -1, "-1.000E+00", -1, num_ok, num_ok},
      {"C0 10 00", 0.1, " 1.000E-01", 0, num_trunc, num_ok},
      {"40 90 00", -0.1, "-1.000E-01", 0, num_trunc, num_ok},
  };
  for (const Case& c : cases) {
    const auto num = bytes(c.image);
    std::uint8_t res = 9;
    double d = 7;
    s40glrel(num.data(), 1, 4, d, res);
    EXPECT_EQ(res, num_ok) << c.image;
    EXPECT_EQ(d, c.value) << c.image;
    std::int32_t i = 7;
    s40glint(num.data(), 1, 4, i, res);
    EXPECT_EQ(res, c.int_res) << c.image;
    EXPECT_EQ(i, c.int_value) << c.image;
    // Ten characters fit the layout exactly: sign, digit, point, three digits, E, exponent sign
    // and two exponent digits. There is no terminator, so the string below is built with an
    // explicit size.
    char text[10];
    std::int32_t len = 0;
    s42gstr(num.data(), 1, 4, -1, 4, text, 1, len, res);
    EXPECT_EQ(res, num_ok) << c.image;
    EXPECT_EQ(std::string(text, sizeof text), c.text) << c.image;
    std::vector<unsigned char> again(num.size(), 0xEE);
    // The text reader gets the length that the text writer reported, which ties the two together:
    // a wrong length would spoil the image here.
    s43pstr(again.data(), 1, 4, -1, text, 1, len, res);
    EXPECT_EQ(res, num_ok) << c.text;
    EXPECT_EQ(hex(again), c.image) << c.text;
    std::fill(again.begin(), again.end(), 0xEE);
    s41plrel(again.data(), 1, 4, -1, c.value, res);
    EXPECT_EQ(res, c.write_res) << c.value;
    // A refused write must leave the field as it was, so the filler is expected in place of the
    // image.
    EXPECT_EQ(hex(again), c.write_res == num_ok ? c.image : "EE EE EE") << c.value;
  }
}

// Digits beyond `frac` are cut, not rounded: 123.45 with one fraction digit is 123.4. The whole
// part must fit in digits minus frac places, so 3 digits with 1 fraction digit refuse 123 and
// leave the field untouched. An even digit count leaves the first nibble zero, as in 01 23 4C.
TEST(DatabaseNumberRead, PackedDecimals) {
  const auto num = bytes("C3 12 34 50");  // 123.45
  struct Case {
    std::int32_t digits, frac;
    const char* image;
    std::uint8_t res;
  } cases[] = {
      {5, 2, "12 34 5C", num_ok},
      {4, 1, "01 23 4C", num_trunc},
      {3, 1, "EE EE", num_overflow},
      {7, 3, "01 23 45 0C", num_ok},
      {3, 0, "12 3C", num_trunc},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> field(static_cast<std::size_t>(packed_bytes(c.digits)), 0xEE);
    std::uint8_t res = 9;
    s40gdec(num.data(), 1, 5, field.data(), c.digits, c.frac, res);
    EXPECT_EQ(res, c.res) << c.digits << "," << c.frac;
    EXPECT_EQ(hex(field), c.image) << c.digits << "," << c.frac;
  }
  const auto negative = bytes("3D 87 65 50");
  std::vector<unsigned char> field(3);
  std::uint8_t res = 9;
  s40gdec(negative.data(), 1, 5, field.data(), 5, 2, res);
  EXPECT_EQ(hex(field), "12 34 5D");
  const auto zero = bytes("80 00 00 00");
  s40gdec(zero.data(), 1, 5, field.data(), 5, 2, res);
  EXPECT_EQ(hex(field), "00 00 0C");
  // A negative value whose kept digits are all zero is plain zero.
  std::vector<unsigned char> small(static_cast<std::size_t>(dbnum_bytes(3)));
  // Cutting -0.001 to one fraction digit leaves no digit, and the sign nibble must then be C; a D
  // would make a negative zero.
  s41plrel(small.data(), 1, 3, -1, -0.001, res);
  s40gdec(small.data(), 1, 3, field.data(), 4, 1, res);
  EXPECT_EQ(res, num_trunc);
  EXPECT_EQ(hex(field), "00 00 0C");
}

// The four writers differ in where the sign goes: a character of its own at the end, laid over the
// last digit, laid over the first digit, or a character of its own in front. An overlaid minus
// adds 0x70 to the digit, so 5 becomes 0x75. The field length includes a separate sign, and spare
// places are filled with leading zeros.
TEST(DatabaseNumberRead, ZonedDecimals) {
  const auto num = bytes("3D 87 65 50");  // -123.45
  char z[8];
  std::uint8_t res = 9;
  // The marks show where a writer stops: the comparisons take one character beyond the field,
  // which has to remain a mark.
  std::memset(z, '#', sizeof z);
  s40gtszo(num.data(), 1, 5, 2, z, 6, 2, res);
  EXPECT_EQ(res, num_ok);
  EXPECT_EQ(std::string(z, 7), "12345-#");
  std::memset(z, '#', sizeof z);
  s40gzone(num.data(), 1, 5, 2, z, 5, 2, res);
  EXPECT_EQ(std::string(z, 6), std::string("1234\x75#"));
  std::memset(z, '#', sizeof z);
  s40glzon(num.data(), 1, 5, 2, z, 5, 2, res);
  // The literal is split after the escape because a hexadecimal escape takes in the digits that
  // follow it.
  EXPECT_EQ(std::string(z, 6), std::string("\x71" "2345#"));
  std::memset(z, '#', sizeof z);
  s40glszo(num.data(), 1, 5, 2, z, 6, 2, res);
  EXPECT_EQ(std::string(z, 7), "-12345#");
  const auto pos = bytes("C3 12 34 50");
  std::memset(z, '#', sizeof z);
  s40glszo(pos.data(), 1, 5, 2, z, 7, 2, res);
  EXPECT_EQ(std::string(z, 8), "+012345#");
  // A negative number longer than 18 digits keeps its first 18 digits exactly.
  // -0.12345678901234567891: exponent 0, the ten's complement of the digits.
  const auto long_num = bytes("40 87 65 43 21 09 87 65 43 21 09");
  std::vector<char> z18(18);
  // The complement has to be undone over all 20 digits before the cut. Complementing just the
  // first 18 stored digits, 876543210987654321, would give 123456789012345679, with a last digit
  // of 9 in place of 8. That 8 carries the minus as 0x78.
  s40gzone(long_num.data(), 1, 20, -1, z18.data(), 18, 18, res);
  EXPECT_EQ(res, num_trunc);
  EXPECT_EQ(std::string(z18.data(), 18), std::string("12345678901234567") + "\x78");
  // Overflow leaves the digit positions blank, the sign position untouched.
  std::memset(z, '#', sizeof z);
  // Four characters leave three digit places beside the sign, too few for the five digits of
  // 123.45.
  s40gtszo(num.data(), 1, 5, 2, z, 4, 2, res);
  EXPECT_EQ(res, num_overflow);
  EXPECT_EQ(std::string(z, 5), "   ##");
}

// Just whole bytes are converted, and the rest of the text is filled with the character 0. Three
// characters therefore hold 1F and a filler, not the first half of A0, and the result reports the
// cut.
TEST(DatabaseNumberRead, BytesAsHexadecimalText) {
  const unsigned char src[] = {0x1F, 0xA0};
  std::vector<char> six(6), three(3), eight(8);
  std::uint8_t res = 9;
  s40gbyte(src, 1, 2, six.data(), 1, 6, res);
  EXPECT_EQ(std::string(six.data(), 6), "1FA000");
  EXPECT_EQ(res, num_ok);
  s40gbyte(src, 1, 2, three.data(), 1, 3, res);
  EXPECT_EQ(std::string(three.data(), 3), "1F0");
  EXPECT_EQ(res, num_trunc);
  s40gbyte(src, 2, 1, eight.data(), 3, 6, res);
  EXPECT_EQ(std::string(eight.data() + 2, 6), "A00000");
}

// A nibble above 9 in the digits makes the number invalid for both readers.
TEST(DatabaseNumberRead, MalformedNumbersAreInvalidNotCrashes) {
  const auto bad = bytes("C3 1A 34 50");
  std::int32_t i = 0;
  double d = 0;
  std::uint8_t res = 9;
  s40glint(bad.data(), 1, 5, i, res);
  EXPECT_EQ(res, num_invalid);
  s40glrel(bad.data(), 1, 5, d, res);
  EXPECT_EQ(res, num_invalid);
  // A digit count of 0 is refused as well, whatever the bytes are.
  s40glint(bad.data(), 1, 0, i, res);
  EXPECT_EQ(res, num_invalid);
}

// ---------------------------------------------------------------------
// Writers.

std::string write_int(std::int32_t v, std::int32_t len, std::int32_t frac, std::uint8_t& res) {
  std::vector<unsigned char> f(static_cast<std::size_t>(dbnum_bytes(len)), 0xEE);
  s41plint(f.data(), 1, len, frac, v, res);
  return hex(f);
}

std::string write_real(double v, std::int32_t len, std::int32_t frac, std::uint8_t& res) {
  std::vector<unsigned char> f(static_cast<std::size_t>(dbnum_bytes(len)), 0xEE);
  s41plrel(f.data(), 1, len, frac, v, res);
  return hex(f);
}

std::string write_float(double v, std::int32_t len, std::int32_t frac, std::uint8_t& res) {
  std::vector<unsigned char> f(static_cast<std::size_t>(dbnum_bytes(len)), 0xEE);
  s41psrel(f.data(), 1, len, frac, v, res);
  return hex(f);
}

// A `frac` of -1 lets the exponent float, so 123456 in 4 digits is cut to 1234 with exponent 6. A
// fixed `frac` reserves its places: 4 digits with 2 of them fraction hold 99 but refuse 100.
// Negative values are cut before the complement: 1234 gives 8766.
TEST(DatabaseNumberWrite, Integers) {
  struct Case {
    std::int32_t value, len, frac;
    const char* image;
    std::uint8_t res;
  } cases[] = {
      {32767, 5, -1, "C5 32 76 70", num_ok},
      {-1, 5, -1, "3F 90 00 00", num_ok},
      {0, 5, 2, "80 00 00 00", num_ok},
      {123456, 5, 0, "EE EE EE EE", num_overflow},
      {123456, 4, -1, "C6 12 34", num_trunc},
      {-2147483647 - 1, 10, -1, "36 78 52 51 63 52", num_ok},
      {-2147483647 - 1, 9, 0, "EE EE EE EE EE EE", num_overflow},
      {-123456, 4, -1, "3A 87 66", num_trunc},
      {99, 4, 2, "C2 99 00", num_ok},
      {100, 4, 2, "EE EE EE", num_overflow},
  };
  // The smallest 32-bit integer stands in the table as -2147483647 - 1, because the literal
  // 2147483648 alone does not fit an int.
  for (const Case& c : cases) {
    std::uint8_t res = 9;
    EXPECT_EQ(write_int(c.value, c.len, c.frac, res), c.image) << c.value;
    EXPECT_EQ(res, c.res) << c.value;
  }
  std::vector<unsigned char> f(6, 0xEE);
  std::uint8_t res = 9;
  s41pluns(f.data(), 1, 10, -1, 4294967295u, res);
  EXPECT_EQ(hex(f), "CA 42 94 96 72 95");
  EXPECT_EQ(res, num_ok);
  std::fill(f.begin(), f.end(), 0xEE);
  s41pluns(f.data(), 1, 9, 0, 4294967295u, res);
  EXPECT_EQ(res, num_overflow);
  EXPECT_EQ(hex(f), "EE EE EE EE EE EE");
  // The next three writers share this field without a refill, so each must overwrite all four
  // bytes, down to the trailing zeros.
  std::vector<unsigned char> g(4, 0xEE);
  s41psuns(g.data(), 1, 5, -1, 65535, res);
  EXPECT_EQ(hex(g), "C5 65 53 50");
  s41psint(g.data(), 1, 5, -1, -32768, res);
  EXPECT_EQ(hex(g), "3B 67 23 20");
  s41p8int(g.data(), 1, 5, -1, 1, res);
  EXPECT_EQ(hex(g), "C1 10 00 00");
}

// The real writer rounds halves away from zero where the integer writer cuts: 2.5 gives 3 and
// -1.25 gives -1.3. Range is checked after rounding, so 99999.5 becomes 100000 and no longer fits
// 5 digits, while 9.96 becomes 10.0 and moves to exponent 2. With no fraction digits 0.4 is
// reported as cut, but 0.05 becomes zero with num_ok.
TEST(DatabaseNumberWrite, EightByteReals) {
  struct Case {
    double value;
    std::int32_t len, frac;
    const char* image;
    std::uint8_t res;
  } cases[] = {
      {0.1, 5, -1, "C0 10 00 00", num_ok},
      {1.0 / 3, 5, -1, "C0 33 33 30", num_trunc},
      {2.5, 2, 0, "C1 30", num_trunc},
      {1234.5, 4, 0, "C4 12 35", num_trunc},
      {0.4, 4, 0, "80 00 00", num_trunc},
      {0.05, 4, 0, "80 00 00", num_ok},
      {0.6, 4, 0, "C1 10 00", num_trunc},
      {1e64, 5, -1, "EE EE EE EE", num_overflow},
      {5e-65, 5, -1, "80 00 00 00", num_ok},
      {5e-64, 5, -1, "EE EE EE EE", num_overflow},
      {99999.5, 5, 0, "EE EE EE EE", num_overflow},
      {-99999.4, 5, 0, "3B 00 00 10", num_trunc},
      {9.96, 3, 1, "C2 10 00", num_trunc},
      {-1.25, 3, 1, "3F 87 00", num_trunc},
      {0.999999999999999, 18, -1, "C0 99 99 99 99 99 99 99 90 00", num_ok},
      {9e62, 3, -1, "FF 90 00", num_ok},
      {-9e62, 3, -1, "01 10 00", num_ok},
      {1e63, 3, -1, "EE EE EE", num_overflow},
      {-1e63, 3, -1, "EE EE EE", num_overflow},
      {1.5e-63, 3, -1, "82 15 00", num_ok},
      {1234.56789, 10, 2, "C4 12 34 57 00 00", num_trunc},
      // At most 16 significant digits, rounded; from 16 digits on a cut of
      // the double's further digits is not reported.
      {1.0 / 3, 20, -1, "C0 33 33 33 33 33 33 33 33 00 00", num_ok},
      {0.1, 20, -1, "C0 10 00 00 00 00 00 00 00 00 00", num_ok},
      {0.12345678901234567, 20, -1, "C0 12 34 56 78 90 12 34 57 00 00", num_ok},
      {2.0 / 3, 16, -1, "C0 66 66 66 66 66 66 66 66", num_ok},
      {2.0 / 3, 15, -1, "C0 66 66 66 66 66 66 66 70", num_trunc},
      // Decimal halves that the double holds a trace below them round away
      // from zero as the decimal would; a trace above or below any other
      // digit changes nothing.
      {2.675, 3, -1, "C1 26 80", num_trunc},
      {-2.675, 5, 2, "3F 73 20 00", num_trunc},
      {1.005, 3, -1, "C1 10 10", num_trunc},
      {0.285, 2, -1, "C0 29", num_trunc},
      {2.674, 3, -1, "C1 26 70", num_trunc},
      {0.3, 1, -1, "C0 30", num_ok},
  };
  for (const Case& c : cases) {
    std::uint8_t res = 9;
    EXPECT_EQ(write_real(c.value, c.len, c.frac, res), c.image) << c.value;
    EXPECT_EQ(res, c.res) << c.value;
  }
  std::uint8_t res = 9;
  // NaN has no decimal form and is invalid; infinity counts as a value too large. Just the result
  // matters here, so the returned image is dropped.
  write_real(std::numeric_limits<double>::quiet_NaN(), 5, -1, res);
  EXPECT_EQ(res, num_invalid);
  write_real(std::numeric_limits<double>::infinity(), 5, -1, res);
  EXPECT_EQ(res, num_overflow);
}

// Rounding goes away from zero here too: -9.5 in 2 digits becomes -10, image 3E 90. One result
// differs from the eight-byte writer: 0.05 without fraction digits is reported as cut.
TEST(DatabaseNumberWrite, FourByteReals) {
  struct Case {
    double value;
    std::int32_t len, frac;
    const char* image;
    std::uint8_t res;
  } cases[] = {
      {0.0123456, 5, 3, "BF 12 00 00", num_trunc},
      {0.05, 5, 0, "80 00 00 00", num_trunc},
      {-1.25, 5, 1, "3F 87 00 00", num_trunc},
      {0.1, 10, -1, "C0 10 00 00 00 00", num_ok},
      {-9.5, 2, 0, "3E 90", num_trunc},
      {1.5, 5, 2, "C1 15 00 00", num_ok},
  };
  for (const Case& c : cases) {
    std::uint8_t res = 9;
    EXPECT_EQ(write_float(c.value, c.len, c.frac, res), c.image) << c.value;
    EXPECT_EQ(res, c.res) << c.value;
  }
  std::uint8_t res = 9;
  // Five digits with three of them fraction leave two whole places, and 123 needs three.
  write_float(123.0, 5, 3, res);
  EXPECT_EQ(res, num_overflow);
  write_float(1e39, 5, -1, res);
  EXPECT_EQ(res, num_overflow);
}

// Packed input is cut, not rounded, so 123.45 with one fraction digit gives 123.4. Dropping a
// fraction place counts as a cut even when its digit is zero, as for 123.00. The sign nibbles B
// and D read as negative and F as positive; a negative zero becomes plain zero, and a digit nibble
// A makes the field invalid.
TEST(DatabaseNumberWrite, PackedDecimals) {
  struct Case {
    const char* packed;
    std::int32_t digits, scale, len, frac;
    const char* image;
    std::uint8_t res;
  } cases[] = {
      {"00 01 2C", 5, 5, 5, -1, "BD 12 00 00", num_ok},
      {"12 34 5D", 5, 2, 5, 2, "3D 87 65 50", num_ok},
      {"12 34 5C", 5, 2, 5, 1, "C3 12 34 00", num_trunc},
      {"12 34 5D", 5, 2, 5, 1, "3D 87 66 00", num_trunc},
      {"00 00 5C", 5, 3, 5, 1, "80 00 00 00", num_trunc},
      {"12 30 0C", 5, 2, 5, 1, "C3 12 30 00", num_trunc},
      {"12 34 5C", 5, 2, 4, 2, "EE EE EE", num_overflow},
      {"00 00 0D", 5, 2, 5, 2, "80 00 00 00", num_ok},
      {"12 3A 5C", 5, 2, 5, 2, "EE EE EE EE", num_invalid},
      {"12 34 5B", 5, 0, 5, -1, "3B 87 65 50", num_ok},
      {"12 34 5F", 5, -1, 5, -1, "C5 12 34 50", num_ok},
      {"12 34 5C", 5, 2, 3, -1, "C3 12 30", num_trunc},
  };
  for (const Case& c : cases) {
    const auto packed = bytes(c.packed);
    std::vector<unsigned char> f(static_cast<std::size_t>(dbnum_bytes(c.len)), 0xEE);
    std::uint8_t res = 9;
    s41pdec(f.data(), 1, c.len, c.frac, packed.data(), c.digits, c.scale, res);
    EXPECT_EQ(hex(f), c.image) << c.packed;
    EXPECT_EQ(res, c.res) << c.packed;
  }
}

// One reader takes all sign forms, separate or overlaid, in front or at the end. The limit is 18
// digits, not 18 characters: with 18 digits and a minus the number is complete, and the character
// after the sign does not disturb it, while a 19th digit is invalid. A sign without digits is
// invalid too.
TEST(DatabaseNumberWrite, ZonedDecimals) {
  struct Case {
    std::string zoned;
    std::int32_t zfrac, len, frac;
    const char* image;
    std::uint8_t res;
  } cases[] = {
      {"12345-", 2, 5, 2, "3D 87 65 50", num_ok},
      {"1234\x75", 0, 5, -1, "3B 87 65 50", num_ok},
      {"12A45", 0, 5, -1, "EE EE EE EE", num_invalid},
      {"+12345", 2, 5, 2, "C3 12 34 50", num_ok},
      {"`12345", 0, 5, -1, "3B 87 65 50", num_ok},
      {"\x71" "2345", 0, 5, -1, "3B 87 65 50", num_ok},
      {"12345N", 0, 5, -1, "C5 12 34 50", num_ok},
      {"-", 0, 5, -1, "EE EE EE EE", num_invalid},
      {"1234567890123456789", 0, 18, -1, "EE EE EE EE EE EE EE EE EE EE", num_invalid},
      {"123456789012345678-@", 0, 18, -1, "2E 87 65 43 21 09 87 65 43 22", num_ok},
      {"12345678901234567890", 0, 18, -1, "EE EE EE EE EE EE EE EE EE EE", num_invalid},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> f(static_cast<std::size_t>(dbnum_bytes(c.len)), 0xEE);
    std::uint8_t res = 9;
    s41pzone(f.data(), 1, c.len, c.frac, c.zoned.data(), static_cast<std::int32_t>(c.zoned.size()),
             c.zfrac, res);
    EXPECT_EQ(hex(f), c.image) << c.zoned;
    EXPECT_EQ(res, c.res) << c.zoned;
  }
}

// Both letter cases are accepted. A byte needs two characters, so the third character of 1F0 is
// dropped, the count is 1 and the result reports the cut.
TEST(DatabaseNumberWrite, HexadecimalTextIntoBytes) {
  unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  std::int32_t count = -1;
  std::uint8_t res = 9;
  s41pbyte(out, 1, count, "1fA0", 1, 4, res);
  EXPECT_EQ(res, num_ok);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(hex(out, 4), "1F A0 EE EE");
  s41pbyte(out, 1, count, "1F0", 1, 3, res);
  EXPECT_EQ(res, num_trunc);
  EXPECT_EQ(count, 1);
  // Reading starts at the third character, past the xx, and ends at the pair with the G, so just
  // 0A is stored. Position 2 of the target is out[1].
  s41p1byte(out, 2, count, "xx0AG1", 3, 4, res);
  EXPECT_EQ(res, num_trunc);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(out[1], 0x0A);
}

}  // namespace
