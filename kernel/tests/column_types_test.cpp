// The kernel's data types: declared type names read into the type record,
// the field lengths and the short field infos the client decodes.
#include "kernel/column_types.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The cases fix the limits as well as the names. A length of 0 becomes 1, and FIXED(50,60) is held
// to 38 digits and 38 places, while CHAR(300) keeps its length. An argument on a type that takes
// none, a length that is no number or an unclosed bracket gives the default type as a whole, not
// the named type with a default length.
TEST(ColumnTypes, DeclaredNamesGiveTheKernelsTypes) {
  struct Case {
    const char* declared;
    ColumnType type;
  } cases[] = {
      {"CHAR(180)", {kTypeChar, 180, 0}},
      {"char ( 18 )", {kTypeChar, 18, 0}},
      {"CHARACTER", {kTypeChar, 1, 0}},
      {"CHAR(8) ASCII", {kTypeChar, 8, 0}},
      {"CHAR(0)", {kTypeChar, 1, 0}},
      {"CHAR(300)", {kTypeChar, 300, 0}},
      {"VARCHAR(40)", {kTypeVarchar, 40, 0}},
      {"CHAR BYTE(8)", {kTypeByte, 8, 0}},
      {"VARCHAR BYTE (20)", {kTypeByte, 20, 0}},
      {"FIXED(5,2)", {kTypeFixed, 5, 2}},
      {"DECIMAL(10, 0)", {kTypeFixed, 10, 0}},
      {"NUMERIC(7)", {kTypeFixed, 7, 0}},
      {"FIXED", {kTypeFixed, 5, 0}},
      {"FIXED(50,60)", {kTypeFixed, 38, 38}},
      {"FLOAT(10)", {kTypeFloat, 10, -1}},
      {"REAL", {kTypeFloat, 16, -1}},
      {"DOUBLE PRECISION", {kTypeFloat, 38, -1}},
      {"SMALLINT", {kTypeSmallint, 5, 0}},
      {"INTEGER", {kTypeInteger, 10, 0}},
      {"int", {kTypeInteger, 10, 0}},
      {"DATE", {kTypeDate, 10, 0}},
      {"TIME", {kTypeTime, 8, 0}},
      {"TIMESTAMP", {kTypeTimestamp, 26, 0}},
      {"BOOLEAN", {kTypeBoolean, 1, 0}},
      {"LONG", {kTypeLong, 0, 0}},
      {"LONG BYTE", {kTypeLongByte, 0, 0}},
      {"TEXT", {kTypeChar, 254, 0}},
      {"BLOB", {kTypeByte, 254, 0}},
      {"NUM", {kTypeFloat, 38, -1}},
      // Nothing, or a name the table does not know, is the default.
      {"", kDefaultType},
      {"WHATEVER(3)", kDefaultType},
      {"INTEGER(5)", kDefaultType},
      {"CHAR(x)", kDefaultType},
      {"CHAR(5", kDefaultType},
  };
  // Compares the complete record, so a wrong length or fraction fails as well as a wrong code.
  for (const Case& c : cases) EXPECT_EQ(column_type_from_declared(c.declared), c.type) << c.declared;
}

// A length byte holds up to 254 here. CHAR(254) still sends 254 and the field length 255, but
// CHAR(255) sends 0 and then its field length 256 as the two bytes 0 and 1.
TEST(ColumnTypes, ShortFieldInfosAsTheClientDecodesThem) {
  struct Case {
    const char* name;
    ColumnType type;
    int position;
    // In order: mode, io, type code, length, fraction, field length and the position in two bytes,
    // low byte first. Position 300 is thus 0x2C, 0x01.
    Bytes sfi;  // mode 1, io 0
  } cases[] = {
      {"char", {kTypeChar, 180, 0}, 1, {1, 0, 2, 180, 0, 181, 1, 0}},
      {"char at 239", {kTypeChar, 24, 0}, 239, {1, 0, 2, 24, 0, 25, 239, 0}},
      {"char of 254", {kTypeChar, 254, 0}, 2, {1, 0, 2, 254, 0, 255, 2, 0}},
      {"char of 255: the field length as i16", {kTypeChar, 255, 0}, 300,
       {1, 0, 2, 0, 0, 1, 0x2C, 0x01}},
      {"byte", {kTypeByte, 8, 0}, 1, {1, 0, 3, 8, 0, 9, 1, 0}},
      {"varchar", {kTypeVarchar, 40, 0}, 1, {1, 0, 17, 40, 0, 41, 1, 0}},
      {"fixed", {kTypeFixed, 5, 2}, 1, {1, 0, 0, 5, 2, 5, 1, 0}},
      {"fixed of 38", {kTypeFixed, 38, 0}, 1, {1, 0, 0, 38, 0, 21, 1, 0}},
      {"float: no fraction", {kTypeFloat, 16, -1}, 1, {1, 0, 1, 16, 0, 10, 1, 0}},
      {"smallint", {kTypeSmallint, 5, 0}, 1, {1, 0, 15, 5, 0, 5, 1, 0}},
      {"integer", {kTypeInteger, 10, 0}, 182, {1, 0, 16, 10, 0, 7, 182, 0}},
      {"date", {kTypeDate, 10, 0}, 1, {1, 0, 4, 10, 0, 11, 1, 0}},
      {"time", {kTypeTime, 8, 0}, 1, {1, 0, 5, 8, 0, 9, 1, 0}},
      {"timestamp", {kTypeTimestamp, 26, 0}, 1, {1, 0, 8, 26, 0, 27, 1, 0}},
      {"boolean", {kTypeBoolean, 1, 0}, 1, {1, 0, 23, 1, 0, 2, 1, 0}},
      {"LONG: a descriptor of 32 bytes", {kTypeLong, 0, 0}, 1, {1, 0, 11, 32, 0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    uint8_t sfi[8];
    write_short_field_info(c.type, 1, 0, c.position, sfi);
    // The name is printed on failure to tell which case broke, as the bytes alone would not.
    EXPECT_EQ(Bytes(sfi, sfi + 8), c.sfi) << c.name;
  }
}

TEST(ColumnTypes, FieldsLieOneBehindTheOtherFromPositionOne) {
  std::vector<FieldSpec> fields(3);
  fields[0].type = {kTypeChar, 180, 0};
  fields[1].type = {kTypeInteger, 10, 0};
  fields[2].type = {kTypeBoolean, 1, 0};
  // A field is its value plus the defined byte: 181 for CHAR(180), 7 for INTEGER and 2 for
  // BOOLEAN. The call returns their sum, 190, and writes the positions into the fields.
  EXPECT_EQ(layout_fields(&fields), 181 + 7 + 2);
  EXPECT_EQ(fields[0].position, 1);
  // The first field fills bytes 1 to 181, so the next starts at 182, and the one after it at 182 +
  // 7 = 189.
  EXPECT_EQ(fields[1].position, 182);
  EXPECT_EQ(fields[2].position, 189);
  std::vector<FieldSpec> none;
  // No fields make a row of length 0.
  EXPECT_EQ(layout_fields(&none), 0);
}

}  // namespace
