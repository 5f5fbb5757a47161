// Converters of the numeric host types: into and out of number fields,
// boolean fields and character fields at their boundaries (digits, ranges,
// fractions, overflow and truncation), the strict modes, the storing rules
// after a failed conversion, numbers written as text, and the indicator
// converters. Database numbers are written out by hand from the format:
// characteristic 0xC0 + exponent (0x40 - exponent when negative), then two
// digits a byte, the ten's complement for negative numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/runtime/areas.h"
#include "client/runtime/host_converters.h"
#include "client/runtime/tests/converter_fixture.h"

namespace {

using converter_test::Field;
using converter_test::Guarded;
using descriptor_test::sfi;

// The mode set by p04mode outlives the call that sets it, so it is set both before and after a
// test. A test that stops in a strict mode would otherwise hand that mode on to the next one.
class NumberConverters : public ::testing::Test {
 protected:
  void SetUp() override { p04mode(sqlmode_corvan); }
  void TearDown() override { p04mode(sqlmode_corvan); }
};

// Gives the bytes of v as they lie in memory, in the machine's own byte order. Callers spell out T
// because its width decides how many bytes come back: host_bytes<int16_t>(1) gives two,
// host_bytes<int32_t>(1) four.
template <class T>
std::string host_bytes(T v) {
  return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// One conversion from a host variable into a column's field. host_length is not always
// host.size(): for packed and zoned numbers it counts digits, so the five digits of 123.45 come
// with length 5 in three packed bytes.
struct InCase {
  const char* what;
  int16_t host_type;
  std::string host;      // the host variable's bytes
  int32_t host_length;
  int16_t frac;
  descriptor_test::bytes_t column;
  uint8_t result;
  const char* field;     // the field after the conversion; nullptr: not looked at
};

TEST_F(NumberConverters, IntoThePacket) {
  // In these descriptions the type code is followed by digits, fraction digits and the field's
  // size in bytes. The size includes the defined byte: a smallint's 5 are one defined byte, one
  // characteristic and three bytes for five digits.
  const auto smallint = sfi(1, 0, 15, 5, 0, 5, 1);
  const auto integer = sfi(1, 0, 16, 10, 0, 7, 1);
  const auto fixed52 = sfi(1, 0, 0, 5, 2, 5, 1);
  const auto fixed31 = sfi(1, 0, 0, 3, 1, 4, 1);
  const auto float15 = sfi(1, 0, 1, 15, 0, 10, 1);
  const auto boolean = sfi(1, 0, 23, 1, 0, 2, 1);
  const auto char5 = sfi(1, 0, 2, 5, 0, 6, 1);
  const auto varchar1 = sfi(1, 0, 17, 1, 0, 2, 1);
  // Two digits a byte, with the sign in the last half byte, here C for plus. The bytes hold only
  // 12345; the fraction of 2 passed with them makes it 123.45.
  const unsigned char packed12345[] = {0x12, 0x34, 0x5C};
  const std::string packed(reinterpret_cast<const char*>(packed12345), 3);
  // Results: 0 stored, 1 stored with digits lost, 2 does not fit, 3 not a number, 4 types that do
  // not convert. The limit is the column's digits, not the range of a C type: 65535 goes into the
  // five-digit smallint, 100000 with six digits does not. A negative example is -32768:
  // characteristic 0x40 - 5 = 3B, digits 100000 - 32768 = 67232. 1.25 into one fraction digit is
  // rounded to 1.3 and gives 1. An integer whose text is cut gives 2, a packed number whose text
  // loses digits gives 1.
  const InCase cases[] = {
      {"int2 max", htype_int2, host_bytes<int16_t>(32767), 2, 0, smallint, 0, "00 C5 32 76 70"},
      {"int2 min", htype_int2, host_bytes<int16_t>(-32768), 2, 0, smallint, 0, "00 3B 67 23 20"},
      {"int2 zero", htype_int2, host_bytes<int16_t>(0), 2, 0, smallint, 0, "00 80 00 00 00"},
      {"int4 too big for smallint", htype_int4, host_bytes<int32_t>(100000), 4, 0, smallint, 2,
       nullptr},
      {"int4 max", htype_int4, host_bytes<int32_t>(2147483647), 4, 0, integer, 0,
       "00 CA 21 47 48 36 47"},
      {"int4 -1 into fixed", htype_int4, host_bytes<int32_t>(-1), 4, 0, fixed52, 0,
       "00 3F 90 00 00"},
      {"int4 past the integer places", htype_int4, host_bytes<int32_t>(1234), 4, 0, fixed52, 2,
       nullptr},
      {"int8 kind, 32-bit value", htype_int8, host_bytes<int32_t>(7), 4, 0, integer, 0,
       "00 C1 70 00 00 00 00"},
      {"uns2 one byte", htype_uns2, std::string(1, '\xC8'), 1, 0, smallint, 0,
       "00 C3 20 00 00"},
      {"uns2", htype_uns2, host_bytes<uint16_t>(65535), 2, 0, smallint, 0, "00 C5 65 53 50"},
      {"uns4", htype_uns4, host_bytes<uint32_t>(4000000000u), 4, 0, integer, 0,
       "00 CA 40 00 00 00 00"},
      {"float8 into fixed", htype_float8, host_bytes<double>(3.5), 8, 0, fixed52, 0,
       "00 C1 35 00 00"},
      {"float8 second code", htype_float8b, host_bytes<double>(-0.5), 8, 0, fixed52, 0,
       "00 40 50 00 00"},
      {"float8 digits lost", htype_float8, host_bytes<double>(1.25), 8, 0, fixed31, 1,
       "00 C1 13 00"},
      {"float4 into float", htype_float4, host_bytes<float>(1.5F), 4, 0, float15, 0,
       "00 C1 15 00 00 00 00 00 00 00"},
      {"packed 123.45", htype_packed, packed, 5, 2, fixed52, 0, "00 C3 12 34 50"},
      {"zoned 123.45", htype_zoned, "12345", 5, 2, fixed52, 0, "00 C3 12 34 50"},
      {"number text", htype_number_text, "123.45", 6, 0, fixed52, 0, "00 C3 12 34 50"},
      {"number text invalid", htype_number_text, "abc", 3, 0, fixed52, 3, nullptr},
      {"int2 into boolean", htype_int2, host_bytes<int16_t>(-5), 2, 0, boolean, 0, "00 01"},
      {"float8 0 into boolean", htype_float8, host_bytes<double>(0.0), 8, 0, boolean, 0,
       "00 00"},
      {"packed into boolean", htype_packed, packed, 5, 2, boolean, 4, nullptr},
      {"number text into boolean", htype_number_text, "1", 1, 0, boolean, 4, nullptr},
      {"int4 as text", htype_int4, host_bytes<int32_t>(-42), 4, 0, char5, 0, "20 2D 34 32 20 20"},
      {"int4 text cut", htype_int4, host_bytes<int32_t>(42), 4, 0, varchar1, 2, "20 34"},
      {"packed as text", htype_packed, packed, 5, 2, char5, 1, nullptr},
      {"zoned as text", htype_zoned, "12345", 5, 2, char5, 4, nullptr},
      {"int4 into date", htype_int4, host_bytes<int32_t>(1), 4, 0, sfi(1, 0, 4, 10, 0, 11, 1),
       4, nullptr},
      {"int4 into byte", htype_int4, host_bytes<int32_t>(1), 4, 0, sfi(1, 0, 3, 4, 0, 5, 1), 4,
       nullptr},
  };
  // Rows that are refused pass nullptr as the field and check only the result. The cut text of 42
  // is the exception among the rows with result 2: its first digit is expected in the field.
  for (const InCase& c : cases) {
    SCOPED_TRACE(c.what);
    converter_test::check_in(c.column, c.host_type, c.host, c.host_length, c.frac, c.result,
                             c.field);
  }
}

// The integer and text pairs refused here convert in the default mode, as the two table tests
// show. A refusal therefore comes from the mode and not from the value or the field's size.
TEST_F(NumberConverters, StrictModes) {
  for (int16_t mode : {sqlmode_db2, sqlmode_ansi}) {
    p04mode(mode);
    SCOPED_TRACE(mode);
    Field text(sfi(1, 0, 2, 5, 0, 6, 1));
    int32_t v = 42;
    EXPECT_EQ(converter_test::to_field(text, htype_int4, &v, 4), conv_incompatible);
    // The field holds a readable 42 behind its blank defined byte, so reading it fails only
    // because a character column and an integer do not go together in these modes.
    text.load("20 34 32 20 20 20");
    EXPECT_EQ(converter_test::from_field(text, htype_int4, &v, 4), conv_incompatible);
    // A number field with a blank defined byte is refused only here.
    Field number(sfi(1, 0, 16, 10, 0, 7, 1));
    // Characteristic C2 and digits 42 make the number 42. Only the first byte is unusual: number
    // fields elsewhere in these tests start with 00, character fields with 20.
    number.load("20 C2 42 00 00 00 00");
    EXPECT_EQ(converter_test::from_field(number, htype_int4, &v, 4), conv_incompatible);
  }
  // ANSI: a real into a fixed-point field is incompatible, into a float not.
  p04mode(sqlmode_ansi);
  double d = 1.5;
  Field fixed(sfi(1, 0, 0, 5, 2, 5, 1));
  // 1.5 would fit into five digits with two fraction digits, so the refusal depends on the pairing
  // of types alone. The same field takes the same value below once the mode is DB2.
  EXPECT_EQ(converter_test::to_field(fixed, htype_float8, &d, 8), conv_incompatible);
  Field real(sfi(1, 0, 1, 15, 0, 10, 1));
  EXPECT_EQ(converter_test::to_field(real, htype_float8, &d, 8), conv_ok);
  p04mode(sqlmode_db2);
  EXPECT_EQ(converter_test::to_field(fixed, htype_float8, &d, 8), conv_ok);

  p04mode(sqlmode_corvan);
  Field number(sfi(1, 0, 16, 10, 0, 7, 1));
  // These are the bytes refused in the strict modes above. v starts at 0, so the 42 can only come
  // from the conversion.
  number.load("20 C2 42 00 00 00 00");
  int32_t v = 0;
  EXPECT_EQ(converter_test::from_field(number, htype_int4, &v, 4), conv_ok);
  EXPECT_EQ(v, 42);
}

// The reverse direction. The expected host bytes matter on failure too, because the storing rules
// differ by type: most refused conversions leave the 0xEE filling, an int4 that overflows receives
// -1.
TEST_F(NumberConverters, OutOfThePacket) {
  struct Case {
    const char* what;
    descriptor_test::bytes_t column;
    const char* field;
    int16_t host_type;
    int32_t host_length;
    int16_t frac;
    uint8_t result;
    std::string host;  // the host variable after it (starting as 0xEE bytes)
  };
  const auto smallint = sfi(1, 1, 15, 5, 0, 5, 1);
  const auto integer = sfi(1, 1, 16, 10, 0, 7, 1);
  const auto fixed52 = sfi(1, 1, 0, 5, 2, 5, 1);
  const auto fixed18 = sfi(1, 1, 0, 18, 0, 11, 1);
  const auto float15 = sfi(1, 1, 1, 15, 0, 10, 1);
  const auto boolean = sfi(1, 1, 23, 1, 0, 2, 1);
  // What an int2 looks like when the converter has not written to it.
  const std::string untouched2(2, '\xEE');
  // A negative field is read back through the ten's complement: in 3D 87 65 50 the exponent is
  // 0x40 - 0x3D = 3 and the digits are 100000 - 87655 = 12345, so the value is -123.45. An int4
  // takes -123 from it and reports 1. The one-byte uns2 ends at 255, so 200 fits and 300 does not.
  // Number text keeps a leading place for the sign, blank when positive, so 123.45 needs seven
  // bytes and six are refused. A character column converts into int4 and float8 but not into
  // zoned.
  const Case cases[] = {
      {"smallint", smallint, "00 C5 32 76 70", htype_int2, 2, 0, 0, host_bytes<int16_t>(32767)},
      {"int2 overflow keeps the host", integer, "00 C5 40 00 00 00 00", htype_int2, 2, 0, 2,
       untouched2},
      {"int4 from fixed cuts", fixed52, "00 C3 12 34 50", htype_int4, 4, 0, 1,
       host_bytes<int32_t>(123)},
      {"int4 negative", fixed52, "00 3D 87 65 50", htype_int4, 4, 0, 1,
       host_bytes<int32_t>(-123)},
      {"int4 overflow stores -1", fixed18, "00 CA 99 99 99 99 99 00 00 00 00", htype_int4, 4, 0,
       2, host_bytes<int32_t>(-1)},
      {"int8 kind", integer, "00 C1 70 00 00 00 00", htype_int8, 4, 0, 0,
       host_bytes<int32_t>(7)},
      {"uns2 one byte", smallint, "00 C3 20 00 00", htype_uns2, 1, 0, 0, std::string(1, '\xC8')},
      {"uns2 one byte overflow", smallint, "00 C3 30 00 00", htype_uns2, 1, 0, 2,
       std::string(1, '\xEE')},
      {"uns2", smallint, "00 C5 65 53 50", htype_uns2, 2, 0, 0, host_bytes<uint16_t>(65535)},
      {"uns4 negative", integer, "00 3F 90 00 00 00 00", htype_uns4, 4, 0, 2,
       std::string(4, '\xEE')},
      {"float8", float15, "00 C1 12 50 00 00 00 00 00 00", htype_float8, 8, 0, 0,
       host_bytes<double>(1.25)},
      {"float4", float15, "00 C1 15 00 00 00 00 00 00 00", htype_float4, 4, 0, 0,
       host_bytes<float>(1.5F)},
      {"packed", fixed52, "00 C3 12 34 50", htype_packed, 5, 2, 0, "\x12\x34\x5C"},
      {"packed too small", fixed52, "00 C3 12 34 50", htype_packed, 2, 0, 2, "\xEE\xEE"},
      {"zoned", fixed52, "00 C3 12 34 50", htype_zoned, 5, 2, 0, "12345"},
      {"zoned leading sign", fixed52, "00 3D 87 65 50", htype_lszoned, 6, 2, 0, "-12345"},
      {"zoned trailing sign", fixed52, "00 3D 87 65 50", htype_tszoned, 6, 2, 0, "12345-"},
      {"boolean into int2", boolean, "00 01", htype_int2, 2, 0, 0, host_bytes<int16_t>(1)},
      {"boolean into double", boolean, "00 01", htype_float8, 8, 0, 0, host_bytes<double>(1.0)},
      {"boolean into packed", boolean, "00 01", htype_packed, 3, 0, 4, "\xEE\xEE"},
      {"text column", sfi(1, 1, 2, 5, 0, 6, 1), "20 20 34 32 20 20", htype_int4, 4, 0, 0,
       host_bytes<int32_t>(42)},
      {"text column, real", sfi(1, 1, 17, 5, 0, 6, 1), "20 31 2E 35 20 20", htype_float8, 8, 0,
       0, host_bytes<double>(1.5)},
      {"text column, not a number", sfi(1, 1, 2, 5, 0, 6, 1), "20 61 62 20 20 20", htype_int4,
       4, 0, 3, std::string(4, '\xEE')},
      {"zoned from text", sfi(1, 1, 2, 5, 0, 6, 1), "20 31 20 20 20 20", htype_zoned, 5, 0, 4,
       std::string(5, '\xEE')},
      {"date", sfi(1, 1, 4, 10, 0, 11, 1), "20 32 30 32 34 2D 30 31 2D 30 31", htype_int4, 4, 0,
       4, std::string(4, '\xEE')},
      {"number text", fixed52, "00 C3 12 34 50", htype_number_text, 7, 0, 0, " 123.45"},
      {"number text padded", fixed52, "00 3D 87 65 50", htype_number_text, 9, 0, 0,
       "-123.45  "},
      {"number text too short", fixed52, "00 C3 12 34 50", htype_number_text, 6, 0, 2,
       std::string(6, '\xEE')},
  };
  // Rows with result 1 compare the host as well, since a conversion that loses the fraction still
  // stores the whole part.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    converter_test::check_out(c.column, c.field, c.host_type, c.host_length, c.frac, c.result,
                              c.host);
  }
}

