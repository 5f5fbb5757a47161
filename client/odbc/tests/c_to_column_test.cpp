// Tests of the conversions of C values into parameter values: one table per
// converter. Every C value sits at the end of its memory (a fixed-size value
// is exactly its own size) and every column buffer has exactly the length the
// converter is given, so a read or write behind either faults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "client/odbc/include/odbc.h"
#include "client/odbc/tests/conversion_test_util.h"
#include "client/odbc/value_conversion.h"
#include "testing/guarded_buffer.h"

namespace {

using conversion_test::bytes_of;
using conversion_test::date_struct;
using conversion_test::shown;
using conversion_test::text_nul;
using conversion_test::time_struct;
using conversion_test::timestamp_struct;
using lorva_test::GuardedBuffer;

// The converters take the length as an unsigned number, so SQL_NTS, which is -3, is passed as
// 4294967293.
constexpr uint32_t nts = static_cast<uint32_t>(SQL_NTS);
// Marks a row whose used count is not compared. The value is thereby reserved: a row cannot expect
// 0xFFFFFFFF as a real count.
constexpr uint32_t any = 0xFFFFFFFF;

// One call of a converter and what it must answer. The tables fill the fields by position, so a
// field that is moved or inserted changes the meaning of every row.
struct Row {
  std::string what;
  int16_t c_type;
  std::string value;
  // The length passed for the C value: a byte count, nts for NUL-terminated text, or 0 for a
  // fixed-size type whose size follows from c_type. A count that contradicts the type is refused,
  // as for a LONG with a length of 2.
  uint32_t c_length;
  int16_t sql_type;
  // The full size of the column buffer. Where the text gets a NUL, that NUL takes one of these
  // bytes: a CHAR column of 10 holds 9 characters.
  uint32_t col_length;
  uint16_t scale;
  api_retcode rc;
  std::string out;  // the column buffer's first bytes after the call (rc 1 and 2)
  // Whether the NUL is counted depends on the converter. The text abc in a VARCHAR gives 4 in
  // aptchar, but a VARCHAR cut to abc gives 3 in aptbinary. A date in a VARCHAR gives 11 in
  // aptdate.
  uint32_t used;
};

using Converter = api_retcode (*)(const void*, uint32_t, int16_t, void*, uint32_t, uint16_t,
                                  int16_t, uint32_t&);

// Runs each row through the converter with fresh buffers. The checks are EXPECTs that name the
// row, so one wrong row does not keep the later ones from running.
void run(Converter convert, const std::vector<Row>& rows) {
  for (const auto& r : rows) {
    GuardedBuffer value(r.value);
    GuardedBuffer col(r.col_length);
    // Kept so that a refused conversion can be shown to have left the whole buffer alone.
    const std::string before = col.bytes();
    // A start value that none of the rows expects, so a converter that succeeds without setting
    // used fails every row that compares the count.
    uint32_t used = 777;
    // The converter takes the scale before the SQL type, while Row has them the other way round.
    // Both are 16-bit integers, so swapping them would still compile.
    const api_retcode rc = convert(value.data(), r.c_length, r.c_type, col.data(), r.col_length,
                                   r.scale, r.sql_type, used);
    EXPECT_EQ(rc, r.rc) << r.what;
    // The branch follows the code that came back, not the expected one, so the buffer is judged by
    // what the converter claims to have done.
    if (rc == API_OK || rc == API_TRUNCATE) {
      // Just the first out.size() bytes are compared, so a row that also cares about the byte
      // behind its value must name it, as those ending in fill do. An empty out compares nothing.
      EXPECT_EQ(shown(col.bytes().substr(0, r.out.size())), shown(r.out)) << r.what;
      if (r.used != any) {
        EXPECT_EQ(used, r.used) << r.what;
      }
    } else {
      EXPECT_EQ(shown(col.bytes()), shown(before)) << r.what << ": the buffer stays as it was";
    }
  }
}

// Stands for the output of refused conversions and of columns of 0 bytes, where there are no bytes
// to compare.
const std::string nothing;
// Appended to an expected value, it demands that the next byte was not written. "abc" + fill for a
// LONGVARCHAR shows that no NUL follows the text.
const std::string fill(1, '\x5A');  // what a GuardedBuffer holds before a write

// Uses the local date, not UTC, since the expected timestamps carry the local day. The text has 10
// characters and fits the 16 bytes with its NUL.
std::string today_text() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

// ---- aptchar ---------------------------------------------------------------------------

TEST(CToColumn, Text) {
  // Character columns follow three patterns. VARCHAR drops trailing blanks and adds a NUL, so abc
  // with three blanks gives abc and a count of 4. CHAR fills up to its length, the NUL in the last
  // byte, so 10 bytes carry 9 characters. LONGVARCHAR takes no NUL. Losing nothing but blanks is
  // no truncation: abcdefghi and three blanks fit CHAR 10 with API_OK, while abcdefghijkl gives
  // API_TRUNCATE. A VARCHAR text exactly as long as its buffer loses its last character to the
  // NUL.
  const std::vector<Row> rows = {
      {"VARCHAR drops trailing blanks", SQL_C_CHAR, "abc   ", 6, SQL_VARCHAR, 10, 0, API_OK, text_nul("abc"), 4},
      {"CHAR is filled with blanks", SQL_C_CHAR, "abc   ", 6, SQL_CHAR, 10, 0, API_OK,
       text_nul("abc      "), 10},
      {"NUL-terminated text", SQL_C_CHAR, text_nul("abc"), nts, SQL_VARCHAR, 10, 0, API_OK, text_nul("abc"), 4},
      {"CHAR cut", SQL_C_CHAR, "abcdefghijkl", 12, SQL_CHAR, 10, 0, API_TRUNCATE, text_nul("abcdefghi"), 10},
      {"CHAR cut of blanks only", SQL_C_CHAR, "abcdefghi   ", 12, SQL_CHAR, 10, 0, API_OK,
       text_nul("abcdefghi"), 10},
      {"VARCHAR as long as the buffer", SQL_C_CHAR, "abcd", 4, SQL_VARCHAR, 4, 0, API_TRUNCATE, text_nul("abc"), 4},
      {"LONGVARCHAR without NUL", SQL_C_CHAR, "abc", 3, SQL_LONGVARCHAR, 10, 0, API_OK, "abc" + fill, 3},
      // A LONG piece that fills its buffer keeps its last character: no NUL
      // takes its place, so the next piece goes on behind it.
      {"LONGVARCHAR piece filling the buffer", SQL_C_CHAR, "abcdef", 6, SQL_LONGVARCHAR, 4, 0,
       API_TRUNCATE, "abcd", 4},
      {"LONGVARCHAR as long as the buffer", SQL_C_CHAR, "abcd", 4, SQL_LONGVARCHAR, 4, 0, API_OK,
       "abcd", 4},
      {"CHAR of 1 byte", SQL_C_CHAR, "", 0, SQL_CHAR, 1, 0, API_OK, std::string(1, '\0'), 1},
      {"CHAR of 0 bytes", SQL_C_CHAR, "abc", 3, SQL_CHAR, 0, 0, API_TRUNCATE, nothing, 0},
      {"hexadecimal into BINARY", SQL_C_CHAR, "0aff", 4, SQL_BINARY, 4, 0, API_OK, "\x0A\xFF" + fill, 2},
      {"odd digit count", SQL_C_CHAR, "abc", 3, SQL_BINARY, 4, 0, API_NOT_NUMBER, nothing, any},
      {"no hexadecimal digit", SQL_C_CHAR, "0g", 2, SQL_VARBINARY, 4, 0, API_NOT_NUMBER, nothing, any},
      {"20 digits into 4 bytes", SQL_C_CHAR, "0102030405060708090A", 20, SQL_LONGVARBINARY, 4, 0,
       API_TRUNCATE, "\x01\x02\x03\x04", 4},
      {"NUMERIC with a scale", SQL_C_CHAR, "12.345", 6, SQL_NUMERIC, 10, 2, API_TRUNCATE, text_nul("12.34"), 6},
      {"40000 into SMALLINT", SQL_C_CHAR, "40000", 5, SQL_SMALLINT, 2, 0, API_DATA_LOSS, nothing, any},
      {"12.7 into SMALLINT", SQL_C_CHAR, "12.7", 4, SQL_SMALLINT, 2, 0, API_TRUNCATE, bytes_of<int16_t>(12), 2},
      {"1E5 into SMALLINT", SQL_C_CHAR, "1E5", 3, SQL_SMALLINT, 2, 0, API_DATA_LOSS, nothing, any},
      {"1E2 into SMALLINT", SQL_C_CHAR, "1E2", 3, SQL_SMALLINT, 2, 0, API_OK, bytes_of<int16_t>(100), 2},
      {"INTEGER at its limit", SQL_C_CHAR, "2147483647", 10, SQL_INTEGER, 4, 0, API_OK,
       bytes_of<int32_t>(INT32_MAX), 4},
      {"INTEGER into 2 bytes", SQL_C_CHAR, "1", 1, SQL_INTEGER, 2, 0, API_INVALID_LENGTH, nothing, any},
      {"1E39 into REAL", SQL_C_CHAR, "1E39", 4, SQL_REAL, 4, 0, API_DATA_LOSS, nothing, any},
      {"12.5 into DOUBLE", SQL_C_CHAR, "12.5", 4, SQL_DOUBLE, 8, 0, API_OK, bytes_of(12.5), 8},
      {"nan into DOUBLE", SQL_C_CHAR, "nan", 3, SQL_DOUBLE, 8, 0, API_DATA_LOSS, nothing, any},
      {"0 into BIT", SQL_C_CHAR, "0", 1, SQL_BIT, 1, 0, API_OK, std::string(1, '\0'), 1},
      {"7 into BIT", SQL_C_CHAR, "7", 1, SQL_BIT, 1, 0, API_OK, "\x01", 1},
      {"1.5 into BIT", SQL_C_CHAR, "1.5", 3, SQL_BIT, 1, 0, API_TRUNCATE, "\x01", 1},
      {"date into DATE", SQL_C_CHAR, "1997-01-31", 10, SQL_DATE, 10, 0, API_OK, "1997-01-31", 10},
      {"short date into DATE", SQL_C_CHAR, "1997-1-5", 8, SQL_DATE, 10, 0, API_NOT_DATE, nothing, any},
      {"timestamp into TIMESTAMP", SQL_C_CHAR, "1997-01-31 12:00:00.000000", 26, SQL_TIMESTAMP, 26,
       0, API_OK, "1997-01-31 12:00:00.000000", 26},
      {"unknown SQL type", SQL_C_CHAR, "1", 1, SQL_BIGINT, 8, 0, API_NOT_OK, nothing, any},
  };
  // For numbers the code tells what was lost. A lost fraction still stores the value and gives
  // API_TRUNCATE: 12.7 becomes 12, and 12.345 with scale 2 becomes 12.34, cut and not rounded. A
  // value out of range stores nothing and gives API_DATA_LOSS: 40000 is above the SMALLINT limit
  // of 32767. Exponents are evaluated first, so 1E2 goes in as 100 while 1E5 is too large.
  // Hexadecimal text needs an even number of digits, two for each byte.
  run(aptchar, rows);
}

// ---- aptbinary ------------------------------------------------------------------------

TEST(CToColumn, Binary) {
  // The text has 26 characters: 10 for the date, a blank, 8 for the time, a point and 6 fraction
  // digits. It fills a TIMESTAMP column of 26 bytes with no room for a NUL.
  const std::string stamp = "1997-01-31 12:00:00.000000";
  // Numbers are copied bit by bit, so source and column must both have the type's size: an INTEGER
  // is refused from 2 bytes and also into a column of 3. Dates and times are checked as text,
  // which is why month 13 gives API_NOT_DATE. A DATE source may be longer than 10 bytes, with the
  // surplus ignored, but 8 bytes are refused. The text with a NUL inside is built with an explicit
  // length of 7, because a plain literal would end at 12.5.
  const std::vector<Row> rows = {
      {"INTEGER raw", SQL_C_BINARY, bytes_of<int32_t>(7), 4, SQL_INTEGER, 4, 0, API_OK, bytes_of<int32_t>(7), 4},
      {"INTEGER from 2 bytes", SQL_C_BINARY, "\x07\x00", 2, SQL_INTEGER, 4, 0, API_INVALID_LENGTH, nothing, any},
      {"SMALLINT from 1 byte", SQL_C_BIT, "\x07", 1, SQL_SMALLINT, 2, 0, API_INVALID_LENGTH, nothing, any},
      {"SMALLINT raw", SQL_C_BINARY, bytes_of<int16_t>(-2), 2, SQL_SMALLINT, 2, 0, API_OK, bytes_of<int16_t>(-2), 2},
      {"REAL raw", SQL_C_BINARY, bytes_of(1.5f), 4, SQL_REAL, 4, 0, API_OK, bytes_of(1.5f), 4},
      {"DOUBLE from 7 bytes", SQL_C_BINARY, std::string(7, '\0'), 7, SQL_DOUBLE, 8, 0, API_INVALID_LENGTH, nothing, any},
      {"FLOAT raw", SQL_C_BINARY, bytes_of(2.5), 8, SQL_FLOAT, 8, 0, API_OK, bytes_of(2.5), 8},
      {"INTEGER into a 3-byte column", SQL_C_BINARY, bytes_of<int32_t>(7), 4, SQL_INTEGER, 3, 0,
       API_INVALID_LENGTH, nothing, any},
      {"DATE", SQL_C_BINARY, "1997-01-31", 10, SQL_DATE, 10, 0, API_OK, "1997-01-31", 10},
      {"DATE from 8 bytes", SQL_C_BINARY, "1997-01-", 8, SQL_DATE, 10, 0, API_INVALID_LENGTH, nothing, any},
      {"DATE month 13", SQL_C_BINARY, "1997-13-01", 10, SQL_DATE, 10, 0, API_NOT_DATE, nothing, any},
      {"DATE from more bytes", SQL_C_BINARY, "1997-01-31xyz", 13, SQL_DATE, 10, 0, API_OK, "1997-01-31", 10},
      {"TIME", SQL_C_BINARY, "12:30:00", 8, SQL_TIME, 8, 0, API_OK, "12:30:00", 8},
      {"TIMESTAMP", SQL_C_BINARY, stamp, 26, SQL_TIMESTAMP, 26, 0, API_OK, stamp, 26},
      {"TIMESTAMP of a date and NULs", SQL_C_BINARY, "1997-01-31" + std::string(16, '\0'), 26,
       SQL_TIMESTAMP, 26, 0, API_NOT_DATE, nothing, any},
      {"TIMESTAMP with a blank for its fraction", SQL_C_BINARY, "1997-01-31 12:00:00 abcdef", 26,
       SQL_TIMESTAMP, 26, 0, API_NOT_DATE, nothing, any},
      {"BINARY of the buffer's length", SQL_C_BINARY, "abcd", 4, SQL_BINARY, 4, 0, API_TRUNCATE, "abcd", 4},
      {"BINARY shorter", SQL_C_BINARY, "ab", 2, SQL_VARBINARY, 4, 0, API_OK, "ab" + fill, 2},
      {"BIT", SQL_C_BIT, "\x01", 1, SQL_BIT, 1, 0, API_TRUNCATE, "\x01", 1},
      {"VARCHAR cut", SQL_C_BINARY, "abcde", 5, SQL_VARCHAR, 4, 0, API_TRUNCATE, text_nul("abc"), 3},
      {"VARCHAR fits", SQL_C_BINARY, "ab", 2, SQL_LONGVARCHAR, 4, 0, API_OK, text_nul("ab"), 2},
      {"LONGVARCHAR piece of bytes filling the buffer", SQL_C_BINARY, "abcdef", 6, SQL_LONGVARCHAR,
       4, 0, API_TRUNCATE, "abcd", 4},
      {"CHAR filled", SQL_C_BINARY, "ab", 2, SQL_CHAR, 5, 0, API_OK, text_nul("ab  "), 5},
      {"CHAR of 0 bytes", SQL_C_BINARY, "ab", 2, SQL_CHAR, 0, 0, API_TRUNCATE, nothing, 0},
      {"NUMERIC text", SQL_C_BINARY, "12.5", 4, SQL_NUMERIC, 10, 0, API_OK, text_nul("12.5"), 4},
      {"NUMERIC text ending at a NUL", SQL_C_BINARY, std::string("12.5\0xx", 7), 7, SQL_DECIMAL, 10,
       0, API_OK, text_nul("12.5"), 4},
      {"NUMERIC no number", SQL_C_BINARY, "abc", 3, SQL_NUMERIC, 10, 0, API_NOT_NUMBER, nothing, any},
      // More than 18 digits: the rewritten text is moved, not nothing.
      {"NUMERIC of 20 digits", SQL_C_BINARY, "12345678901234567890", 20, SQL_NUMERIC, 30, 0,
       API_TRUNCATE, text_nul("1.23456789012346e+19"), 20},
      {"NUMERIC of 22 digits", SQL_C_BINARY, "1234567890123456789012", 22, SQL_NUMERIC, 30, 0,
       API_DATA_LOSS, nothing, any},
      {"NUMERIC longer than its column", SQL_C_BINARY, "12.5", 4, SQL_NUMERIC, 4, 0, API_DATA_LOSS, nothing, any},
      {"unknown SQL type", SQL_C_BINARY, "ab", 2, SQL_BIGINT, 8, 0, API_NOT_OK, nothing, any},
  };
  // Byte columns answer API_TRUNCATE as soon as the source is as long as the column, even when
  // every byte arrived: 4 bytes into 4 do so, 2 into 4 do not. NUMERIC text needs a byte for its
  // NUL, so 12.5 does not fit into 4. The 20-digit number is rewritten with 15 significant digits
  // as 1.23456789012346e+19; that text has 20 characters, and the count leaves out the NUL.
  run(aptbinary, rows);
}

// ---- aptnumeric ------------------------------------------------------------------------

TEST(CToColumn, Numbers) {
  // NaN and infinity pass where the bits are copied unchanged, as a FLOAT infinity into REAL, and
  // give API_DATA_LOSS where the value has to be converted, as the same infinity into DOUBLE.
  // Results are compared as bytes, so a NaN can equal the expected one, which a comparison of
  // doubles would deny.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const float finf = std::numeric_limits<float>::infinity();
  // Whole numbers of the column's own width are copied as bits without a range check: USHORT 65535
  // arrives in a SMALLINT as -1, and ULONG 3000000000 keeps its bits in an INTEGER. When the
  // widths differ, the value counts: USHORT 65535 is 65535 in an INTEGER, and LONG 70000 is
  // refused for a SMALLINT. Small types keep their sign rule, so the byte FB is -5 as STINYINT and
  // the byte FA is 250 as UTINYINT.
  const std::vector<Row> rows = {
      {"SHORT into CHAR", SQL_C_SHORT, bytes_of<int16_t>(12), 0, SQL_CHAR, 10, 0, API_OK,
       text_nul("12       "), 9},
      {"SHORT into VARCHAR", SQL_C_SSHORT, bytes_of<int16_t>(-12), 0, SQL_VARCHAR, 10, 0, API_OK, text_nul("-12"), 3},
      {"DOUBLE into VARCHAR", SQL_C_DOUBLE, bytes_of(0.25), 0, SQL_VARCHAR, 10, 0, API_OK, text_nul(".25"), 3},
      {"DOUBLE 1.5 into SMALLINT", SQL_C_DOUBLE, bytes_of(1.5), 0, SQL_SMALLINT, 2, 0, API_TRUNCATE,
       bytes_of<int16_t>(1), 2},
      {"DOUBLE 1.5 into BIT", SQL_C_DOUBLE, bytes_of(1.5), 0, SQL_BIT, 1, 0, API_OK, "\x01", 1},
      {"DOUBLE 0 into BIT", SQL_C_DOUBLE, bytes_of(0.0), 0, SQL_BIT, 1, 0, API_OK, std::string(1, '\0'), 1},
      {"ULONG above 2147483647 into INTEGER raw", SQL_C_ULONG, bytes_of<uint32_t>(3000000000u), 0,
       SQL_INTEGER, 4, 0, API_OK, bytes_of<uint32_t>(3000000000u), 4},
      {"USHORT 65535 into SMALLINT raw", SQL_C_USHORT, bytes_of<uint16_t>(65535), 0, SQL_SMALLINT,
       2, 0, API_OK, bytes_of<int16_t>(-1), 2},
      {"USHORT 65535 into INTEGER", SQL_C_USHORT, bytes_of<uint16_t>(65535), 0, SQL_INTEGER, 4, 0,
       API_OK, bytes_of<int32_t>(65535), 4},
      {"SHORT -1 into INTEGER", SQL_C_SHORT, bytes_of<int16_t>(-1), 0, SQL_INTEGER, 4, 0, API_OK,
       bytes_of<int32_t>(-1), 4},
      {"LONG 70000 into SMALLINT", SQL_C_LONG, bytes_of<int32_t>(70000), 0, SQL_SMALLINT, 2, 0,
       API_DATA_LOSS, nothing, any},
      {"LONG -5 into SMALLINT", SQL_C_SLONG, bytes_of<int32_t>(-5), 0, SQL_SMALLINT, 2, 0, API_OK,
       bytes_of<int16_t>(-5), 2},
      {"ULONG 70000 into SMALLINT", SQL_C_ULONG, bytes_of<uint32_t>(70000), 0, SQL_SMALLINT, 2, 0,
       API_DATA_LOSS, nothing, any},
      {"DOUBLE 1e20 into INTEGER", SQL_C_DOUBLE, bytes_of(1e20), 0, SQL_INTEGER, 4, 0, API_DATA_LOSS, nothing, any},
      {"DOUBLE just below INTEGER", SQL_C_DOUBLE, bytes_of(-2147483648.5), 0, SQL_INTEGER, 4, 0,
       API_DATA_LOSS, nothing, any},
      {"FLOAT 3e9 into INTEGER", SQL_C_FLOAT, bytes_of(3e9f), 0, SQL_INTEGER, 4, 0, API_DATA_LOSS, nothing, any},
      {"DOUBLE NaN into INTEGER", SQL_C_DOUBLE, bytes_of(nan), 0, SQL_INTEGER, 4, 0, API_DATA_LOSS, nothing, any},
      {"DOUBLE NaN into DOUBLE raw", SQL_C_DOUBLE, bytes_of(nan), 0, SQL_DOUBLE, 8, 0, API_OK, bytes_of(nan), 8},
      {"DOUBLE NaN into CHAR", SQL_C_DOUBLE, bytes_of(nan), 0, SQL_CHAR, 20, 0, API_DATA_LOSS, nothing, any},
      {"DOUBLE NaN into DECIMAL", SQL_C_DOUBLE, bytes_of(nan), 0, SQL_DECIMAL, 20, 2, API_DATA_LOSS, nothing, any},
      {"DOUBLE NaN into BIT", SQL_C_DOUBLE, bytes_of(nan), 0, SQL_BIT, 1, 0, API_DATA_LOSS, nothing, any},
      {"FLOAT inf into REAL raw", SQL_C_FLOAT, bytes_of(finf), 0, SQL_REAL, 4, 0, API_OK, bytes_of(finf), 4},
      {"FLOAT inf into DOUBLE", SQL_C_FLOAT, bytes_of(finf), 0, SQL_DOUBLE, 8, 0, API_DATA_LOSS, nothing, any},
      // The scale counts the value's fraction digits, also in exponent form.
      {"DOUBLE 1.23456789e20 into DECIMAL", SQL_C_DOUBLE, bytes_of(1.23456789e20), 0, SQL_DECIMAL,
       20, 2, API_OK, text_nul("1.23456789E+20"), 14},
      {"DOUBLE 1234.5678 into DECIMAL", SQL_C_DOUBLE, bytes_of(1234.5678), 0, SQL_DECIMAL, 20, 2,
       API_TRUNCATE, text_nul("1234.56"), 9},
      {"FLOAT 3.5 into REAL raw", SQL_C_FLOAT, bytes_of(3.5f), 0, SQL_REAL, 4, 0, API_OK, bytes_of(3.5f), 4},
      {"FLOAT 3.5 into DOUBLE", SQL_C_FLOAT, bytes_of(3.5f), 0, SQL_DOUBLE, 8, 0, API_OK, bytes_of(3.5), 8},
      {"DOUBLE 1e39 into REAL", SQL_C_DOUBLE, bytes_of(1e39), 0, SQL_REAL, 4, 0, API_DATA_LOSS, nothing, any},
      {"DOUBLE 0.1 into REAL", SQL_C_DOUBLE, bytes_of(0.1), 0, SQL_REAL, 4, 0, API_OK, bytes_of(0.1f), 4},
      {"STINYINT -5 into INTEGER", SQL_C_STINYINT, "\xFB", 0, SQL_INTEGER, 4, 0, API_OK, bytes_of<int32_t>(-5), 4},
      {"UTINYINT 250 into SMALLINT", SQL_C_UTINYINT, "\xFA", 0, SQL_SMALLINT, 2, 0, API_OK,
       bytes_of<int16_t>(250), 2},
      {"BIT into INTEGER", SQL_C_BIT, "\x01", 0, SQL_INTEGER, 4, 0, API_OK, bytes_of<int32_t>(1), 4},
      {"UTINYINT into BIT", SQL_C_UTINYINT, "\x02", 0, SQL_BIT, 1, 0, API_OK, "\x01", 1},
      {"LONG 123456789 into REAL", SQL_C_LONG, bytes_of<int32_t>(123456789), 0, SQL_REAL, 4, 0,
       API_TRUNCATE, bytes_of(123456789.0f), 4},
      {"SHORT 7 into REAL", SQL_C_SHORT, bytes_of<int16_t>(7), 0, SQL_REAL, 4, 0, API_OK, bytes_of(7.0f), 4},
      {"LONG 7 into DOUBLE", SQL_C_LONG, bytes_of<int32_t>(7), 0, SQL_DOUBLE, 8, 0, API_OK, bytes_of(7.0), 8},
      {"text 12.5 into DOUBLE", SQL_C_CHAR, text_nul("12.5"), nts, SQL_DOUBLE, 8, 0, API_OK, bytes_of(12.5), 8},
      {"text 1E5 into SMALLINT", SQL_C_CHAR, text_nul("1E5"), nts, SQL_SMALLINT, 2, 0, API_DATA_LOSS, nothing, any},
      {"text abc into INTEGER", SQL_C_CHAR, text_nul("abc"), nts, SQL_INTEGER, 4, 0, API_OK, bytes_of<int32_t>(0), 4},
      {"text 2147483648 into INTEGER", SQL_C_CHAR, text_nul("2147483648"), nts, SQL_INTEGER, 4, 0,
       API_DATA_LOSS, nothing, any},
      {"text 12.3 into BIT", SQL_C_CHAR, text_nul("12.3"), nts, SQL_BIT, 1, 0, API_OK, "\x01", 1},
      {"empty text into INTEGER", SQL_C_CHAR, "", 0, SQL_INTEGER, 4, 0, API_NOT_NUMBER, nothing, any},
      {"text 0 into BIT", SQL_C_CHAR, text_nul("0"), nts, SQL_BIT, 1, 0, API_OK, std::string(1, '\0'), 1},
      {"text into DECIMAL with a scale", SQL_C_CHAR, text_nul("12.345"), nts, SQL_DECIMAL, 10, 2,
       API_TRUNCATE, text_nul("12.34"), 6},
      {"SHORT into DATE", SQL_C_SHORT, bytes_of<int16_t>(1), 0, SQL_DATE, 10, 0,
       API_RESTRICTED_CONVERSION, nothing, any},
      {"SHORT into an unknown SQL type", SQL_C_SHORT, bytes_of<int16_t>(1), 0, SQL_BIGINT, 8, 0,
       API_NOT_OK, nothing, any},
      {"DATE structure", SQL_C_DATE, date_struct(2024, 1, 2), 0, SQL_INTEGER, 4, 0, API_NOT_OK, nothing, any},
      {"INTEGER into a 2-byte column", SQL_C_LONG, bytes_of<int32_t>(1), 0, SQL_INTEGER, 2, 0,
       API_INVALID_LENGTH, nothing, any},
      {"LONG of a length of 2", SQL_C_LONG, bytes_of<int32_t>(1), 2, SQL_INTEGER, 4, 0,
       API_INVALID_LENGTH, nothing, any},
  };
  // The range is judged before the fraction is cut: -2147483648.5 is refused, although cutting it
  // first would give the lowest INTEGER. An integer that a REAL cannot hold exactly gives
  // API_TRUNCATE, as 123456789 does, whose nearest float is 123456792; a DOUBLE of 0.1 is rounded
  // to a REAL with API_OK. For DECIMAL the count is that of the uncut text: 1234.5678 is stored as
  // 1234.56 but reports 9. 1.23456789E+20 has no fraction digits, so scale 2 cuts nothing from it.
  run(aptnumeric, rows);
}

// ---- aptdate ---------------------------------------------------------------------------

TEST(CToColumn, Dates) {
  // The time is not midnight on purpose. Dropping it for a DATE column loses something and gives
  // API_TRUNCATE, while the same day at 00:00:00 goes in with API_OK.
  const std::string ts_with_time = timestamp_struct(2024, 1, 2, 3, 4, 5, 0);
  // A part the column lacks is dropped and a part the source lacks is supplied where that makes
  // sense. A date becomes a TIMESTAMP at midnight, but a date into TIME and a time into DATE have
  // nothing in common and are refused. A timestamp into TIME loses its date and gives
  // API_TRUNCATE. The structure with a length of 4 really has 4 bytes here, so the length must be
  // refused before the day behind them is read.
  const std::vector<Row> rows = {
      {"date into DATE", SQL_C_DATE, date_struct(2024, 1, 2), 0, SQL_DATE, 10, 0, API_OK, "2024-01-02", 10},
      {"date into TIMESTAMP", SQL_C_DATE, date_struct(2024, 1, 2), 0, SQL_TIMESTAMP, 26, 0, API_OK,
       "2024-01-02 00:00:00.000000", 26},
      {"date into TIME", SQL_C_DATE, date_struct(2024, 1, 2), 0, SQL_TIME, 8, 0,
       API_RESTRICTED_CONVERSION, nothing, any},
      {"date into VARCHAR", SQL_C_DATE, date_struct(2024, 1, 2), 0, SQL_VARCHAR, 20, 0, API_OK,
       text_nul("2024-01-02"), 11},
      {"date month 13 into DATE", SQL_C_DATE, date_struct(2024, 13, 2), 0, SQL_DATE, 10, 0,
       API_NOT_DATE, nothing, any},
      {"timestamp with a time into DATE", SQL_C_TIMESTAMP, ts_with_time, 0, SQL_DATE, 10, 0,
       API_TRUNCATE, "2024-01-02", 10},
      {"timestamp at midnight into DATE", SQL_C_TIMESTAMP, timestamp_struct(2024, 1, 2, 0, 0, 0, 0),
       0, SQL_DATE, 10, 0, API_OK, "2024-01-02", 10},
      {"timestamp into TIME", SQL_C_TIMESTAMP, ts_with_time, 0, SQL_TIME, 8, 0, API_TRUNCATE, "03:04:05", 8},
      {"timestamp into TIMESTAMP", SQL_C_TIMESTAMP, timestamp_struct(2024, 1, 2, 3, 4, 5, 5), 0,
       SQL_TIMESTAMP, 26, 0, API_OK, "2024-01-02 03:04:05.000005", 26},
      {"time into TIME", SQL_C_TIME, time_struct(3, 4, 5), 0, SQL_TIME, 8, 0, API_OK, "03:04:05", 8},
      {"time into DATE", SQL_C_TIME, time_struct(3, 4, 5), 0, SQL_DATE, 10, 0,
       API_RESTRICTED_CONVERSION, nothing, any},
      {"text date into TIMESTAMP", SQL_C_CHAR, text_nul("2024-01-02"), nts, SQL_TIMESTAMP, 26, 0,
       API_OK, "2024-01-02 00:00:00.000000", 26},
      {"text with a fraction into TIMESTAMP", SQL_C_CHAR, text_nul("2024-01-02 03:04:05.5"), nts,
       SQL_TIMESTAMP, 26, 0, API_OK, "2024-01-02 03:04:05.500000", 26},
      {"text without a fraction into TIMESTAMP", SQL_C_CHAR, text_nul("2024-01-02 03:04:05"), nts,
       SQL_TIMESTAMP, 26, 0, API_OK, "2024-01-02 03:04:05.000000", 26},
      {"text with trailing blanks into TIMESTAMP", SQL_C_CHAR, text_nul("2024-01-02 03:04:05.5  "),
       nts, SQL_TIMESTAMP, 26, 0, API_OK, "2024-01-02 03:04:05.500000", 26},
      {"text month 13 into TIMESTAMP", SQL_C_CHAR, text_nul("2024-13-02"), nts, SQL_TIMESTAMP, 26,
       0, API_NOT_DATE, nothing, any},
      {"text date into DATE", SQL_C_CHAR, text_nul("2024-01-02"), nts, SQL_DATE, 10, 0, API_OK, "2024-01-02", 10},
      {"short text date into DATE", SQL_C_CHAR, text_nul("1997-1-5"), nts, SQL_DATE, 10, 0,
       API_NOT_DATE, nothing, any},
      {"text time into TIME", SQL_C_CHAR, text_nul("03:04:05"), nts, SQL_TIME, 8, 0, API_OK, "03:04:05", 8},
      {"text into VARCHAR unchanged", SQL_C_CHAR, text_nul("any text"), nts, SQL_VARCHAR, 20, 0,
       API_OK, text_nul("any text"), 9},
      {"date into INTEGER", SQL_C_DATE, date_struct(2024, 1, 2), 0, SQL_INTEGER, 4, 0,
       API_RESTRICTED_CONVERSION, nothing, any},
      {"date into BINARY", SQL_C_DATE, date_struct(2024, 1, 2), 0, SQL_BINARY, 10, 0,
       API_RESTRICTED_CONVERSION, nothing, any},
      {"date into REAL", SQL_C_DATE, date_struct(2024, 1, 2), 0, SQL_REAL, 4, 0, API_NOT_OK, nothing, any},
      {"date into BIT", SQL_C_DATE, date_struct(2024, 1, 2), 0, SQL_BIT, 1, 0, API_NOT_OK, nothing, any},
      {"LONG into DATE", SQL_C_LONG, bytes_of<int32_t>(1), 0, SQL_DATE, 10, 0,
       API_RESTRICTED_CONVERSION, nothing, any},
      {"date structure of a length of 4", SQL_C_DATE, date_struct(2024, 1, 2).substr(0, 4), 4,
       SQL_DATE, 10, 0, API_INVALID_LENGTH, nothing, any},
  };
  // Text is parsed and written anew for a TIMESTAMP: a fraction of .5 becomes .500000, a missing
  // one .000000, a missing time midnight, and trailing blanks are ignored. For VARCHAR it goes
  // through unparsed, with the NUL in the count: the 8 characters of "any text" give 9. Refusals
  // come with two codes: INTEGER and BINARY give API_RESTRICTED_CONVERSION, REAL and BIT give
  // API_NOT_OK.
  run(aptdate, rows);
}

// A time without a date takes today's date in a TIMESTAMP. The expected text therefore depends on
// the clock and cannot stand in the fixed table.
TEST(CToColumn, TimesOfTodayIntoTimestamps) {
  const std::string before = today_text();
  // Exactly the 26 characters of the timestamp, without a NUL, so the strings below are built with
  // an explicit length.
  char col[26];
  uint32_t used = 0;
  const TIME_STRUCT t{3, 4, 5};
  ASSERT_EQ(aptdate(&t, 0, SQL_C_TIME, col, 26, 0, SQL_TIMESTAMP, used), API_OK);
  const std::string after = today_text();
  const std::string got(col, 26);
  // Midnight may pass between reading the date and converting, so the day before the call and the
  // day after it are both accepted.
  EXPECT_TRUE(got == before + " 03:04:05.000000" || got == after + " 03:04:05.000000") << got;
  EXPECT_EQ(used, 26u);

  // Leading blanks in front of the time are skipped, and the text form gets today's date just as
  // the structure does.
  ASSERT_EQ(aptdate("  03:04:05", SQL_NTS, SQL_C_CHAR, col, 26, 0, SQL_TIMESTAMP, used), API_OK);
  const std::string got_text(col, 26);
  // The second call comes later, so the closing date is read again; before is still a valid lower
  // end.
  EXPECT_TRUE(got_text == before + " 03:04:05.000000" || got_text == today_text() + " 03:04:05.000000")
      << got_text;
}

// ---- aptbit and apthx2by ------------------------------------------------------------

TEST(CToColumn, BitConverterRefusesEveryParameter) {
  // Each listed target refuses a BIT value, BIT itself included; what differs is the code. REAL,
  // BIT and BIGINT give API_NOT_OK, the others API_RESTRICTED_CONVERSION.
  const std::vector<std::pair<int16_t, api_retcode>> cases = {
      {SQL_CHAR, API_RESTRICTED_CONVERSION},     {SQL_VARCHAR, API_RESTRICTED_CONVERSION},
      {SQL_LONGVARCHAR, API_RESTRICTED_CONVERSION}, {SQL_BINARY, API_RESTRICTED_CONVERSION},
      {SQL_LONGVARBINARY, API_RESTRICTED_CONVERSION}, {SQL_NUMERIC, API_RESTRICTED_CONVERSION},
      {SQL_INTEGER, API_RESTRICTED_CONVERSION},  {SQL_DOUBLE, API_RESTRICTED_CONVERSION},
      {SQL_DATE, API_RESTRICTED_CONVERSION},     {SQL_TIMESTAMP, API_RESTRICTED_CONVERSION},
      {SQL_REAL, API_NOT_OK},                    {SQL_BIT, API_NOT_OK},
      {SQL_BIGINT, API_NOT_OK},
  };
  for (const auto& c : cases) {
    unsigned char col[8];
    // The pattern makes a write visible: a refused conversion must leave the first byte at 0x5A.
    std::memset(col, 0x5A, sizeof col);
    uint32_t used = 9;
    const unsigned char bit = 1;
    EXPECT_EQ(aptbit(&bit, 1, SQL_C_BIT, col, 8, 0, c.first, used), c.second) << c.first;
    EXPECT_EQ(col[0], 0x5A);
  }
}

// Calls the hexadecimal routine directly, which shows its length argument at work: it goes in as
// the room in bytes and comes back as the number of bytes written.
TEST(CToColumn, HexadecimalTextIntoBytes) {
  struct Case {
    std::string text;
    uint32_t length;
    uint32_t room;
    api_retcode rc;
    std::string bytes;
  };
  // Upper and lower case digits are both taken. The text 0AFF has no NUL in its buffer, so the
  // given length of 4 has to end the reading. Ten digits stand for 5 bytes; with room for 2, the
  // first two are written and the result is API_TRUNCATE.
  const std::vector<Case> cases = {
      {text_nul("0aff"), nts, 4, API_OK, "\x0A\xFF"},
      {"0AFF", 4, 2, API_OK, "\x0A\xFF"},
      {"abc", 3, 4, API_NOT_NUMBER, ""},
      {"zz", 2, 4, API_NOT_NUMBER, ""},
      {"0102030405", 10, 2, API_TRUNCATE, "\x01\x02"},
      {"", 0, 4, API_OK, ""},
  };
  for (const auto& c : cases) {
    GuardedBuffer text(c.text);
    GuardedBuffer dest(c.room);
    // Set anew for each case, because the call overwrites it.
    uint32_t length = c.room;
    EXPECT_EQ(apthx2by(text.chars(), c.length, SQL_C_CHAR, dest.data(), length, SQL_BINARY), c.rc)
        << c.text;
    // This also holds for refused text: abc and zz expect no bytes, so the length must come back
    // as 0 and not as the room of 4.
    EXPECT_EQ(length, c.bytes.size()) << c.text;
    EXPECT_EQ(shown(dest.bytes().substr(0, c.bytes.size())), shown(c.bytes)) << c.text;
  }
}

TEST(CToColumn, AbsentBuffersOfLengthZero) {
  // An application may pass no value for a text of length 0; a parameter
  // may have no room left. Neither pointer is touched.
  char col[4] = {'#', '#', '#', '#'};
  uint32_t used = 9;
  // An empty text still gets its NUL in a VARCHAR, which makes the count 1.
  EXPECT_EQ(aptchar(nullptr, 0, SQL_C_CHAR, col, 4, 0, SQL_VARCHAR, used), API_OK);
  EXPECT_EQ(std::string(col, 1), std::string(1, '\0'));
  EXPECT_EQ(used, 1u);
  EXPECT_EQ(aptchar("abc", 3, SQL_C_CHAR, nullptr, 0, 0, SQL_CHAR, used), API_TRUNCATE);
  // Zero bytes are as many as a column of 0 can take, so the rule for a source as long as its
  // column applies and the answer is API_TRUNCATE, with a count of 0.
  EXPECT_EQ(aptbinary(nullptr, 0, SQL_C_BINARY, nullptr, 0, 0, SQL_VARBINARY, used), API_TRUNCATE);
  EXPECT_EQ(used, 0u);
  // The routine takes the length by reference, so the room of 0 has to be a variable.
  uint32_t length = 0;
  // Unlike aptbinary above, no digits into no room is a complete conversion here and gives API_OK.
  EXPECT_EQ(apthx2by("", 0, SQL_C_CHAR, nullptr, length, SQL_BINARY), API_OK);
}

}  // namespace
