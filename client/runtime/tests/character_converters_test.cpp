// Converters of the character host types and of bytes as hexadecimal
// characters: padding, trailing pad characters, truncation, the escape
// field, unterminated C strings, length prefixes, the ANSI forms, double-
// byte fields, numbers written into character host variables (the exponent
// form made plain), and the storage bound that keeps every converter inside
// the caller's slot whatever host length it is given.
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

// The mode set by p04mode outlasts a test. It is set before each test for a known start and again
// afterwards, so that a test which switches it leaves nothing behind for others, such as the plain
// TEST at the end.
class CharacterConverters : public ::testing::Test {
 protected:
  void SetUp() override { p04mode(sqlmode_corvan); }
  void TearDown() override { p04mode(sqlmode_corvan); }
};

// Builds the host form of a varchar: a two-byte length in the machine's own byte order, then the
// characters. "XYZ" becomes 5 bytes, the length 3 first.
std::string prefixed16(const std::string& s) {
  auto n = static_cast<int16_t>(s.size());
  return std::string(reinterpret_cast<const char*>(&n), 2) + s;
}

// Host variable to packet field. A row gives the host bytes, the host length, the column, the
// result and the field image; rows whose value is refused outright have no image.
TEST_F(CharacterConverters, IntoThePacket) {
  struct Case {
    const char* what;
    int16_t host_type;
    std::string host;
    int32_t host_length;
    descriptor_test::bytes_t column;
    uint8_t result;
    const char* field;
  };
  // The field is one byte longer than the value: a lead byte, 20 for characters and 00 for bytes
  // and numbers, and then the value padded with blanks or zeros.
  const auto char5 = sfi(1, 0, 2, 5, 0, 6, 1);
  const auto char2 = sfi(1, 0, 2, 2, 0, 3, 1);
  // Same size as char2, but too long a value is an error here: "ABC" gives 6 where the ordinary
  // column reports 1 for a cut.
  const auto escape2 = sfi(1, 0, 18, 2, 0, 3, 1);
  const auto byte4 = sfi(1, 0, 3, 4, 0, 5, 1);
  // Two characters of two bytes each. A host length of 5 is rounded down to 4, so the fifth byte
  // is dropped without being reported as cut.
  const auto graphic2 = sfi(1, 0, 9, 2, 0, 5, 1);
  // In the varchar rows the host length includes the prefix: with 4, two bytes are left and a
  // stated length of 3 is refused. The number -123.45 is stored as a complement: the exponent byte
  // C3 becomes 100 - C3 = 3D in hexadecimal, the digits 12345 become 87655. A boolean takes the
  // byte, not the digit: '0' is 30 and gives 01. The literal "\x02" "ABC" is split because the
  // letters would otherwise be read as part of the escape.
  const Case cases[] = {
      {"C string padded", htype_charc, std::string("AB\0xyz", 6), 6, char5, 0, "20 41 42 20 20 20"},
      {"C string, length 0: strlen", htype_charc, std::string("ABC\0", 4), 0, char5, 0,
       "20 41 42 43 20 20"},
      {"C string without zero byte", htype_charc, "ABCDEFGHIJ", 10, char5, 7, nullptr},
      {"C string into byte field: host length", htype_charc, std::string("A\0B\0", 4), 4, byte4,
       0, "00 41 00 42 00"},
      {"fixed, trailing blanks do not count", htype_char, "AB   ", 5, char2, 0, "20 41 42"},
      {"fixed, cut", htype_char, "ABC", 3, char2, 1, "20 41 42"},
      {"ANSI fixed the same", htype_ansi_char, "ABC", 3, char2, 1, "20 41 42"},
      {"input-only fixed", htype_char_input, "AB", 2, char5, 0, "20 41 42 20 20 20"},
      {"escape field too long", htype_char, "ABC", 3, escape2, 6, "20 41 42"},
      {"escape field fits", htype_char, "AB ", 3, escape2, 0, "20 41 42"},
      {"varchar", htype_varchar, prefixed16("XYZ") + "??", 7, char5, 0, "20 58 59 5A 20 20"},
      {"varchar length passes the variable", htype_varchar, prefixed16("XYZ"), 4, char5, 3,
       nullptr},
      {"varchar negative length", htype_varchar, std::string("\xFF\xFF", 2), 2, char5, 3, nullptr},
      {"varchar1", htype_varchar1, "\x02" "ABC", 4, char5, 0, "20 41 42 20 20 20"},
      {"varchar4", htype_varchar4, std::string("\x01\0\0\0Z", 5), 5, char5, 0,
       "20 5A 20 20 20 20"},
      {"byte field zero-padded", htype_char, "AB", 2, byte4, 0, "00 41 42 00 00"},
      {"byte field, trailing zeros do not count", htype_char, std::string("ABCD\0\0", 6), 6,
       byte4, 0, "00 41 42 43 44"},
      {"double-byte, odd length rounded down", htype_char, "abcde", 5, graphic2, 0,
       "00 61 62 63 64"},
      {"double-byte cut", htype_char, "abcdef", 6, graphic2, 1, "00 61 62 63 64"},
      {"text into fixed-point", htype_charc, std::string("-123.45\0", 8), 8,
       sfi(1, 0, 0, 5, 2, 5, 1), 0, "00 3D 87 65 50"},
      {"text, not a number", htype_charc, std::string("1x\0", 3), 3, sfi(1, 0, 0, 5, 2, 5, 1), 3,
       nullptr},
      {"text into boolean", htype_char, "0", 1, sfi(1, 0, 23, 1, 0, 2, 1), 0, "00 01"},
      {"zero byte into boolean", htype_char, std::string(1, '\0'), 1, sfi(1, 0, 23, 1, 0, 2, 1), 0,
       "00 00"},
      {"date as text", htype_char, "2024-01-31", 10, sfi(1, 0, 4, 10, 0, 11, 1), 0,
       "20 32 30 32 34 2D 30 31 2D 33 31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    converter_test::check_in(c.column, c.host_type, c.host, c.host_length, 0, c.result, c.field);
  }
}

// In this mode the column decides: text for a number is incompatible, while the same text is still
// accepted for a boolean.
TEST_F(CharacterConverters, StrictModesRefuseTextForNumbers) {
  p04mode(sqlmode_db2);
  Field number(sfi(1, 0, 0, 5, 2, 5, 1));
  char text[] = "1.5";
  EXPECT_EQ(converter_test::to_field(number, htype_charc, text, 4), conv_incompatible);
  Field boolean(sfi(1, 0, 23, 1, 0, 2, 1));
  EXPECT_EQ(converter_test::to_field(boolean, htype_charc, text, 4), conv_ok);
  // The missing address is reported although the types are incompatible too, so the address is
  // checked first.
  EXPECT_EQ(converter_test::to_field(number, htype_charc, nullptr, 4), conv_no_address);
}

// The same call with host length 0 under two modes: first an empty value, then the text up to its
// zero byte.
TEST_F(CharacterConverters, OracleModesTakeAMissingLengthFromTheVariable) {
  Field f(sfi(1, 0, 2, 5, 0, 6, 1));
  Guarded host(8);
  host.set(std::string("ABC\0", 4));
  // The last argument is the storage behind the address, 8 bytes. It limits the search for the
  // zero byte once the mode allows one.
  EXPECT_EQ(converter_test::to_field(f, htype_char, host.data(), 0, 0, 8), conv_ok);
  EXPECT_EQ(f.hex(), "20 20 20 20 20 20");  // length 0: an empty value
  p04mode(sqlmode_oracle);
  EXPECT_EQ(converter_test::to_field(f, htype_char, host.data(), 0, 0, 8), conv_ok);
  EXPECT_EQ(f.hex(), "20 41 42 43 20 20");
  // Four characters fill the four bytes of storage, so the search ends without a zero byte and
  // must not go on behind it.
  Guarded full(4);
  full.set("ABCD");
  EXPECT_EQ(converter_test::to_field(f, htype_char, full.data(), 0, 0, 4), conv_unterminated);
}

// Packet field to host variable. The 0xEE start value makes visible which bytes a converter wrote
// and which it left alone.
TEST_F(CharacterConverters, OutOfThePacket) {
  struct Case {
    const char* what;
    descriptor_test::bytes_t column;
    const char* field;
    int16_t host_type;
    int32_t host_length;
    uint8_t result;
    std::string host;  // what the host variable holds after it (it starts as 0xEE bytes)
  };
  const auto char5 = sfi(1, 1, 2, 5, 0, 6, 1);
  const auto byte4 = sfi(1, 1, 3, 4, 0, 5, 1);
  const char* ab = "20 41 42 20 20 20";
  // The ANSI forms measure the column, not the value: "AB" from a 5-character column is reported
  // as cut in 3 bytes, and the C form needs 5 + 1 = 6. The other forms measure the value without
  // its trailing pad. Varchar lengths include the prefix: 6 leaves 4 bytes, filled with AB and two
  // blanks, while the stored length stays 2. The digit bytes 3F 90 are -1, which does not fit one
  // character and gives "#".
  const Case cases[] = {
      {"fixed padded", char5, ab, htype_char, 10, 0, "AB        "},
      {"fixed cut", char5, "20 41 42 43 44 45", htype_char, 3, 1, "ABC"},
      {"C string", char5, ab, htype_charc, 10, 0, std::string("AB\0      \xEE\xEE", 11)},
      {"C string cut", char5, "20 41 42 43 44 45", htype_charc, 4, 1, std::string("ABC\0", 4)},
      {"C string of one byte holds the zero byte", char5, ab, htype_charc, 1, 1,
       std::string(1, '\0')},
      {"ANSI fixed: a longer column is cut", char5, ab, htype_ansi_char, 3, 1, "AB "},
      {"ANSI fixed fits", char5, ab, htype_ansi_char, 5, 0, "AB   "},
      {"ANSI C string: zero in the last byte", char5, ab, htype_ansi_charc, 6, 0,
       std::string("AB   \0", 6)},
      {"ANSI C string too short for the column", char5, ab, htype_ansi_charc, 5, 1,
       std::string("AB  \0", 5)},
      {"varchar", char5, ab, htype_varchar, 6, 0, prefixed16("AB") + "  "},
      {"varchar cut", char5, "20 41 42 43 44 45", htype_varchar, 4, 1, prefixed16("AB")},
      {"varchar of two bytes: only the length", char5, ab, htype_varchar, 2, 1,
       prefixed16("")},
      {"varchar1", char5, ab, htype_varchar1, 4, 0, "\x02" "AB "},
      {"varchar4", char5, ab, htype_varchar4, 6, 0, std::string("\x02\0\0\0AB", 6)},
      {"byte column: zeros trimmed", byte4, "00 41 42 00 00", htype_varchar, 6, 0,
       prefixed16("AB") + std::string(2, '\0')},
      {"byte column into a C string: no zero byte", byte4, "00 41 42 00 00", htype_charc, 4, 0,
       std::string("AB\0\0", 4)},
      {"boolean copies its byte", sfi(1, 1, 23, 1, 0, 2, 1), "00 01", htype_char, 1, 0,
       std::string(1, '\1')},
      {"fixed-point as text", sfi(1, 1, 0, 5, 2, 5, 1), "00 C3 12 34 50", htype_char, 10, 0,
       "    123.45"},
      {"fixed-point as C string", sfi(1, 1, 0, 5, 2, 5, 1), "00 3D 87 65 50", htype_charc, 8, 0,
       std::string("-123.45\0", 8)},
      {"negative number into one character", sfi(1, 1, 0, 5, 2, 5, 1), "00 3F 90 00 00",
       htype_char, 1, 3, "#"},
      {"float as text", sfi(1, 1, 1, 3, 0, 4, 1), "00 C3 12 50", htype_char, 12, 0,
       "         125"},
      {"date", sfi(1, 1, 4, 10, 0, 11, 1), "20 32 30 32 34 2D 30 31 2D 33 31", htype_char, 10, 0,
       "2024-01-31"},
      {"input-only type has no output", char5, ab, htype_char_input, 5, 3, std::string(5, '\xEE')},
      {"unknown type", char5, ab, 8, 5, 3, std::string(5, '\xEE')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    converter_test::check_out(c.column, c.field, c.host_type, c.host_length, 0, c.result, c.host);
  }
}

TEST_F(CharacterConverters, AnsiModeTurnsCharacterCodes) {
  // The value moves turn 6 and 7 into 31 and 28 in mode 3; the converters
  // themselves are those of the table.
  Field f(sfi(1, 1, 2, 5, 0, 6, 1));
  f.load("20 41 42 20 20 20");
  Guarded host(3, 0xEE);
  // The value AB fits the 3 bytes, so this form succeeds. The ANSI form below, given the same
  // field and storage, reports a cut because the column has 5 characters. No mode is switched: the
  // caller picks the type.
  EXPECT_EQ(converter_test::from_field(f, htype_char, host.data(), 3, 0, 3), conv_ok);
  EXPECT_EQ(host.str(3), "AB ");
  EXPECT_EQ(converter_test::from_field(f, htype_ansi_char, host.data(), 3, 0, 3), conv_truncated);
}

// The driver's slots: a byte column of n bytes gets a slot of n + 3 bytes
// but a host length of n + 5 (type 15); a double-byte column holds two
// bytes a character. Whatever the host length, nothing passes the slot.
TEST_F(CharacterConverters, VaryingStringsStayInsideTheSlot) {
  // With n = 10 the slot has 13 bytes but the host length says 15. Behind the two-byte prefix only
  // 11 bytes exist, not the 13 that the host length promises.
  const int n = 10;
  Field bytes(sfi(1, 1, 3, n, 0, n + 1, 1));
  bytes.load("00 01 02 03 04 05 06 07 08 09 0A");
  Guarded slot(n + 3, 0xEE);
  EXPECT_EQ(converter_test::from_field(bytes, htype_varchar, slot.data(), n + 5, 0, n + 3),
            conv_ok);
  EXPECT_TRUE(slot.guards_intact());
  int16_t length = 0;
  std::memcpy(&length, slot.data(), 2);
  EXPECT_EQ(length, n);
  // The length 10 with its low byte first, the ten bytes, and one zero as padding in the last byte
  // of the slot.
  EXPECT_EQ(slot.hex(n + 3), "0A 00 01 02 03 04 05 06 07 08 09 0A 00");

  // A double-byte column of 10 characters (20 bytes) in the same slot.
  Field twin(descriptor_test::sfi_wide(1, 1, 9, 2 * n + 1, 1));
  std::string image = "00";
  // Appends the bytes 40 to 4F and then 40 to 43, twenty in all, so that neighbouring bytes
  // differ.
  for (int i = 0; i < 2 * n; ++i) image += " 4" + std::string(1, "0123456789ABCDEF"[i % 16]);
  twin.load(image);
  Guarded twin_slot(n + 3, 0xEE);
  EXPECT_EQ(converter_test::from_field(twin, htype_varchar, twin_slot.data(), n + 5, 0, n + 3),
            conv_truncated);
  EXPECT_TRUE(twin_slot.guards_intact());
  std::memcpy(&length, twin_slot.data(), 2);
  // The 11 bytes behind the prefix hold five whole characters; the odd byte cannot take half of
  // one.
  EXPECT_EQ(length, 5);  // characters: ten bytes went into the slot

  // The same bound holds for every character code.
  for (int16_t type : {htype_char, htype_charc, htype_ansi_char, htype_ansi_charc, htype_varchar,
                       htype_varchar1, htype_varchar4, htype_hex}) {
    SCOPED_TRACE(type);
    // A missing length, the driver's 15 and an oversized 40, against 6 bytes of storage: the
    // smaller of the two limits has to win.
    for (int32_t host_length : {0, n + 5, 4 * n}) {
      Guarded small(6, 0xEE);
      uint8_t r = converter_test::from_field(twin, type, small.data(), host_length, 0, 6);
      EXPECT_TRUE(small.guards_intact()) << host_length;
      EXPECT_NE(r, conv_ok) << host_length;  // 20 bytes never fit 6
    }
  }
}

// For this type the host length counts bytes of the value, and each takes two characters in the
// host variable. Storage is counted in characters, so a length of 2 needs 4.
TEST_F(CharacterConverters, HexadecimalBytes) {
  Field f(sfi(1, 2, 3, 4, 0, 5, 1));
  Guarded host(4);
  host.set("0A1b");
  // Lower-case digits are accepted, and the two bytes missing from the field are filled with
  // zeros.
  EXPECT_EQ(converter_test::to_field(f, htype_hex, host.data(), 2, 0, 4), conv_ok);
  EXPECT_EQ(f.hex(), "00 0A 1B 00 00");
  host.set("0G");
  EXPECT_EQ(converter_test::to_field(f, htype_hex, host.data(), 1, 0, 4), conv_invalid);
  // More bytes than the field holds: refused, nothing past the field.
  Guarded big(10);
  big.set("0102030405");
  // Five bytes for a field of four. Unlike characters, which are cut, this is refused as an
  // overflow.
  EXPECT_EQ(converter_test::to_field(f, htype_hex, big.data(), 5, 0, 10), conv_overflow);
  EXPECT_TRUE(f.buf->guards_intact());
  // A host length whose characters pass the storage.
  EXPECT_EQ(converter_test::to_field(f, htype_hex, host.data(), 3, 0, 4), conv_invalid);

  f.load("00 0A 1B 00 FF");
  // Four bytes need eight characters, which fills the storage exactly and leaves no room for a
  // zero byte; none is written.
  Guarded out(8, 0xEE);
  EXPECT_EQ(converter_test::from_field(f, htype_hex, out.data(), 4, 0, 8), conv_ok);
  EXPECT_EQ(out.str(8), "0A1B00FF");
  Guarded cut(4, 0xEE);
  // Two of the four bytes are asked for, so the output stops after a whole byte, at four
  // characters.
  EXPECT_EQ(converter_test::from_field(f, htype_hex, cut.data(), 2, 0, 4), conv_truncated);
  EXPECT_EQ(cut.str(4), "0A1B");
  EXPECT_TRUE(cut.guards_intact());
  // A host length larger than the storage is bounded by the storage.
  EXPECT_EQ(converter_test::from_field(f, htype_hex, cut.data(), 40, 0, 4), conv_truncated);
  EXPECT_TRUE(cut.guards_intact());
  // A LONG descriptor is left alone.
  f.load("FC 0A 1B 00 FF");
  Guarded untouched(8, 0xEE);
  EXPECT_EQ(converter_test::from_field(f, htype_hex, untouched.data(), 4, 0, 8), conv_ok);
  // The result is conv_ok although nothing was written, so a caller cannot tell from the result
  // alone that the variable was filled.
  EXPECT_EQ(untouched.hex(1), "EE");

  // The hexadecimal type works with byte columns. A character column of the same size is refused
  // in both directions.
  Field text(sfi(1, 2, 2, 4, 0, 5, 1));
  EXPECT_EQ(converter_test::to_field(text, htype_hex, host.data(), 1, 0, 4), conv_invalid);
  EXPECT_EQ(converter_test::from_field(text, htype_hex, out.data(), 4, 0, 8), conv_invalid);
}

// Calls the number formatter directly, without a field or a mode, which is why it stands outside
// the fixture.
TEST(NumberText, ExponentFormBecomesPlainWhereItFits) {
  struct Case {
    const char* text;
    int32_t capacity;
    const char* host;
    uint8_t result;
  };
  // With a width of 12, "1.25E+02" has its point moved by two places and comes out as 125 behind
  // nine blanks. "  123.45" in 4 characters loses its leading blanks first and then its last
  // decimals: "123." with result 1. Capacity 0 sets no width, and the text is placed as it is.
  const Case cases[] = {
      {"1.25E+02", 12, "         125", 0},
      {"1.5E-03", 12, "         0.0", 0},
      {"1.2345678E+20", 16, "       1.234E+20", 0},
      {"1.00E+01", 8, "      10", 0},
      {"1.50E+00", 8, "     1.5", 0},
      {"-1.25E+02", 12, "        -125", 0},
      {"1.00000E-02", 12, "     0.01000", 0},
      {"  123.45", 10, "    123.45", 0},
      {"  123.45", 4, "123.", 1},
      {"1.25E+02", 3, "125", 1},
      {"-1.0E+00", 1, "-", 3},
      {"7", 0, "7", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // For capacity 0 the buffer is made as long as the expected text, so the guards stand right
    // behind it.
    const size_t width = c.capacity != 0 ? static_cast<size_t>(c.capacity) : std::strlen(c.host);
    Guarded host(width, 0xEE);
    int32_t placed = 0;
    EXPECT_EQ(p04ofltchr(c.text, static_cast<int32_t>(std::strlen(c.text)), host.chars(),
                         c.capacity, &placed),
              c.result);
    // After conv_invalid the content is not compared, so the text of such a row is not checked;
    // the guards still are.
    if (c.result != conv_invalid) {
      EXPECT_EQ(host.str(width), c.host);
    }
    EXPECT_TRUE(host.guards_intact());
  }
}

}  // namespace
