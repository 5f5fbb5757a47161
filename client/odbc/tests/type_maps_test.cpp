// Tests of the type maps: described kernel types with their slots, the
// host types and lengths the runtime gets, the default C types and C
// sizes, the catalog column patch of every kind, the type-name mapping of
// catalog rows, and the parameter bind array of one row of an array.
#include "client/odbc/type_maps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/odbc/handle_table.h"
#include "client/odbc/include/odbc.h"
#include "client/odbc/value_movement.h"

namespace {

// ---- Described column types -------------------------------------------------------------

TEST(TypeMaps, DescribedColumnTypes) {
  // The first three values after the label are what the kernel describes; the rest is what
  // describe_coltype must make of them.
  struct Case {
    const char* what;
    int16_t coltype;
    int32_t length;
    int16_t frac;
    int16_t sql_type;
    // Not always the described length: FLOAT(8) reports 15 digits, a double-byte column counts
    // bytes (10 characters give 20), and a TIMESTAMP reports 19 although its slot has 26 bytes.
    int32_t precision;
    // The bytes the value takes in the row buffer. CHAR(10) needs 11 with its NUL; a byte column
    // of 10 needs 13, two for the length word in front and one behind; FIXED(5,2) needs 5 + 3 = 8,
    // and FIXED(3,3) one more than that rule, 7. Dates and times have no room for a NUL.
    int32_t esq_len;
    uint16_t scale;
    const char* name;
  };
  const std::vector<Case> cases = {
      {"FIXED(5,2)", dtype_fixed, 5, 2, SQL_DECIMAL, 5, 8, 2, "DECIMAL"},
      {"FIXED(3,3): one more for the leading zero", dtype_fixed, 3, 3, SQL_DECIMAL, 3, 7, 3,
       "DECIMAL"},
      {"FLOAT(7)", dtype_float, 7, -1, SQL_REAL, 7, 4, 0, "REAL"},
      {"FLOAT(8)", dtype_float, 8, -1, SQL_FLOAT, 15, 8, 0, "FLOAT"},
      {"CHAR(10)", dtype_char, 10, 0, SQL_CHAR, 10, 11, 0, "CHAR"},
      {"a byte column of 10 bytes", dtype_byte, 10, 0, SQL_VARBINARY, 10, 13, 0, "CHAR () BYTE"},
      {"a double-byte column of 10 characters: 20 bytes", dtype_graphic, 10, 0, SQL_VARBINARY, 20,
       23, 0, "CHAR () BYTE"},
      {"the second double-byte kind", dtype_vargraphic, 4, 0, SQL_VARBINARY, 8, 11, 0,
       "CHAR () BYTE"},
      {"DATE", dtype_date, 10, 0, SQL_DATE, 10, 10, 0, "DATE"},
      {"TIME", dtype_time, 8, 0, SQL_TIME, 8, 8, 0, "TIME"},
      {"TIMESTAMP", dtype_timestamp, 26, 0, SQL_TIMESTAMP, 19, 26, 0, "TIMESTAMP"},
      {"LONG", dtype_long_char, 0, 0, SQL_LONGVARCHAR, 32767, 32767, 0, "LONG"},
      {"rest of the data part", dtype_varying, 100, 0, SQL_LONGVARCHAR, 32767, 32767, 0, "LONG"},
      {"LONG, second form", dtype_long2_char, 0, 0, SQL_LONGVARCHAR, 32767, 32767, 0, "LONG"},
      {"LONG BYTE", dtype_long_byte, 0, 0, SQL_LONGVARBINARY, 32767, 32767, 0, "LONG BYTE"},
      {"LONG, further kind", dtype_long_other2, 0, 0, SQL_LONGVARBINARY, 32767, 32767, 0,
       "LONG BYTE"},
      {"LONG BYTE, second form", dtype_long2_byte, 0, 0, SQL_LONGVARBINARY, 32767, 32767, 0,
       "LONG BYTE"},
      {"SMALLINT", dtype_smallint, 5, 0, SQL_SMALLINT, 5, 2, 0, "SMALLINT"},
      {"INTEGER", dtype_integer, 10, 0, SQL_INTEGER, 10, 4, 0, "INTEGER"},
      {"VARCHAR(20)", dtype_char2, 20, 0, SQL_VARCHAR, 20, 21, 0, "VARCHAR"},
      {"BOOLEAN", dtype_boolean, 1, 0, SQL_BIT, 1, 1, 0, "BOOLEAN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    described_type d{};
    // The 32767 is the size for LONG values. It replaces whatever length the kernel describes for
    // them, which is why the rows with lengths 0 and 100 both end at 32767.
    ASSERT_TRUE(describe_coltype(c.coltype, c.length, c.frac, 32767, d));
    EXPECT_EQ(c.sql_type, d.sql_type);
    EXPECT_EQ(c.precision, d.precision);
    EXPECT_EQ(c.esq_len, d.esq_len);
    EXPECT_EQ(c.scale, d.scale);
    EXPECT_STREQ(c.name, d.type_name);
  }
}

TEST(TypeMaps, KernelTypesTheDriverDoesNotKnowAndLengthsWithoutASlot) {
  described_type d{};
  // Two functions must agree on which types are unknown: describe_coltype returns false and
  // coltype_name a null pointer, which a caller has to check before using the name.
  for (int16_t coltype : {dtype_float2, dtype_escape, int16_t{21}, int16_t{22}, int16_t{24},
                          int16_t{99}, int16_t{-1}}) {
    EXPECT_FALSE(describe_coltype(coltype, 10, 0, 32767, d)) << coltype;
    EXPECT_EQ(nullptr, coltype_name(coltype, 10)) << coltype;
  }
  EXPECT_FALSE(describe_coltype(dtype_char, -1, 0, 32767, d)) << "negative length";
  EXPECT_FALSE(describe_coltype(dtype_date, 0, 0, 32767, d)) << "a slot of no bytes";
  // INT32_MAX / 2 + 1 is 1073741824; doubled to bytes it would be 2147483648, one more than an
  // int32_t holds, so it must be refused before the multiplication.
  EXPECT_FALSE(describe_coltype(dtype_graphic, INT32_MAX / 2 + 1, 0, 32767, d))
      << "a double-byte length past 32 bits";
  // A LONG buffer takes the size plus 3 bytes. With INT32_MAX - 2 the sum would pass INT32_MAX by
  // one.
  EXPECT_FALSE(describe_coltype(dtype_long_char, 0, 0, INT32_MAX - 2, d))
      << "a LONG size whose buffer would pass 32 bits";
}

TEST(TypeMaps, KernelTypesAsOdbcTypesByBufferLength) {
  // The way back from a kernel type to an ODBC type. Here the length is that of the buffer in
  // bytes, not in digits as in the description: a float of 4 bytes is REAL, a longer one FLOAT.
  struct Case {
    int16_t esq_type;
    int32_t esq_len;
    int16_t result;
    int16_t sql_type;
  };
  const std::vector<Case> cases = {
      {dtype_float, 4, 1, SQL_REAL},    {dtype_float, 5, 1, SQL_FLOAT},
      {dtype_float, 8, 1, SQL_FLOAT},   {dtype_fixed, 8, 1, SQL_DECIMAL},
      {dtype_byte, 13, 1, SQL_VARBINARY}, {dtype_long_byte, 32767, 1, SQL_LONGVARBINARY},
      {dtype_escape, 10, 0, -99},       {dtype_float2, 4, 0, -99},
  };
  for (const Case& c : cases) {
    // A value no mapping yields. Finding it again after a refused type proves that sql_type was
    // not written, although length and scale were.
    int16_t sql_type = -99;
    int32_t length = 0;
    uint16_t scale = 0;
    EXPECT_EQ(c.result, apgstys(c.esq_type, c.esq_len, 3, &sql_type, &length, &scale)) << c.esq_type;
    EXPECT_EQ(c.sql_type, sql_type) << c.esq_type;
    EXPECT_EQ(c.esq_len, length) << "copied in any case";
    EXPECT_EQ(3, scale);
  }
}

// ---- Host-variable types ---------------------------------------------------------------

TEST(TypeMaps, HostTypesAndLengthsByOdbcType) {
  struct Case {
    int16_t sql_type;
    int32_t esq_len;
    int16_t result;
    int16_t host_type;
    // Equal to the slot for most types, but REAL and FLOAT give digits, 7 and 15, for slots of 4
    // and 8 bytes. Code that needs bytes must not take this value for them.
    int32_t host_length;
  };
  const std::vector<Case> cases = {
      {SQL_CHAR, 11, 1, htype_charc, 11},
      {SQL_VARCHAR, 21, 1, htype_charc, 21},
      {SQL_DECIMAL, 8, 1, htype_charc, 8},
      {SQL_NUMERIC, 8, 1, htype_charc, 8},
      {SQL_BIT, 1, 1, htype_charc, 1},
      {SQL_INTEGER, 4, 1, htype_int4, 4},
      {SQL_SMALLINT, 2, 1, htype_int2, 2},
      {SQL_REAL, 4, 1, htype_float4, 7},
      {SQL_FLOAT, 8, 1, htype_float8, 15},
      {SQL_DOUBLE, 8, 1, htype_float8, 15},
      {SQL_DATE, 10, 1, htype_char, 10},
      {SQL_TIMESTAMP, 26, 1, htype_char, 26},
      // LONG values: one byte of their buffer of esq_len + 3 stays for the NUL.
      {SQL_LONGVARCHAR, 32767, 1, htype_varchar, 32769},
      {SQL_LONGVARBINARY, 32767, 1, htype_varchar, 32769},
      // A byte column of 10 bytes: its slot of 13 bytes is its host length,
      // so the runtime's padding to the host length stays inside the slot.
      {SQL_VARBINARY, 13, 1, htype_varchar, 13},
      {SQL_BINARY, 13, 1, htype_varchar, 13},
      // Refused, the host length set all the same.
      {SQL_TINYINT, 1, 0, -7, 1},
      {SQL_BIGINT, 20, 0, -7, 20},
  };
  for (const Case& c : cases) {
    attr_array e{};
    e.sql_type = c.sql_type;
    e.esq_len = c.esq_len;
    // Markers again: for the two refused types the host type must still be -7 afterwards, while
    // the host length has been overwritten with esq_len.
    int16_t host_type = -7;
    int32_t host_length = -7;
    EXPECT_EQ(c.result, apgstyh(&e, &host_type, &host_length)) << c.sql_type;
    EXPECT_EQ(c.host_type, host_type) << c.sql_type;
    EXPECT_EQ(c.host_length, host_length) << c.sql_type;
  }
}

TEST(TypeMaps, SlotsAndVaryingCapacities) {
  // Both kinds of varying value have a length word in front, but esq_len means different things.
  // For a byte column it is the whole slot, 13; for a LONG it is the data alone, 32767, and the
  // buffer is 3 bytes larger.
  attr_array byte_column{};
  byte_column.sql_type = SQL_VARBINARY;
  byte_column.esq_len = 13;
  attr_array long_column{};
  long_column.sql_type = SQL_LONGVARCHAR;
  long_column.esq_len = 32767;
  EXPECT_EQ(13, value_slot_size(byte_column));
  EXPECT_EQ(32770, value_slot_size(long_column)) << "the LONG buffer";
  // What the runtime reads and writes behind the length word.
  EXPECT_EQ(11, varying_capacity(SQL_VARBINARY, 13));
  EXPECT_EQ(32767, varying_capacity(SQL_LONGVARCHAR, 32767));
  EXPECT_EQ(0, varying_capacity(SQL_CHAR, 11));
}

// ---- C types --------------------------------------------------------------------------

TEST(TypeMaps, DefaultCTypesAndSizes) {
  // apgstyc turns the C type and length an application gave into the ones really used. A length
  // given with SQL_C_DEFAULT counts only for character and binary results; fixed-size types take
  // their own size, so INTEGER with 100 becomes a long of 4 bytes.
  struct Case {
    const char* what;
    int16_t c_type;
    int32_t c_len;
    int16_t sql_type;
    int16_t real_type;
    int32_t real_len;
  };
  // The value the labels call -5: it asks for the column's own length instead of giving one. With
  // a C type that has neither a known size nor a length from the column, such as 42, it is passed
  // on unchanged.
  const int32_t col = length_of_column;
  const std::vector<Case> cases = {
      {"DEFAULT for NUMERIC: character with the given length", SQL_C_DEFAULT, 30, SQL_NUMERIC,
       SQL_C_CHAR, 30},
      {"... and with -5 the SQL length", SQL_C_DEFAULT, col, SQL_NUMERIC, SQL_C_CHAR, 12},
      {"DEFAULT for INTEGER: a long of 4 bytes", SQL_C_DEFAULT, 100, SQL_INTEGER, SQL_C_LONG, 4},
      {"DEFAULT for VARBINARY", SQL_C_DEFAULT, 50, SQL_VARBINARY, SQL_C_BINARY, 50},
      {"DEFAULT for LONGVARCHAR", SQL_C_DEFAULT, 50, SQL_LONGVARCHAR, SQL_C_CHAR, 50},
      {"DEFAULT for BIGINT", SQL_C_DEFAULT, 50, SQL_BIGINT, SQL_C_CHAR, 50},
      {"DEFAULT for DATE", SQL_C_DEFAULT, 50, SQL_DATE, SQL_C_DATE, 6},
      {"DEFAULT for TIME", SQL_C_DEFAULT, 50, SQL_TIME, SQL_C_TIME, 6},
      {"DEFAULT for TIMESTAMP", SQL_C_DEFAULT, 50, SQL_TIMESTAMP, SQL_C_TIMESTAMP, 16},
      {"DEFAULT for BIT", SQL_C_DEFAULT, 50, SQL_BIT, SQL_C_BIT, 1},
      {"DEFAULT for FLOAT", SQL_C_DEFAULT, 50, SQL_FLOAT, SQL_C_DOUBLE, 8},
      // A C type code in the SQL type's place: the size of that C type.
      {"size of SQL_C_SLONG", SQL_C_DEFAULT, 100, SQL_C_SLONG, SQL_C_LONG, 4},
      {"size of SQL_C_ULONG", SQL_C_DEFAULT, 100, SQL_C_ULONG, SQL_C_LONG, 4},
      {"size of SQL_C_USHORT", SQL_C_DEFAULT, 100, SQL_C_USHORT, SQL_C_SHORT, 2},
      {"size of SQL_C_STINYINT", SQL_C_DEFAULT, 100, SQL_C_STINYINT, SQL_C_TINYINT, 1},
      {"size of SQL_C_UTINYINT", SQL_C_DEFAULT, 100, SQL_C_UTINYINT, SQL_C_TINYINT, 1},
      {"size of SQL_C_FLOAT", SQL_C_DEFAULT, 100, SQL_C_FLOAT, SQL_C_FLOAT, 4},
      {"size of SQL_C_DOUBLE", SQL_C_DEFAULT, 100, SQL_C_DOUBLE, SQL_C_DOUBLE, 8},
      {"size of SQL_C_CHAR: the given length", SQL_C_DEFAULT, 100, SQL_C_CHAR, SQL_C_CHAR, 100},
      {"size of SQL_C_BINARY", SQL_C_DEFAULT, 100, SQL_C_BINARY, SQL_C_BINARY, 100},
      {"size of SQL_C_DEFAULT", SQL_C_DEFAULT, 100, SQL_C_DEFAULT, SQL_C_DEFAULT, 100},
      // -5 never replaces a bound C type.
      {"SHORT with -5 stays SHORT, 2 bytes", SQL_C_SHORT, col, SQL_INTEGER, SQL_C_SHORT, 2},
      {"DOUBLE with -5 into CHAR", SQL_C_DOUBLE, col, SQL_CHAR, SQL_C_DOUBLE, 8},
      {"CHAR with -5 takes the column's length", SQL_C_CHAR, col, SQL_INTEGER, SQL_C_CHAR, 12},
      {"BINARY with -5 takes the column's length", SQL_C_BINARY, col, SQL_VARBINARY, SQL_C_BINARY,
       12},
      {"a bound type and length stand", SQL_C_LONG, 100, SQL_CHAR, SQL_C_LONG, 100},
      {"an unknown C type stands with -5", 42, col, SQL_CHAR, 42, col},
      {"DEFAULT for a type without a C type", SQL_C_DEFAULT, 7, 77, SQL_C_DEFAULT, 7},
  };
  for (const Case& c : cases) {
    int16_t real_type = 0;
    int32_t real_len = 0;
    // The 12 is the SQL length for every case. It may appear as a result only where the length was
    // left to the column and the C type is character or binary.
    apgstyc(c.c_type, c.c_len, c.sql_type, 12, 3, &real_type, &real_len);
    EXPECT_EQ(c.real_type, real_type) << c.what;
    EXPECT_EQ(c.real_len, real_len) << c.what;
  }
}

// ---- Catalog column patch ------------------------------------------------------------

// The columns of an sqlda as "V18" (coltype 17 and its length), "S", "I",
// or "-" for a column left as it was described (CHAR(40)).
std::string columns_of(const sqldatype* sqlda, int count) {
  std::string out;
  const sqlvartype* v = sqlda_entries(sqlda);
  for (int i = 0; i < count; ++i) {
    if (!out.empty()) out += ' ';
    // A V without a number is a column whose type was changed but whose described length of 40 was
    // kept; V18 or V254 means that both were changed.
    if (v[i].coltype == dtype_char2) {
      out += "V" + (v[i].collength == 40 ? std::string() : std::to_string(v[i].collength));
    } else if (v[i].coltype == dtype_smallint) {
      out += "S";
    } else if (v[i].coltype == dtype_integer) {
      out += "I";
    } else {
      out += "-";
    }
  }
  return out;
}

TEST(TypeMaps, CatalogColumnPatchOfEveryKind) {
  // Each string is the whole result for 15 columns, so it also proves which columns a kind leaves
  // alone. Kinds 1, 5 and 13 change nothing and still have to return API_OK.
  struct Case {
    uint16_t special;
    const char* columns;
  };
  const std::vector<Case> cases = {
      {1, "- - - - - - - - - - - - - - -"},
      {2, "V18 V V V V254 - - - - - - - - - -"},
      {3, "V18 V V V S V18 I I S S S V254 - - -"},
      {4, "V18 V V S V V S S V - I I V128 - -"},
      {5, "- - - - - - - - - - - - - - -"},
      {6, "S V128 S V128 I I S S - - - - - - -"},
      {7, "V18 V V S S S V254 S - - - - - - -"},
      {8, "V18 V V V S S V I I S S S V254 - -"},
      {9, "V18 V V V V V V V3 - - - - - - -"},
      {10, "V18 V V V V18 V V V S S S V V18 - -"},
      {11, "V18 V V V S V18 - - - - - - - - -"},
      {12, "V18 V V V V V V3 - - - - - - - -"},
      {13, "- - - - - - - - - - - - - - -"},
  };
  // The sqlda has a variable number of entries, so it is laid over raw memory of the size that
  // sqlda_size gives for 15 of them.
  std::vector<unsigned char> memory(sqlda_size(15));
  auto* sqlda = reinterpret_cast<sqldatype*>(memory.data());
  // The patch works in place. Without a new description for each kind, columns changed by the kind
  // before would show up in the next result.
  const auto fresh = [&] {
    sqlda_init(sqlda, 15);
    for (int i = 0; i < 15; ++i) {
      sqlda_entries(sqlda)[i].coltype = dtype_char;
      sqlda_entries(sqlda)[i].collength = 40;
    }
  };
  for (const Case& c : cases) {
    fresh();
    EXPECT_EQ(API_OK, pa06patch(sqlda, 15, c.special));
    EXPECT_EQ(c.columns, columns_of(sqlda, 15)) << "kind " << c.special;
  }
  // Only the first `count` columns are patched.
  fresh();
  // Kind 3 turns the fourth column into V and the fifth into S when all are offered. With a count
  // of 3 both must stay as described.
  pa06patch(sqlda, 3, 3);
  EXPECT_EQ("V18 V V - - -", columns_of(sqlda, 6));
}

// ---- Catalog type names ---------------------------------------------------------------

// A described and set-up SQLColumns row (14 columns after the patch, the
// precision nullable) whose type columns a test fills as the runtime would.
class ColumnsRow : public ::testing::Test {
 protected:
  // The steps build on each other: the patch settles types and lengths, apgpopu derives the
  // entries and the row size from them, and apgset puts addresses into a buffer of that size. A
  // patch after apgpopu would leave slots sized for the old types.
  void SetUp() override {
    memory.assign(sqlda_size(14), 0);
    sqlda = reinterpret_cast<sqldatype*>(memory.data());
    sqlda_init(sqlda, 14);
    sqlvartype* v = sqlda_entries(sqlda);
    for (int i = 0; i < 14; ++i) {
      v[i].coltype = dtype_char;
      v[i].collength = 18;
      v[i].colio = 1;
      v[i].colmode = 1;
    }
    // The kernel describes this column as FIXED(5). After the patch it is a two-byte integer, and
    // row() relies on that when it copies two bytes into the slot.
    v[4].coltype = dtype_fixed;  // DATA_TYPE
    v[4].collength = 5;
    sqlda->sqln = 14;
    pa06patch(sqlda, 14, special_columns);
    stmt.long_size = 32767;
    uint32_t size = 0;
    ASSERT_EQ(API_OK, apgpopu(sqlda, entries, 14, &size, &stmt));
    // Sized only once apgpopu has reported the size, and not to be resized after apgset, since the
    // entries then hold raw pointers into it.
    buffer.assign(size, 0);
    ASSERT_EQ(API_OK, apgset(sqlda, entries, 14, buffer.data(), size, 1));
  }
  // Writes straight into the slots, past the driver. A data type of 99 is the placeholder that
  // asks for the type name to be mapped; with another value the row has to come out as it went in.
  void row(const char* type_name, int16_t data_type, const char* code_type, bool null_precision,
           bool null_length = false) {
    std::strcpy(static_cast<char*>(entries[5].esq_ptr), type_name);
    std::memcpy(entries[4].esq_ptr, &data_type, 2);
    std::strcpy(static_cast<char*>(entries[13].esq_ptr), code_type);
    // The precision 77 is written even when the indicator says NULL. A test can thus tell a value
    // taken from the type table, such as 10 for DATE, from one that leaked out of the slot.
    const int32_t none = -1, some = 0, precision = 77;
    std::memcpy(entries[6].esq_ptr, &precision, 4);
    std::memcpy(entries[7].esq_ptr, &precision, 4);
    std::memcpy(entries[6].opt_null_ptr, null_precision ? &none : &some, 4);
    std::memcpy(entries[7].opt_null_ptr, null_length ? &none : &some, 4);
  }
  // Moves column `pos` as SQL_C_CHAR, the way SQLGetData does.
  std::string get(uint16_t pos) {
    char out[40] = {};
    int32_t used = 0;
    const uint16_t special = special_columns;
    // Without this a second get() of the same column would go on behind what was already moved
    // instead of starting from the first character.
    entries[pos - 1].moved_len = 0;
    // Positions count from 1 while entries count from 0. Handing over the kind of the catalog
    // result is what lets apmsmap map the row's type columns before it moves the value.
    apmsmap(entries, 14, pos, &special, SQL_C_CHAR, out, sizeof out, &used);
    return used == SQL_NULL_DATA ? "NULL" : out;
  }
  std::vector<unsigned char> memory;
  sqldatype* sqlda = nullptr;
  attr_array entries[14] = {};
  stmt_block stmt{};
  std::vector<unsigned char> buffer;
};

TEST_F(ColumnsRow, ByteCodeTypeGivesBinaryAndTheLocalName) {
  row("CHAR", 99, "BYTE", false);
  // This first call maps the whole row, not just its own column: the placeholder 99 becomes -2,
  // and the name read next is already the local one.
  EXPECT_EQ("-2", get(5));
  EXPECT_EQ("CHAR() BYTE", get(6));
  EXPECT_EQ("77", get(7)) << "a precision that is not NULL stays";
}

TEST_F(ColumnsRow, AsciiCodeTypeKeepsTheName) {
  row("CHAR", 99, "ASCII", false);
  // Read in the opposite order to the test above, since applications may fetch columns in any
  // order and must see the same mapped row.
  EXPECT_EQ("CHAR", get(6)) << "the type-name column moved first maps the row too";
  EXPECT_EQ("1", get(5));
}

TEST_F(ColumnsRow, ARowWithoutThePlaceholderIsDeliveredUnchanged) {
  // 12 is not the placeholder, so neither the BYTE code type nor the NULL precision may cause a
  // change.
  row("CHAR", 12, "BYTE", true);
  EXPECT_EQ("12", get(5));
  EXPECT_EQ("CHAR", get(6));
  EXPECT_EQ("NULL", get(7));
}

TEST_F(ColumnsRow, AnUnknownTypeNameKeepsThePlaceholder) {
  // SERIAL finds no entry to map to. The row is still delivered, with 99 left in the data type
  // column.
  row("SERIAL", 99, "", false);
  EXPECT_EQ("99", get(5));
  EXPECT_EQ("SERIAL", get(6));
}

TEST_F(ColumnsRow, ANullPrecisionOfADateBecomesItsPrecisionInBothColumns) {
  // Precision and length are both NULL here. Asking for column 7 fills in both from the type
  // table, so column 8 gives 10 as well, and 99 becomes 9, the code for a date.
  row("DATE", 99, "", true, true);
  EXPECT_EQ("10", get(7)) << "the precision column moved first";
  EXPECT_EQ("10", get(8));
  EXPECT_EQ("9", get(5));
}

TEST_F(ColumnsRow, OtherColumnsDoNotMapTheRow) {
  row("CHAR", 99, "BYTE", false);
  get(1);
  get(8);
  int16_t data_type = 0;
  // The slot is read directly because get(5) would itself trigger the mapping and hide whether
  // columns 1 and 8 had done so.
  std::memcpy(&data_type, entries[4].esq_ptr, 2);
  EXPECT_EQ(99, data_type);
}

TEST(TypeMaps, FixedAlwaysMapsToDecimal) {
  int matches = 0;
  for (const odbc_type_record& r : pa06ODBCTypes) {
    // Only the first record named FIXED is checked, so the order of such records in the table
    // matters: the DECIMAL one has to come before any other.
    if (std::strcmp(r.type_name, "FIXED") == 0 && matches++ == 0) {
      EXPECT_EQ(SQL_DECIMAL, r.sql_type);
      EXPECT_STREQ("DECIMAL", r.local_name);
    }
  }
  // The record with type 100 has to stay the last one; new type names belong in front of it.
  EXPECT_EQ(100, pa06ODBCTypes[odbc_type_count - 1].sql_type);
}

// ---- Parameter arrays --------------------------------------------------------------------

TEST(TypeMaps, TheThirdRowOfAParameterArray) {
  char values[100] = {};
  int32_t words[10] = {};
  // Three variants of one binding: complete, without a length word, and not bound. The moved_len
  // of 7 is a marker that must be cleared for the bound entries and kept for the unbound one.
  attr_array templ[3] = {};
  templ[0].bound = 1;
  templ[0].rgbValue = values;
  templ[0].pcbValue = words;
  templ[0].cbColDef = 10;
  templ[0].moved_len = 7;
  templ[1] = templ[0];
  templ[1].pcbValue = nullptr;
  templ[2] = templ[0];
  templ[2].bound = 0;
  attr_array work[3];
  std::memcpy(work, templ, sizeof work);
  // The last argument is a row number counted from 1. Row 3 lies two rows on: the value moves by 2
  // * 10 = 20 bytes, cbColDef being the step, and the length word by 2 * 4 = 8.
  pa06SetAttrAddr(templ, work, 3, 0, 0, 3);
  EXPECT_EQ(values + 20, work[0].rgbValue);
  EXPECT_EQ(reinterpret_cast<char*>(words) + 8, reinterpret_cast<char*>(work[0].pcbValue));
  EXPECT_EQ(0, work[0].moved_len);
  EXPECT_EQ(nullptr, work[1].pcbValue) << "no length word stays none";
  EXPECT_EQ(values, work[2].rgbValue) << "an unbound entry is left alone";
  EXPECT_EQ(7, work[2].moved_len);
  // Row 1 is the template itself; the working entries stay as they are.
  std::memcpy(work, templ, sizeof work);
  // For row 1 the offset is zero and nothing is written at all; even moved_len keeps its 7, which
  // the comparison of the whole memory includes. A caller that needs it cleared has to do so
  // itself.
  pa06SetAttrAddr(templ, work, 3, 0, 0, 1);
  EXPECT_EQ(0, std::memcmp(work, templ, sizeof work));
}

TEST(TypeMaps, RowAddressingByPosition) {
  char values[200] = {};
  int32_t words[20] = {};
  attr_array e{};
  e.bound = 1;
  e.rgbValue = values;
  e.pcbValue = words;
  e.cbValueMax = 12;
  attr_array w = e;
  // With 0 as the last argument the row comes from the position before it, which counts from 0. No
  // row size is given, so values lie 12 bytes apart and position 2 is at 24, while length words
  // are 4 bytes apart.
  pa06SetAttrAddr(&e, &w, 1, 0, 2, 0);
  EXPECT_EQ(values + 24, w.rgbValue) << "by the usable buffer length";
  EXPECT_EQ(words + 2, w.pcbValue);
  w = e;
  // A row size of 40 means that value and length word sit together in one row structure, so both
  // move by the same 2 * 40 = 80 bytes.
  pa06SetAttrAddr(&e, &w, 1, 40, 2, 0);
  EXPECT_EQ(values + 80, w.rgbValue) << "by the row size";
  EXPECT_EQ(reinterpret_cast<char*>(words) + 80, reinterpret_cast<char*>(w.pcbValue));
  // Without template entries the working entries are their own template.
  w = e;
  // The result is written over the addresses it was computed from. A second call on the same
  // entries would therefore add its offset to the already moved addresses.
  pa06SetAttrAddr(nullptr, &w, 1, 0, 1, 0);
  EXPECT_EQ(values + 12, w.rgbValue);
  attr_array none = e;
  none.rgbValue = nullptr;
  none.pcbValue = nullptr;
  // Null pointers must not be moved by 3 * 12 = 36 bytes; later code could no longer recognise
  // them as missing.
  pa06SetAttrAddr(nullptr, &none, 1, 0, 3, 0);
  EXPECT_EQ(nullptr, none.rgbValue);
  EXPECT_EQ(nullptr, none.pcbValue);
}

TEST(TypeMaps, ALocalCopyOfABindArray) {
  attr_array entries[2] = {};
  entries[1].cbColDef = 42;
  EXPECT_EQ(0, pa06LocalAttribute(nullptr, 2));
  // The copy lives behind a handle that the caller owns and releases with apdfree. 0 is the
  // failure value, returned here for missing entries.
  const int32_t h = pa06LocalAttribute(entries, 2);
  ASSERT_NE(0, h);
  EXPECT_EQ(apd_kind::attached, apdkind(h));
  EXPECT_EQ(42, attr_of(h)[1].cbColDef);
  apdfree(h);
}

}  // namespace