// The last argument is the storage really present, here two bytes, against types that need four
// and eight. The length passed alongside is correct for each type, so only the storage can cause
// the refusal.
TEST_F(NumberConverters, FixedSizeHostTypesRefuseSmallerStorage) {
  Field f(sfi(1, 2, 16, 10, 0, 7, 1));
  f.load("00 C1 70 00 00 00 00");
  Guarded host(2);
  EXPECT_EQ(converter_test::from_field(f, htype_int4, host.data(), 4, 0, 2), conv_invalid);
  EXPECT_EQ(converter_test::from_field(f, htype_float8, host.data(), 8, 0, 2), conv_invalid);
  // The other direction is checked too, because reading four bytes out of two would run past the
  // host variable just as writing would.
  EXPECT_EQ(converter_test::to_field(f, htype_int4, host.data(), 4, 0, 2), conv_invalid);
  EXPECT_TRUE(host.guards_intact());
  // The test never fills the host variable, so A5 A5 is the content Guarded gave it, and nothing
  // was stored before the refusal.
  EXPECT_EQ(host.hex(2), "A5 A5");
}

TEST_F(NumberConverters, DescriptionsTooShortForTheirDigitsAreRefused) {
  // 18 digits take 10 bytes; a field of 4 value bytes cannot hold them.
  Field f(sfi(1, 2, 0, 18, 0, 5, 1));
  int32_t v = 5;
  // The value 5 needs a single digit and would fit. The description is refused for the digits it
  // declares, before the field is written.
  EXPECT_EQ(converter_test::to_field(f, htype_int4, &v, 4), conv_invalid);
  EXPECT_TRUE(f.buf->guards_intact());
  f.load("00 C1 50 00 00");
  EXPECT_EQ(converter_test::from_field(f, htype_int4, &v, 4), conv_invalid);
  EXPECT_EQ(v, 5);
}

