// Round trips of many random values through every reader/writer pair of
// the number conversions, within the lengths each pair allows. Every
// buffer is exactly as large as the routine may touch.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "client/support/database_number.h"
#include "client/support/host_number_text.h"
#include "client/support/number_text.h"
#include "client/support/packed_decimal.h"
#include "client/support/tests/number_test_util.h"

using number_test::hex;

namespace {

// Feeds random and boundary values through a writer, hands the result to the matching reader, and
// requires the same value or the same bytes back. The tests go from host integers and reals
// through packed, zoned and hexadecimal forms to decimal text, mostly with a database number in
// the middle. Each generator has a fixed seed, so a failure repeats on the next run. The random
// helpers build decimal text first, which keeps digit count and exponent within what the pair
// under test can carry without loss. The 1 passed after a buffer is a start position counted from
// one.
constexpr int rounds = 20000;

// Zero-filled and sized by dbnum_bytes: 5 digits take 4 bytes and 18 take 10, one exponent byte
// followed by two digits to a byte. The size must stay exact, since a sanitizer notices a stray
// access only beyond the vector's end.
std::vector<unsigned char> field(std::int32_t len) {
  return std::vector<unsigned char>(static_cast<std::size_t>(dbnum_bytes(len)));
}

// Ten digits hold every 32-bit value and five hold every 16-bit one, so no status but num_ok is
// acceptable here.
TEST(NumberRoundTrip, SignedIntegers) {
  std::mt19937_64 rng(1);
  // The minimum is written as a subtraction because 2147483648 does not fit an int. 32767 and
  // -32768 sit on the edges of the 16-bit branch below.
  std::vector<std::int32_t> values = {0, 1, -1, 9, 10, -10, 32767, -32768, 2147483647,
                                      -2147483647 - 1, 1000000000, -999999999};
  for (int i = 0; i < rounds; ++i) values.push_back(static_cast<std::int32_t>(rng()));
  // Values from -10000 to 10000, since a full-range draw falls within 16 bits only about once in
  // 65536 and would hardly ever reach the short routines.
  for (int i = 0; i < rounds; ++i)
    values.push_back(static_cast<std::int32_t>(rng() % 20001) - 10000);
  for (std::int32_t v : values) {
    auto num = field(10);
    std::uint8_t res = 9;
    s41plint(num.data(), 1, 10, 0, v, res);
    ASSERT_EQ(res, num_ok) << v;
    std::int32_t back = 0;
    s40glint(num.data(), 1, 10, back, res);
    ASSERT_EQ(res, num_ok) << v;
    ASSERT_EQ(back, v) << hex(num);
    s40g8int(num.data(), 1, 10, back, res);
    ASSERT_EQ(back, v);
    auto num8 = field(10);
    // The fourth argument is the number of fraction places, with -1 for a floating layout. An
    // integer that fits has the same image in both layouts, so the bytes must equal those written
    // with 0 places.
    s41p8int(num8.data(), 1, 10, -1, v, res);
    ASSERT_EQ(res, num_ok);
    ASSERT_EQ(hex(num8), hex(num));
    if (v >= -32768 && v <= 32767) {
      auto small = field(5);
      s41psint(small.data(), 1, 5, 0, static_cast<std::int16_t>(v), res);
      ASSERT_EQ(res, num_ok);
      std::int16_t s = 0;
      s40gsint(small.data(), 1, 5, s, res);
      ASSERT_EQ(res, num_ok);
      ASSERT_EQ(s, v);
    }
  }
}

// The listed values lie around the points where a signed type of 16 or 32 bits would turn
// negative, such as 32768 and 2147483648.
TEST(NumberRoundTrip, UnsignedIntegers) {
  std::mt19937_64 rng(2);
  std::vector<std::uint32_t> values = {0, 1, 65535, 32767, 32768, 2147483647u, 2147483648u,
                                       4294967295u};
  for (int i = 0; i < rounds; ++i) values.push_back(static_cast<std::uint32_t>(rng()));
  for (std::uint32_t v : values) {
    auto num = field(10);
    std::uint8_t res = 9;
    s41pluns(num.data(), 1, 10, 0, v, res);
    ASSERT_EQ(res, num_ok) << v;
    std::uint32_t back = 0;
    s40gluns(num.data(), 1, 10, back, res);
    ASSERT_EQ(res, num_ok) << v;
    ASSERT_EQ(back, v);
    // Keeps the low 16 bits, so each value also exercises the short pair without a range check:
    // 4294967295 becomes 65535 and 2147483648 becomes 0.
    const std::uint16_t h = static_cast<std::uint16_t>(v);
    auto small = field(5);
    s41psuns(small.data(), 1, 5, -1, h, res);
    ASSERT_EQ(res, num_ok);
    std::uint16_t u = 0;
    s40gsuns(small.data(), 1, 5, u, res);
    ASSERT_EQ(res, num_ok);
    ASSERT_EQ(u, h);
  }
}

// A double nearest to a random decimal 0.d1 d2 ... times 10 to the power
// e, with at most `digits` significant digits and e in lo..hi.
double random_decimal(std::mt19937_64& rng, int digits, int lo, int hi) {
  std::string text = (rng() & 1) ? "-0." : "0.";
  // Between 1 and `digits` digits, so short values come up as well as full ones.
  const int k = 1 + static_cast<int>(rng() % static_cast<std::uint64_t>(digits));
  // The first digit is never zero. The magnitude therefore depends on e alone: the value lies from
  // 0.1 up to, but not including, 1 times 10 to the power e.
  text += static_cast<char>('1' + rng() % 9);
  for (int i = 1; i < k; ++i) text += static_cast<char>('0' + rng() % 10);
  // Both ends are included: lo = -62 and hi = 63 give 126 possible exponents.
  const int e = lo + static_cast<int>(rng() % static_cast<std::uint64_t>(hi - lo + 1));
  text += 'e';
  text += std::to_string(e);
  return std::strtod(text.c_str(), nullptr);
}

// A double carries any decimal of 15 significant digits there and back, so exact equality is a
// fair demand. Each length tried is longer than 15, which leaves the number itself no reason to
// drop a digit.
TEST(NumberRoundTrip, EightByteRealsOfFifteenDigits) {
  std::mt19937_64 rng(3);
  // Includes the ends of the exponent range with both signs. The last entry multiplies the
  // smallest subnormal by 0 and is simply zero.
  std::vector<double> values = {0.1, -0.1, 1.0 / 4, 123456789012345.0, 0.999999999999999,
                                9.99999999999999e62, -9.99999999999999e62, 1e-63, -1e-63,
                                1.5e-63, 5e-324 * 0};
  // With the digits behind the point, exponent 63 reaches 9.99999999999999e62 and exponent -62
  // goes down to 1e-63, the same extremes as in the list above.
  for (int i = 0; i < rounds; ++i) values.push_back(random_decimal(rng, 15, -62, 63));
  for (double v : values) {
    for (std::int32_t len : {16, 18, 20}) {
      auto num = field(len);
      std::uint8_t res = 9;
      s41plrel(num.data(), 1, len, -1, v, res);
      ASSERT_EQ(res, num_ok) << v;
      double back = 0;
      s40glrel(num.data(), 1, len, back, res);
      ASSERT_EQ(res, num_ok) << v;
      ASSERT_EQ(back, v) << hex(num);
    }
  }
}

// A float carries 6 significant decimal digits there and back, and a number of 8 digits has room
// for them.
TEST(NumberRoundTrip, FourByteRealsOfSixDigits) {
  std::mt19937_64 rng(4);
  std::vector<float> values = {0.1f, 3.4e38f, -3.4e38f, 3.40001e-38f, 1.0f};
  // The exponents keep the cast inside the normal float range: the largest result is 9.99999e37,
  // below the limit of about 3.4e38, and the smallest is 1e-37, above about 1.18e-38.
  for (int i = 0; i < rounds; ++i)
    values.push_back(static_cast<float>(random_decimal(rng, 6, -36, 38)));
  for (float v : values) {
    auto num = field(8);
    std::uint8_t res = 9;
    s41psrel(num.data(), 1, 8, -1, v, res);
    ASSERT_EQ(res, num_ok) << v;
    float back = 0;
    s40gsrel(num.data(), 1, 8, back, res);
    ASSERT_EQ(res, num_ok) << v << " " << hex(num);
    ASSERT_EQ(back, v) << hex(num);
  }
}

// A random packed field of d digits (with leading zeros now and then).
std::vector<unsigned char> random_packed(std::mt19937_64& rng, std::int32_t d, bool& zero) {
  std::vector<unsigned char> p(static_cast<std::size_t>(packed_bytes(d)));
  // From 0 to d leading zeros. When all d are taken the field is zero, a case that random digits
  // would seldom produce in a long field.
  const std::int32_t lead = static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(d + 1));
  zero = true;
  for (std::int32_t i = 0; i < d; ++i) {
    const int x = i < lead ? 0 : static_cast<int>(rng() % 10);
    if (x) zero = false;
    // Positions count from the right, with 0 for the last digit, so i = 0 fills the most
    // significant place d - 1. An even d leaves the very first half byte unused, and it stays zero
    // from the vector's initialisation.
    s46rdig(p.data(), d - 1 - i, d, x);
  }
  // Position -1 is the sign: 0x0D for minus, 0x0C for plus. Zero must get plus, because the
  // conversions return zero with 0x0C and a negative zero would fail the byte comparison.
  s46rdig(p.data(), -1, d, (!zero && (rng() & 1)) ? 0x0D : 0x0C);
  return p;
}

