// The kernel's own codecs of packet values: database numbers against the
// format's worked examples, their faults, rounding, and the field of every
// kernel type in both directions with its defined byte.
#include "kernel/value_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Each row is run in both directions: text to DecimalNumber to bytes, and the table's own bytes
// back to a DecimalNumber. With 123.45 the digits are 12345 and the exponent is 3, so the first
// byte is 0xC0 + 3 = 0xC3 and the nibbles are 1 2 3 4 5 and a spare 0. For -123.45 the first byte
// is 0x40 - 3 = 0x3D and the digits become 8 7 6 5 and 10 - 5 = 5.
TEST(DatabaseNumber, WorkedExamplesEncodeAndDecode) {
  struct Case {
    const char* value;
    int digits;
    Bytes bytes;
  } cases[] = {
      {"0", 5, {0x80, 0x00, 0x00, 0x00}},
      {"1", 5, {0xC1, 0x10, 0x00, 0x00}},
      {"-1", 5, {0x3F, 0x90, 0x00, 0x00}},
      {"0.5", 3, {0xC0, 0x50, 0x00}},
      {"-0.05", 3, {0x41, 0x50, 0x00}},
      {"100", 3, {0xC3, 0x10, 0x00}},
      {"-100", 3, {0x3D, 0x90, 0x00}},
      {"123.45", 5, {0xC3, 0x12, 0x34, 0x50}},
      {"-123.45", 5, {0x3D, 0x87, 0x65, 0x50}},
      {"32767", 5, {0xC5, 0x32, 0x76, 0x70}},
      {"-32768", 5, {0x3B, 0x67, 0x23, 0x20}},
      {"2147483647", 10, {0xCA, 0x21, 0x47, 0x48, 0x36, 0x47}},
      {"-2147483648", 10, {0x36, 0x78, 0x52, 0x51, 0x63, 0x52}},
      // Beyond the examples: the longest number, the exponent's ends.
      {"-12345678901234567890123456789012345678", 38,
       {0x1A, 0x87, 0x65, 0x43, 0x21, 0x09, 0x87, 0x65, 0x43, 0x21, 0x09, 0x87, 0x65, 0x43, 0x21,
        0x09, 0x87, 0x65, 0x43, 0x22}},
      {"1e62", 1, {0xFF, 0x10}},
      {"-1e-64", 1, {0x7F, 0x90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    DecimalNumber d;
    ASSERT_TRUE(decimal_from_text(c.value, &d));
    // The fill 0xEE is no part of an expected result, so a byte that encode_number leaves
    // unwritten, such as the zero padding after a short number, shows up in the comparison.
    Bytes out(number_bytes(c.digits), 0xEE);
    // This has to stop the test on a mismatch: decode_number below reads number_bytes(digits)
    // bytes from the table row, and a row that is too short would be read past its end.
    ASSERT_EQ(out.size(), c.bytes.size());
    ASSERT_TRUE(encode_number(d, c.digits, out.data()));
    EXPECT_EQ(out, c.bytes);
    DecimalNumber back;
    ASSERT_EQ(decode_number(c.bytes.data(), c.digits, &back), NumberFault::kNone);
    // The defaulted operator== compares sign, digits and exponent, so the decoder must return the
    // same normal form that the text parser made, not just an equal value.
    EXPECT_EQ(back, d);
  }
}

// A field of 5 digits has 6 nibbles, so the last one is spare. A value of 0x0F there is reported
// as kDigit, while 0x01 is kNotNormal, because the check for nibbles above 9 runs over the spare
// nibble too and comes first. In 0x3F 0x95 the stored 9 and 5 turn back into 9 - 9 = 0 and 10 - 5
// = 5, which is a number with a leading 0.
TEST(DatabaseNumber, MalformedNumbersAreToldApart) {
  struct Case {
    const char* name;
    Bytes bytes;  // 5 digits
    NumberFault fault;
  } cases[] = {
      {"digit above 9", {0xC3, 0x1A, 0x00, 0x00}, NumberFault::kDigit},
      {"digit above 9 past the digits", {0xC1, 0x10, 0x00, 0x0F}, NumberFault::kDigit},
      {"undefined", {0x00, 0x00, 0x00, 0x00}, NumberFault::kUndefined},
      {"first digit 0", {0xC3, 0x01, 0x00, 0x00}, NumberFault::kNotNormal},
      {"zero with digits", {0x80, 0x10, 0x00, 0x00}, NumberFault::kNotNormal},
      {"spare nibble of an odd length", {0xC1, 0x10, 0x00, 0x01}, NumberFault::kNotNormal},
      {"positive without digits", {0xC1, 0x00, 0x00, 0x00}, NumberFault::kNotNormal},
      {"negative without digits", {0x3F, 0x00, 0x00, 0x00}, NumberFault::kNotNormal},
      {"negative whose first digit is 0", {0x3F, 0x95, 0x00, 0x00}, NumberFault::kNotNormal},
  };
  for (const Case& c : cases) {
    DecimalNumber d;
    EXPECT_EQ(decode_number(c.bytes.data(), 5, &d), c.fault) << c.name;
  }
  // A number with more digits than its field has no encoding there.
  DecimalNumber d;
  // Four bytes have room for six nibbles, yet the sixth digit is refused: the limit is the
  // declared number of digits, not the space.
  ASSERT_TRUE(decimal_from_text("123456", &d));
  uint8_t out[4];
  EXPECT_FALSE(encode_number(d, 5, out));
  // Here the single digit would fit, but 1e64 is 0.1 * 10^65 and the exponent may be 63 at most.
  ASSERT_TRUE(decimal_from_text("1e64", &d));
  EXPECT_FALSE(encode_number(d, 5, out));
  // 100000 is held as the digit 1 with exponent 6, so a count of stored digits would let it pass.
  // The exponent is compared with the 5 digits instead.
  EXPECT_FALSE(encode_integer_number(100000, 5, out));
}

// The accepted texts show the normal form: "  +007.2500 " loses its blanks, sign and outer zeros
// and becomes the digits 725 with exponent 1. "-0.000" comes out as plain 0, since a zero keeps no
// sign. The refused ones stop at different points: no digit before the exponent, a second point, a
// letter left over, an "e" without digits, a blank after the sign.
TEST(DatabaseNumber, DecimalsFromTextsRealsAndIntegers) {
  struct Case {
    const char* text;
    bool ok;
    const char* plain;  // decimal_to_text of the result
  } cases[] = {
      {"  +007.2500 ", true, "7.25"}, {"-0.000", true, "0"},   {".5", true, "0.5"},
      {"12e3", true, "12000"},         {"1.5E-3", true, "0.0015"}, {"-1.", true, "-1"},
      {"", false, ""},                 {"1.2.3", false, ""},   {"12x", false, ""},
      {"e5", false, ""},               {"1e", false, ""},      {"- 1", false, ""},
  };
  for (const Case& c : cases) {
    DecimalNumber d;
    EXPECT_EQ(decimal_from_text(c.text, &d), c.ok) << c.text;
    // On a refusal the parser leaves d as it was, so there is no result to compare.
    if (c.ok) {
      EXPECT_EQ(decimal_to_text(d), c.plain) << c.text;
    }
  }
  DecimalNumber d;
  ASSERT_TRUE(decimal_from_double(0.1, &d));
  EXPECT_EQ(decimal_to_text(d), "0.1");  // the shortest text that reads back
  ASSERT_TRUE(decimal_from_double(-123.45, &d));
  EXPECT_EQ(decimal_to_text(d), "-123.45");
  EXPECT_FALSE(decimal_from_double(1.0 / 0.0, &d));
  // The lowest 64-bit integer is written as a subtraction because 9223372036854775808 without its
  // sign does not fit a long long. It also tests the conversion whose magnitude has no positive
  // int64_t.
  EXPECT_EQ(decimal_to_text(decimal_from_integer(-9223372036854775807LL - 1)),
            "-9223372036854775808");
  int64_t v;
  ASSERT_TRUE(decimal_from_text("-9223372036854775808", &d));
  ASSERT_TRUE(decimal_to_integer(d, &v));
  EXPECT_EQ(v, INT64_MIN);
  // The same digits without the minus sign are one above the largest int64_t, so the limit has to
  // depend on the sign.
  ASSERT_TRUE(decimal_from_text("9223372036854775808", &d));
  EXPECT_FALSE(decimal_to_integer(d, &v));
  ASSERT_TRUE(decimal_from_text("2.5", &d));
  EXPECT_FALSE(decimal_to_integer(d, &v));
}

// With a fraction of 0 or more, a value may have digits - fraction digits before the point.
// 123.455 keeps 3 + 2 = 5 digits, and the 5 that follows lifts 12345 to 12346. 999.995 carries
// through to 1000, which needs four integer digits where 5 - 2 = 3 are allowed, so it does not
// fit. With -1, digits counts significant digits and the size of the number does not matter.
TEST(DatabaseNumber, RoundingHalfAwayFromZeroToAFieldsDigits) {
  struct Case {
    const char* value;
    int digits, fraction;
    bool fits;
    const char* rounded;
  } cases[] = {
      {"123.455", 5, 2, true, "123.46"},  {"-123.455", 5, 2, true, "-123.46"},
      {"999.995", 5, 2, false, ""},       {"999.994", 5, 2, true, "999.99"},
      {"0.004", 5, 2, true, "0"},         {"0.005", 5, 2, true, "0.01"},
      {"0.0004", 3, 3, true, "0"},        {"12.5", 5, 0, true, "13"},
      {"99999.5", 5, 0, false, ""},       {"1234.5", 5, 1, true, "1234.5"},
      {"123456789", 3, -1, true, "123000000"}, {"0.99999", 3, -1, true, "1"},
  };
  for (const Case& c : cases) {
    DecimalNumber d;
    ASSERT_TRUE(decimal_from_text(c.value, &d));
    EXPECT_EQ(decimal_round(&d, c.digits, c.fraction), c.fits) << c.value;
    // When the rounding reports a misfit, d may already have been changed by it, so its text is
    // compared just for the rows that fit.
    if (c.fits) {
      EXPECT_EQ(decimal_to_text(d), c.rounded) << c.value;
    }
  }
}

// Eleven bytes are expected: the leading 1 and the 18 / 2 + 1 = 10 bytes of an 18-digit number.
// 250 is stored as the digits 25 with exponent 3, hence 0xC3 0x25, and -1 has its digit stored as
// 10 - 1 = 9.
TEST(DatabaseNumber, TheCountPartOfAReply) {
  uint8_t b[kCountPartSize];
  encode_count_part(1, b);
  EXPECT_EQ(Bytes(b, b + sizeof b), (Bytes{1, 0xC1, 0x10, 0, 0, 0, 0, 0, 0, 0, 0}));
  encode_count_part(-1, b);
  EXPECT_EQ(Bytes(b, b + sizeof b), (Bytes{1, 0x3F, 0x90, 0, 0, 0, 0, 0, 0, 0, 0}));
  encode_count_part(250, b);
  EXPECT_EQ(Bytes(b, b + sizeof b), (Bytes{1, 0xC3, 0x25, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// ---- Fields --------------------------------------------------------------------------------

Bytes text_field(uint8_t defined, const std::string& s, size_t width, uint8_t pad = ' ') {
  // The whole field is filled with the pad before the defined byte and the text are laid over it.
  // The text must not be longer than width, or the copy would run past the end of the vector.
  Bytes b(1 + width, pad);
  b[0] = defined;
  std::copy(s.begin(), s.end(), b.begin() + 1);
  return b;
}

FieldValue text(const std::string& s) {
  FieldValue v;
  v.kind = FieldValue::Kind::kText;
  v.bytes = s;
  return v;
}
// Text and blob share the bytes member, so a blob is a text value with its kind changed. A payload
// with a zero byte inside must come as a std::string with a given length, because a plain literal
// would end at that zero.
FieldValue blob(const std::string& s) {
  FieldValue v = text(s);
  v.kind = FieldValue::Kind::kBlob;
  return v;
}
FieldValue integer(int64_t i) {
  FieldValue v;
  v.kind = FieldValue::Kind::kInteger;
  v.integer = i;
  return v;
}
FieldValue real(double r) {
  FieldValue v;
  v.kind = FieldValue::Kind::kReal;
  v.real = r;
  return v;
}

// This text is what the tests compare, so it sets how exact they are. std::to_string prints a real
// with six decimals, which is why a third cut to ten digits is expected as 0.333333.
std::string show(const FieldValue& v) {
  switch (v.kind) {
    case FieldValue::Kind::kNull: return "NULL";
    case FieldValue::Kind::kInteger: return "int " + std::to_string(v.integer);
    case FieldValue::Kind::kReal: return "real " + std::to_string(v.real);
    case FieldValue::Kind::kText: return "text '" + v.bytes + "'";
    // A blob shows its size and not its content, so the test that uses it compares the bytes
    // separately.
    case FieldValue::Kind::kBlob: return "blob " + std::to_string(v.bytes.size());
  }
  return "?";
}

const ColumnType kChar10{kTypeChar, 10, 0};
const ColumnType kVarchar5{kTypeVarchar, 5, 0};
const ColumnType kByte4{kTypeByte, 4, 0};
// Five digits with two behind the point leave three before it, so 999.99 is the largest value that
// fits.
const ColumnType kFixed52{kTypeFixed, 5, 2};
// The fraction -1 sends this type through rounding to significant digits, here 10, in place of a
// fixed number of decimals.
const ColumnType kFloat10{kTypeFloat, 10, -1};
const ColumnType kSmallint{kTypeSmallint, 5, 0};
const ColumnType kInteger{kTypeInteger, 10, 0};
const ColumnType kDate{kTypeDate, 10, 0};
const ColumnType kTime{kTypeTime, 8, 0};
const ColumnType kTimestamp{kTypeTimestamp, 26, 0};
const ColumnType kBoolean{kTypeBoolean, 1, 0};
const ColumnType kLong{kTypeLong, 0, 0};

// Every type in both directions: the field the kernel writes for a value,
// and the value it reads back from that field.
TEST(Fields, EveryTypeWrittenAndReadBack) {
  // The rows spell out the complete field, defined byte and padding included. For 1.005001 in the
  // 5,2 type, 1 + 2 = 3 digits are kept, the next one is 5, so 100 becomes 101: 0xC1 0x10 0x10
  // 0x00, read back as 1.01. NULL rows still expect a padded body, blanks for characters and zeros
  // for numbers.
  struct Case {
    const char* name;
    ColumnType type;
    FieldValue value;  // what goes in (and, but for `stored`, comes back)
    Bytes field;
    // The field does not record what kind of value was written. An integer put into a character
    // field returns as text, and text put into a FIXED field returns as a number, so such rows
    // name their result here.
    const char* stored;  // show() of the value read back, when it differs
  } cases[] = {
      {"char", kChar10, text("DEADM"), text_field(0x20, "DEADM", 10), nullptr},
      {"char full", kChar10, text("0123456789"), text_field(0x20, "0123456789", 10), nullptr},
      {"char empty", kChar10, text(""), text_field(0x20, "", 10), nullptr},
      {"char keeps leading blanks", kChar10, text("  a"), text_field(0x20, "  a", 10), nullptr},
      {"varchar", kVarchar5, text("ab"), text_field(0x20, "ab", 5), nullptr},
      {"char of a number", kChar10, integer(-42), text_field(0x20, "-42", 10), "text '-42'"},
      {"byte", kByte4, blob(std::string("\x01\x00\xff", 3)),
       text_field(0x00, std::string("\x01\x00\xff", 3), 4, 0), nullptr},
      {"byte full", kByte4, blob("\x7f\x01\x02\x03"), text_field(0x00, "\x7f\x01\x02\x03", 4, 0),
       nullptr},
      {"fixed", kFixed52, real(123.45), {0x00, 0xC3, 0x12, 0x34, 0x50}, nullptr},
      {"fixed negative", kFixed52, real(-0.05), {0x00, 0x41, 0x50, 0x00, 0x00}, nullptr},
      {"fixed whole", kFixed52, integer(7), {0x00, 0xC1, 0x70, 0x00, 0x00}, nullptr},
      {"fixed rounds to its fraction", kFixed52, real(1.005001),
       {0x00, 0xC1, 0x10, 0x10, 0x00}, "real 1.010000"},
      {"fixed from text", kFixed52, text("-1.5"), {0x00, 0x3F, 0x85, 0x00, 0x00}, "real -1.500000"},
      {"float", kFloat10, real(0.1), {0x00, 0xC0, 0x10, 0x00, 0x00, 0x00, 0x00}, nullptr},
      {"float cut to its digits", kFloat10, real(1.0 / 3.0),
       {0x00, 0xC0, 0x33, 0x33, 0x33, 0x33, 0x33}, "real 0.333333"},
      {"float large", kFloat10, real(6.02e23), {0x00, 0xD8, 0x60, 0x20, 0x00, 0x00, 0x00},
       nullptr},
      {"smallint", kSmallint, integer(-32768), {0x00, 0x3B, 0x67, 0x23, 0x20}, nullptr},
      {"integer", kInteger, integer(2147483647), {0x00, 0xCA, 0x21, 0x47, 0x48, 0x36, 0x47},
       nullptr},
      {"integer zero", kInteger, integer(0), {0x00, 0x80, 0, 0, 0, 0, 0}, nullptr},
      {"date", kDate, text("2024-02-29"), text_field(0x20, "2024-02-29", 10), nullptr},
      {"time", kTime, text("23:59:59"), text_field(0x20, "23:59:59", 8), nullptr},
      {"timestamp", kTimestamp, text("1999-12-31 23:59:59.123456"),
       text_field(0x20, "1999-12-31 23:59:59.123456", 26), nullptr},
      {"boolean true", kBoolean, integer(1), {0x00, 0x01}, nullptr},
      {"boolean false", kBoolean, integer(0), {0x00, 0x00}, nullptr},
      {"null char", kChar10, FieldValue{}, text_field(0xFF, "", 10), nullptr},
      {"null number", kInteger, FieldValue{}, {0xFF, 0, 0, 0, 0, 0, 0}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both codec calls work on field_length bytes, the encoder on out and the decoder on the table
    // row, so a row of the wrong size has to end the test before either runs.
    ASSERT_EQ(static_cast<size_t>(field_length(c.type)), c.field.size());
    Bytes out(c.field.size(), 0xEE);
    encode_field(c.type, c.value, out.data());
    EXPECT_EQ(out, c.field);
    FieldValue back;
    // Decoding starts from the expected field and not from out, so an encoder error cannot feed
    // into this half of the test.
    ASSERT_EQ(decode_field(c.type, c.field.data(), &back), FieldFault::kNone);
    EXPECT_EQ(show(back), c.stored != nullptr ? c.stored : show(c.value));
    if (c.value.kind == FieldValue::Kind::kBlob && c.stored == nullptr) {
      // Trailing zero bytes are the field's padding, the others the value's.
      EXPECT_EQ(back.bytes, c.value.bytes);
    }
  }
}

// The rows fail for different reasons. 32768 has just the five digits a SMALLINT allows and is
// refused by its range, 1000 has four integer digits where FIXED 5,2 has three, 1e300 has exponent
// 301 against a maximum of 63, and "abc" and "yes" are not numbers. Text, bytes and dates that are
// too long are refused rather than cut.
TEST(Fields, ValuesTheTypeCannotTakeBecomeTheExceptionValue) {
  struct Case {
    const char* name;
    ColumnType type;
    FieldValue value;
  } cases[] = {
      {"char too long", kChar10, text("01234567890")},
      {"byte too long", kByte4, blob("12345")},
      {"fixed too large", kFixed52, real(1000)},
      {"fixed of a word", kFixed52, text("abc")},
      {"smallint too large", kSmallint, integer(32768)},
      {"integer too small", kInteger, integer(-2147483649LL)},
      {"float beyond the format", kFloat10, real(1e300)},
      {"boolean of a word", kBoolean, text("yes")},
      {"date too long", kDate, text("2024-01-01 00:00")},
      {"LONG in a field", kLong, text("x")},
  };
  for (const Case& c : cases) {
    Bytes out(static_cast<size_t>(field_length(c.type)), 0xEE);
    encode_field(c.type, c.value, out.data());
    EXPECT_EQ(out[0], 0xFE) << c.name;
    // The body must be overwritten even when the value is refused, so that no old buffer content
    // travels behind the exception byte.
    for (size_t i = 1; i < out.size(); ++i) EXPECT_NE(out[i], 0xEE) << c.name;
  }
  // Too small for the format is zero.
  Bytes out(static_cast<size_t>(field_length(kFloat10)));
  // 1e-300 has the exponent -299, below the lowest -63. It becomes an ordinary 0x80 zero with a
  // number's defined byte, unlike 1e300, which gets the exception byte.
  encode_field(kFloat10, real(1e-300), out.data());
  EXPECT_EQ(out, (Bytes{0x00, 0x80, 0, 0, 0, 0, 0}));
}

// A fault in the number's form and a number out of range are told apart. 0xCA 0x30 is a
// well-formed 3000000000 and exceeds 32 bits, 0xC5 0x40 is 40000 and exceeds 16 bits, and 0xC4
// 0x10 is 1000 with one integer digit too many. 2023-02-29 has the right shape but 2023 is no leap
// year. The exception byte, which encode_field does write, is refused when it is read.
TEST(Fields, FieldsTheClientMustNotSendAreRefused) {
  struct Case {
    const char* name;
    ColumnType type;
    Bytes field;
    FieldFault fault;
  } cases[] = {
      {"char with defined byte 0", kChar10, text_field(0x00, "abc", 10), FieldFault::kDefinedByte},
      {"char with the exception byte", kChar10, text_field(0xFE, "abc", 10),
       FieldFault::kDefinedByte},
      {"number with a blank defined byte", kInteger, {0x20, 0xC1, 0x10, 0, 0, 0, 0},
       FieldFault::kDefinedByte},
      {"byte with a blank defined byte", kByte4, {0x20, 1, 2, 3, 4}, FieldFault::kDefinedByte},
      {"LONG descriptor byte", kChar10, text_field(0xFC, "", 10), FieldFault::kDefinedByte},
      {"digit above 9", kInteger, {0x00, 0xC2, 0x1C, 0, 0, 0, 0}, FieldFault::kDigit},
      {"undefined number", kInteger, {0x00, 0x00, 0, 0, 0, 0, 0}, FieldFault::kNumber},
      {"unnormalised number", kInteger, {0x00, 0xC2, 0x01, 0, 0, 0, 0}, FieldFault::kNumber},
      {"integer beyond 32 bits", kInteger, {0x00, 0xCA, 0x30, 0, 0, 0, 0}, FieldFault::kOutOfRange},
      {"smallint beyond 16 bits", kSmallint, {0x00, 0xC5, 0x40, 0, 0}, FieldFault::kOutOfRange},
      {"fixed beyond its integer digits", kFixed52, {0x00, 0xC4, 0x10, 0, 0},
       FieldFault::kOutOfRange},
      {"boolean 2", kBoolean, {0x00, 0x02}, FieldFault::kBoolean},
      {"date of February 30", kDate, text_field(0x20, "2023-02-29", 10), FieldFault::kDate},
      {"date in another form", kDate, text_field(0x20, "29.02.2024", 10), FieldFault::kDate},
      {"time 24:00:00", kTime, text_field(0x20, "24:00:00", 8), FieldFault::kTime},
      {"timestamp without time", kTimestamp, text_field(0x20, "2024-01-01", 26),
       FieldFault::kTimestamp},
      {"timestamp with a letter", kTimestamp, text_field(0x20, "2024-01-01 10:00:00.12x", 26),
       FieldFault::kTimestamp},
      {"LONG value", kLong, Bytes(33, 0), FieldFault::kLong},
  };
  for (const Case& c : cases) {
    FieldValue v;
    EXPECT_EQ(decode_field(c.type, c.field.data(), &v), c.fault) << c.name;
  }
  // A timestamp with a shorter fraction is kept with six digits, so that
  // timestamps compare as texts; a blank field of a date is NULL only with
  // its NULL byte.
  FieldValue v;
  // The temporary field lives until the call has ended, and v holds its own copy of the text, so
  // the check on the next lines does not depend on it.
  ASSERT_EQ(decode_field(kTimestamp, text_field(0x20, "2024-01-01 10:00:00.5", 26).data(), &v),
            FieldFault::kNone);
  EXPECT_EQ(v.bytes, "2024-01-01 10:00:00.500000");
  ASSERT_EQ(decode_field(kTimestamp, text_field(0x20, "2024-01-01 10:00:00", 26).data(), &v),
            FieldFault::kNone);
  EXPECT_EQ(v.bytes, "2024-01-01 10:00:00.000000");
  // Once the blanks are trimmed the date is an empty text, which fails the length check of ten
  // characters.
  EXPECT_EQ(decode_field(kDate, text_field(0x20, "", 10).data(), &v), FieldFault::kDate);
}

}  // namespace
