// Packed decimals as text and back, with rounding half to even.
#include "client/support/packed_decimal.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "client/support/tests/number_test_util.h"
#include "testing/test_support.h"

using number_test::bytes;
using number_test::hex;
using number_test::shown;

namespace {

// Checks the packed decimal routines against tables of exact results: digits to text, text to
// digits, and access to single digits. In both directions the scale says how many digits stand
// behind the point, and a negative one stands for zeros at the end that are not stored. Digits
// that do not fit behind the point are rounded half to even, while a lost integer digit is an
// error. Output buffers are filled with a marker first, so the tables also show what a refused
// call leaves behind.
struct ToText {
  const char* packed;
  std::int32_t d, s, flen;
  const char* field;  // the whole field, blanks shown as _
  std::uint8_t res;
};

TEST(PackedDecimal, ToText) {
  // The last half byte is the sign: C and F count as plus, B and D as minus. An A in a digit's
  // place makes the field invalid.
  const ToText cases[] = {
      {"12 34 5D", 5, 2, 8, "-123.45_", num_ok},
      {"12 34 5D", 5, 2, 6, "-123.4", num_trunc},
      {"12 35 5D", 5, 2, 6, "-123.6", num_trunc},
      {"12 34 5D", 5, 2, 4, "####", num_overflow},
      {"12 34 5D", 5, 2, 5, "-123.", num_trunc},
      {"99 9C", 3, 2, 3, "###", num_overflow},
      {"99 9C", 3, 2, 4, "9.99", num_ok},
      {"00 01 2C", 5, 5, 7, "0.00012", num_ok},
      {"00 01 2C", 5, 5, 5, "0.000", num_trunc},
      {"00 01 2C", 5, 5, 4, "####", num_overflow},
      {"00 01 2C", 5, -2, 6, "1200__", num_ok},
      {"00 00 0C", 5, 2, 4, "0.00", num_ok},
      {"00 00 0C", 5, 0, 3, "0__", num_ok},
      {"12 34 5F", 5, 0, 6, "12345_", num_ok},
      {"12 34 5B", 5, 0, 6, "-12345", num_ok},
      {"12 3A 5C", 5, 0, 6, "######", num_invalid},
      {"00 99 5C", 5, 4, 5, "0.100", num_trunc},
      {"09 99 5C", 5, 4, 5, "1.000", num_trunc},
      {"01 25 0C", 5, 3, 4, "1.25", num_ok},
      {"01 25 0C", 5, 3, 3, "1.2", num_trunc},
      {"01 35 0C", 5, 3, 3, "1.4", num_trunc},
      {"01 25 1C", 5, 3, 4, "1.25", num_trunc},
      // Scales far beyond the digits: refused without building the text.
      {"12 34 5D", 5, -2147483647 - 1, 8, "########", num_overflow},
      {"12 34 5C", 5, 2147483647, 8, "########", num_overflow},
  };
  // The field's length decides where rounding happens. In 6 characters -123.45 becomes -123.4 and
  // -123.55 becomes -123.6, both to the even digit. 9.99 in 3 characters would round to 10.0,
  // which no longer fits, so it overflows. Dropping only zeros, as in 1.250 to 1.25, still counts
  // as num_ok.
  for (const ToText& c : cases) {
    const auto packed = bytes(c.packed);
    // The marker '#' is also what the table expects after an overflow or an invalid digit, so no
    // other character may appear in the field then.
    std::vector<char> out(static_cast<std::size_t>(c.flen), '#');
    std::int32_t len = -1;
    std::uint8_t res = 9;
    s46dctos(packed.data(), c.d, c.s, out.data(), 1, c.flen, len, res);
    EXPECT_EQ(shown(std::string(out.data(), out.size())), c.field) << c.packed << " s=" << c.s;
    EXPECT_EQ(res, c.res) << c.packed << " s=" << c.s << " flen=" << c.flen;
  }
  std::uint8_t res = 9;
  std::int32_t len = 0;
  char out[4];
  // A field of no digits is refused even though its sign is valid.
  s46dctos(bytes("0C").data(), 0, 0, out, 1, 4, len, res);
  EXPECT_EQ(res, num_invalid);
}

TEST(PackedDecimal, FarScaleIsRefusedWithoutItsText) {
  // The text of a scale of -2^31 or 2^31 - 1 would take two gigabytes of
  // zeros; it is refused from its length alone, in a child with far less
  // address space than that (the sanitizer's own reservations need more).
  const auto child = lorva_test::run_in_child([] {
#if !defined(__SANITIZE_ADDRESS__)
    // 256 MiB, an eighth of what the text would take. The limit is set in the child so that it
    // does not bind the tests that run after this one.
    const rlimit limit{256u << 20, 256u << 20};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 2;
#endif
    const auto packed = bytes("12 34 5D");
    char out[8] = {};
    std::int32_t len = 0;
    std::uint8_t first = 9, second = 9;
    s46dctos(packed.data(), 5, -2147483647 - 1, out, 1, 8, len, first);
    s46dctos(packed.data(), 5, 2147483647, out, 1, 8, len, second);
    // Exit code 1 means a wrong status, and 2 above means the limit could not be set.
    return first == num_overflow && second == num_overflow ? 0 : 1;
  });
  EXPECT_TRUE(child.exited) << child.err;
  EXPECT_EQ(child.exit_code, 0);
}

// A negative scale removes zeros from the end: 1200 at -2 is stored as 12, but 1250 is invalid
// because a 5 would be lost. With more places than digits the surplus must be zeros, so .0012 fits
// 2 digits at scale 4 and .0112 does not. Surplus fraction digits report num_trunc even when they
// are zero, as 1.20 does.
TEST(PackedDecimal, FromText) {
  struct Case {
    std::string text;
    std::int32_t d, s;
    const char* packed;
    std::uint8_t res;
  } cases[] = {
      {"1.25", 3, 1, "01 2C", num_trunc},
      {"1.251", 3, 1, "01 3C", num_trunc},
      {"1.35", 3, 1, "01 4C", num_trunc},
      {"9.96", 2, 1, "EE EE", num_overflow},
      {"1.20", 3, 1, "01 2C", num_trunc},
      {"1.2x", 3, 1, "EE EE", num_invalid},
      {"  -123.45 ", 5, 2, "12 34 5D", num_ok},
      {"+7", 3, 1, "07 0C", num_ok},
      {"-0", 3, 1, "00 0C", num_ok},
      {"1200", 3, -2, "01 2C", num_ok},
      // A zero written with exactly the zeros the scale takes off.
      {"0", 3, -1, "00 0C", num_ok},
      {"000", 2, -3, "00 0C", num_ok},
      {"-00", 2, -2, "00 0C", num_ok},
      {" +0 ", 2, -1, "00 0C", num_ok},
      {"-", 2, -1, "EE EE", num_invalid},
      {"00", 2, -3, "EE EE", num_invalid},
      {"1250", 3, -2, "EE EE", num_invalid},
      {"12.0", 3, -2, "EE EE", num_invalid},
      {".0012", 2, 4, "01 2C", num_ok},
      {".0112", 2, 4, "EE", num_invalid},
      {"1000", 3, 1, "EE EE", num_overflow},
      {"", 3, 1, "EE EE", num_invalid},
      {"-", 3, 1, "EE EE", num_invalid},
      {"1 2", 3, 1, "EE EE", num_invalid},
      {"99.95", 4, 1, "01 00 0C", num_trunc},
      {"999.95", 4, 1, "EE EE EE", num_overflow},
      {"99.85", 4, 1, "00 99 8C", num_trunc},
      {"5.", 3, 1, "05 0C", num_ok},
      {"12345678901234567", 17, 0, "12 34 56 78 90 12 34 56 7C", num_ok},
  };
  for (const Case& c : cases) {
    const std::size_t n = static_cast<std::size_t>(packed_bytes(c.d));
    std::vector<unsigned char> packed(n, 0xEE);
    std::uint8_t res = 9;
    s46stodc(packed.data(), c.d, c.s, c.text.data(), 1, static_cast<std::int32_t>(c.text.size()), res);
    EXPECT_EQ(res, c.res) << '"' << c.text << '"';
    // Bytes are compared only when a value was stored, which relies on num_ok and num_trunc being
    // below num_overflow.
    if (c.res < num_overflow) {
      EXPECT_EQ(hex(packed), hex(bytes(c.packed))) << '"' << c.text << '"';
    }
  }
}

TEST(PackedDecimal, DigitAccess) {
  auto p = bytes("12 34 5C");
  // Positions count from the right, with 0 for the last digit and -1 for the sign.
  EXPECT_EQ(s46xdig(p.data(), 0, 5), 5);
  EXPECT_EQ(s46xdig(p.data(), 4, 5), 1);
  EXPECT_EQ(s46xdig(p.data(), -1, 5), 0x0C);
  s46rdig(p.data(), 2, 5, 9);
  EXPECT_EQ(hex(p), "12 94 5C");
  // Shifts all digits one place to the left and appends the new one: 12945 becomes 29457. The
  // first digit drops out and the sign stays.
  s46sdig(p.data(), 5, 7);
  EXPECT_EQ(hex(p), "29 45 7C");
  auto q = bytes("01 23 4D");  // 4 digits
  // With an even count the first half byte is padding and must remain 0 after the shift, so the 1
  // of 1234 disappears and does not move into it.
  s46sdig(q.data(), 4, 5);
  EXPECT_EQ(hex(q), "02 34 5D");
  EXPECT_EQ(s46xdig(q.data(), 4, 4), 0);  // outside the field
  // A write outside the field is ignored, just as the read above gives 0.
  s46rdig(q.data(), 9, 4, 1);
  EXPECT_EQ(hex(q), "02 34 5D");
}

}  // namespace