TEST(NumberRoundTrip, PackedDecimals) {
  std::mt19937_64 rng(5);
  for (int i = 0; i < rounds; ++i) {
    // Up to 19 digits, of which s, from none to all, are fraction places.
    const std::int32_t d = 1 + static_cast<std::int32_t>(rng() % 19);
    const std::int32_t s = static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(d + 1));
    bool zero = false;
    const auto packed = random_packed(rng, d, zero);
    // Through a number of the packed field's own layout and a floating one.
    for (std::int32_t frac : {s, -1}) {
      auto num = field(d);
      std::uint8_t res = 9;
      // Nothing may be cut in either layout: d digits with s places hold the field exactly, and
      // the floating number keeps d significant digits.
      s41pdec(num.data(), 1, d, frac, packed.data(), d, s, res);
      ASSERT_EQ(res, num_ok) << hex(packed) << " s=" << s;
      std::vector<unsigned char> back(packed.size());
      s40gdec(num.data(), 1, d, back.data(), d, s, res);
      ASSERT_EQ(res, num_ok);
      ASSERT_EQ(hex(back), hex(packed)) << "s=" << s << " number " << hex(num);
    }
    // Through text.
    char text[24];
    // The longest text has a sign, a leading zero, a point and 19 digits, 22 characters, so 24 are
    // enough for every d and s.
    std::int32_t len = 0;
    std::uint8_t res = 9;
    s46dctos(packed.data(), d, s, text, 1, 24, len, res);
    ASSERT_EQ(res, num_ok);
    std::vector<unsigned char> back(packed.size());
    // Reads all 24 characters rather than len, so the blanks that fill the field behind the text
    // have to be accepted too.
    s46stodc(back.data(), d, s, text, 1, 24, res);
    ASSERT_EQ(res, num_ok) << std::string(text, 24);
    ASSERT_EQ(hex(back), hex(packed)) << std::string(text, 24);
  }
}