// Types and lengths are valid in these calls, so the null address is the one thing left to refuse.
// It has its own result, conv_no_address, in both directions and for number text as well.
TEST_F(NumberConverters, MissingAddress) {
  Field f(sfi(1, 2, 16, 10, 0, 7, 1));
  EXPECT_EQ(converter_test::to_field(f, htype_int4, nullptr, 4), conv_no_address);
  EXPECT_EQ(converter_test::from_field(f, htype_int4, nullptr, 4), conv_no_address);
  EXPECT_EQ(converter_test::from_field(f, htype_number_text, nullptr, 20), conv_no_address);
}

// p04col1toindi writes an indicator value and leaves in info the type and the from_indicator
// converter that belongs to it. Reading back through info.from_indicator is therefore possible
// only after that call.
TEST(IndicatorConverters, EveryNumericType) {
  colinfotype info{};
  // One info serves all rows, beginning without a type. Neighbouring rows differ in type, so a
  // converter kept from the row before would show up in the next one.
  info.indicator_type = htype_none;
  info.colio = 2;
  struct Case {
    int16_t type;
    int16_t length;
    int16_t frac;
    int32_t value;
    std::string image;
  };
  // For the zoned types with a separate sign the length includes the sign: -12 in length 4 is
  // "-012", while plain zoned needs 3 for "012". The packed image contains zero bytes, so its
  // length is given explicitly.
  const Case cases[] = {
      {htype_int2, 2, 0, -1, host_bytes<int16_t>(-1)},
      {htype_int4, 4, 0, 300000, host_bytes<int32_t>(300000)},
      {htype_float4, 4, 0, -2, host_bytes<float>(-2.0F)},
      {htype_float8, 8, 0, 12, host_bytes<double>(12.0)},
      {htype_float8b, 8, 0, 12, host_bytes<double>(12.0)},
      {htype_packed, 5, 0, -1, std::string("\x00\x00\x1D", 3)},
      {htype_zoned, 3, 0, 12, "012"},
      {htype_lszoned, 4, 0, -12, "-012"},
      {htype_tszoned, 4, 0, 12, "012+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Sized exactly to the expected image, so that a converter writing one byte more damages a
    // guard.
    Guarded ind(c.image.size());
    EXPECT_EQ(p04col1toindi(&info, c.value, ind.data(), c.type, c.length, c.frac), conv_ok);
    EXPECT_EQ(info.indicator_type, c.type);
    EXPECT_EQ(ind.str(c.image.size()), c.image);
    EXPECT_TRUE(ind.guards_intact());
    int32_t back = 0;
    EXPECT_EQ(info.from_indicator(&back, ind.data(), c.length, c.frac), conv_ok);
    EXPECT_EQ(back, c.value);
  }
  // A real too large for an indicator value is no indicator value.
  double huge = 1e12;
  // 1e12 is far above 2147483647, the largest int32_t. The 7 must survive, which shows that no
  // cut-off value is stored.
  int32_t back = 7;
  EXPECT_EQ(p04fromflo8(&back, &huge, 8, 0), conv_invalid);
  EXPECT_EQ(back, 7);
  // A type without indicator converters.
  EXPECT_EQ(p04col1toindi(&info, 1, &back, htype_char, 4, 0), conv_invalid);
  EXPECT_EQ(p04col1toindi(&info, 1, nullptr, htype_int4, 4, 0), conv_no_address);
}

}  // namespace