using ZoneReader = void (*)(const unsigned char*, std::int32_t, std::int32_t, std::int32_t, char*,
                            std::int32_t, std::int32_t, std::uint8_t&);

TEST(NumberRoundTrip, ZonedDecimalsOfEveryForm) {
  // One reader for each sign form. A separate sign takes a character of its own, otherwise it
  // shares one with a digit, so 5 digits need 6 or 5 characters.
  struct Form {
    ZoneReader read;
    bool separate;
  } forms[] = {{s40gzone, false}, {s40glzon, false}, {s40gtszo, true}, {s40glszo, true}};
  std::mt19937_64 rng(6);
  for (int i = 0; i < rounds; ++i) {
    const std::int32_t digits = 1 + static_cast<std::int32_t>(rng() % 18);
    const std::int32_t frac = static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(digits + 1));
    bool zero = false;
    const auto packed = random_packed(rng, digits, zero);
    // Eighteen digits cover the longest field drawn here, so one number serves all four forms
    // without loss.
    auto num = field(18);
    std::uint8_t res = 9;
    s41pdec(num.data(), 1, 18, -1, packed.data(), digits, frac, res);
    ASSERT_EQ(res, num_ok);
    for (const Form& f : forms) {
      const std::int32_t zlen = digits + (f.separate ? 1 : 0);
      std::vector<char> zoned(static_cast<std::size_t>(zlen));
      f.read(num.data(), 1, 18, frac, zoned.data(), zlen, frac, res);
      ASSERT_EQ(res, num_ok) << hex(num);
      auto again = field(18);
      // The single writer is told only the length, not the form, so it has to recognise the sign's
      // place from the characters. A wrong guess changes the sign or a digit and shows in the
      // image.
      s41pzone(again.data(), 1, 18, -1, zoned.data(), zlen, frac, res);
      ASSERT_EQ(res, num_ok) << std::string(zoned.data(), zoned.size());
      ASSERT_EQ(hex(again), hex(num)) << std::string(zoned.data(), zoned.size());
    }
  }
}

TEST(NumberRoundTrip, HexadecimalText) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; ++i) {
    // Lengths 0 to 39. The empty field belongs to the test: it must succeed and give a count of 0.
    const std::size_t n = rng() % 40;
    std::vector<unsigned char> src(n);
    for (auto& b : src) b = static_cast<unsigned char>(rng());
    std::vector<char> text(2 * n);
    std::uint8_t res = 9;
    s40gbyte(src.data(), 1, static_cast<std::int32_t>(n), text.data(), 1,
             static_cast<std::int32_t>(2 * n), res);
    ASSERT_EQ(res, num_ok);
    std::vector<unsigned char> back(n);
    // Starts at -1 so that a count left unset cannot pass for the 0 expected of an empty field.
    std::int32_t count = -1;
    s41pbyte(back.data(), 1, count, text.data(), 1, static_cast<std::int32_t>(2 * n), res);
    ASSERT_EQ(res, num_ok);
    ASSERT_EQ(count, static_cast<std::int32_t>(n));
    ASSERT_EQ(back, src);
  }
}

// A random normalised number of `len` digits with an exponent in lo..hi.
std::vector<unsigned char> random_number(std::mt19937_64& rng, std::int32_t len, int lo, int hi) {
  std::string text = (rng() & 1) ? "-" : "";
  // At most len digits, so the reader has nothing to cut and num_ok is the only right status.
  const std::int32_t k = 1 + static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(len));
  text += "0.";
  text += static_cast<char>('1' + rng() % 9);
  for (std::int32_t i = 1; i < k; ++i) text += static_cast<char>('0' + rng() % 10);
  // The exponent belongs to a mantissa of the form 0.ddd, the way the number itself counts:
  // 0.12345E3 is 123.45 and has the first byte C3.
  const int e = lo + static_cast<int>(rng() % static_cast<std::uint64_t>(hi - lo + 1));
  text += 'E';
  text += std::to_string(e);
  auto num = field(len);
  std::uint8_t res = 9;
  s43pstr(num.data(), 1, len, -1, text.data(), 1, static_cast<std::int32_t>(text.size()), res);
  // EXPECT and not ASSERT, because an ASSERT returns without a value and works only in a void
  // function. After a failure the caller carries on with the buffer as it is.
  EXPECT_EQ(res, num_ok) << text;
  return num;
}

TEST(NumberRoundTrip, DecimalTextFloatingLayout) {
  std::mt19937_64 rng(8);
  for (int i = 0; i < rounds; ++i) {
    const std::int32_t n = 1 + static_cast<std::int32_t>(rng() % 18);
    // The characteristic's extremes come up: exponents -63 and 63.
    const auto num = random_number(rng, n, -63, 63);
    const std::int32_t width = number_text_width(n, -1);
    std::vector<char> text(static_cast<std::size_t>(width));
    std::int32_t len = 0;
    std::uint8_t res = 9;
    // All n digits are shown, so the text must be complete. It puts one digit before the point, so
    // exponent -63 of the 0.ddd form appears as -64 and must still be readable.
    s42gstr(num.data(), 1, n, -1, n, text.data(), 1, len, res);
    ASSERT_EQ(res, num_ok) << hex(num);
    auto back = field(n);
    s43pstr(back.data(), 1, n, -1, text.data(), 1, len, res);
    ASSERT_EQ(res, num_ok) << std::string(text.data(), text.size());
    ASSERT_EQ(hex(back), hex(num)) << std::string(text.data(), text.size());
  }
}

TEST(NumberRoundTrip, DecimalTextFixedLayouts) {
  std::mt19937_64 rng(9);
  for (int i = 0; i < rounds; ++i) {
    const std::int32_t n = 1 + static_cast<std::int32_t>(rng() % 18);
    const std::int32_t f = static_cast<std::int32_t>(rng() % static_cast<std::uint64_t>(n + 1));
    // A value of the layout: its first digit between the f-th fraction place
    // and the highest integer place.
    const int e = -f + 1 + static_cast<int>(rng() % static_cast<std::uint64_t>(n));
    // Equal bounds fix the exponent. With n = 5 and f = 2 it lies from -1 (first digit in the 0.01
    // place) to 3 (hundreds), so the value neither overflows the layout nor vanishes when cut.
    auto num = random_number(rng, n, e, e);
    // Cut it to the layout's fraction places through the reader.
    const std::int32_t width = number_text_width(n, f);
    std::vector<char> text(static_cast<std::size_t>(width));
    std::int32_t len = 0;
    std::uint8_t res = 9;
    auto fitted = field(n);
    std::vector<char> floating(static_cast<std::size_t>(number_text_width(n, -1)));
    // The floating text carries every digit, so the cutting is left to the reader in the next
    // step.
    s42gstr(num.data(), 1, n, -1, n, floating.data(), 1, len, res);
    s43pstr(fitted.data(), 1, n, f, floating.data(), 1, len, res);
    // Digits below the f-th place may be lost here, but nothing worse. The comparison relies on
    // num_ok and num_trunc being the lowest statuses.
    ASSERT_LE(res, num_trunc);
    // The fitted number has no digits outside the layout any more, so from here on each step must
    // be exact.
    s42gstr(fitted.data(), 1, n, f, n, text.data(), 1, len, res);
    ASSERT_EQ(res, num_ok) << hex(fitted) << " n=" << n << " f=" << f;
    auto back = field(n);
    s43pstr(back.data(), 1, n, f, text.data(), 1, len, res);
    ASSERT_EQ(res, num_ok) << std::string(text.data(), text.size());
    ASSERT_EQ(hex(back), hex(fitted)) << std::string(text.data(), text.size());
  }
}

TEST(NumberRoundTrip, DecimalTextPlainNotation) {
  std::mt19937_64 rng(10);
  for (int i = 0; i < rounds; ++i) {
    // Exponent 18 fills the integer places with all 18 digits. At -1 a full number needs 19 places
    // behind the point, one more than the text shows, and is skipped below as cut.
    const auto num = random_number(rng, 18, -2, 18);
    char text[plain_number_text_max];
    std::int32_t len = 0;
    std::uint8_t res = 9;
    s42gostr(num.data(), 1, text, 1, len, res);
    if (res == num_trunc) continue;  // a small number cut to 21 characters
    ASSERT_EQ(res, num_ok) << hex(num);
    auto back = field(18);
    // Only the first len characters are read, as the rest of the buffer was never set.
    s43pstr(back.data(), 1, 18, -1, text, 1, len, res);
    ASSERT_EQ(res, num_ok) << std::string(text, static_cast<std::size_t>(len));
    ASSERT_EQ(hex(back), hex(num)) << std::string(text, static_cast<std::size_t>(len));
  }
}

// Host values through text fields: each writer with its reader, integers
// of every width up to their limits, reals of at most 15 (8-byte) and 6
// (4-byte) significant digits. The fields are exactly as wide as the text.
template <typename T, typename Write, typename Read>
void host_text_round_trip(T v, std::int32_t width, Write write, Read read) {
  std::vector<char> text(static_cast<std::size_t>(width));
  std::int32_t len = 0;
  std::uint8_t res = 9;
  // A failed ASSERT in here leaves only this helper; the loop that called it goes on with the next
  // value.
  write(v, text.data(), 1, width, len, res);
  ASSERT_EQ(res, num_ok) << v;
  ASSERT_LE(len, width);
  T back{};
  // The reader gets the whole width and not len, so whatever the writer leaves behind a shorter
  // text is part of the test.
  read(back, text.data(), 1, width, res);
  ASSERT_EQ(res, num_ok) << std::string(text.data(), text.size());
  ASSERT_EQ(back, v) << std::string(text.data(), text.size());
}

TEST(NumberRoundTrip, HostValuesAsText) {
  std::mt19937_64 rng(12);
  // The 16-bit cases rest on this list, because a random draw below lands in their range only
  // about once in 131072.
  std::vector<std::int64_t> values = {0, 1, -1, 32767, -32768, 65535, 2147483647, -2147483648LL,
                                      4294967295LL};
  // The shift leaves 33 bits, and the subtraction moves them to -4294967296 through 4294967295.
  // Half of the draws fit a signed and half an unsigned 32-bit type; those that fit neither are
  // passed over.
  for (int i = 0; i < rounds; ++i) values.push_back(static_cast<std::int64_t>(rng() >> 31) - 4294967296LL);
  for (std::int64_t v : values) {
    if (v >= -32768 && v <= 32767)
      host_text_round_trip(static_cast<std::int16_t>(v), 6, s45i2tos, s45stoi2);
    if (v >= 0 && v <= 65535)
      host_text_round_trip(static_cast<std::uint16_t>(v), 5, s45u2tos, s45stou2);
    if (v >= -2147483648LL && v <= 2147483647) {
      host_text_round_trip(static_cast<std::int32_t>(v), 11, s45i4tos, s45stoi4);
      host_text_round_trip(static_cast<std::int32_t>(v), 11, s45i8tos, s45stoi8);
    }
    if (v >= 0 && v <= 4294967295LL)
      host_text_round_trip(static_cast<std::uint32_t>(v), 10, s45u4tos, s45stou4);
  }
  // No database number stands in between, so the 8-byte exponents may run far beyond its limit of
  // 63.
  for (int i = 0; i < rounds; ++i) {
    // "%.15g" of a 15-digit value: at most 22 characters ("-1.23456789012345e-300").
    host_text_round_trip(random_decimal(rng, 15, -300, 300), 22, s45r8tos, s45stor8);
    host_text_round_trip(static_cast<float>(random_decimal(rng, 6, -36, 38)), 14, s45r4tos,
                         s45stor4);
  }
}

}  // namespace
