// Tests of the conversions of column values into C types: one table per
// converter. Every value sits at the end of its memory and every
// application buffer has exactly the length the converter is given, so a
// read or write behind either faults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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

// Stands in the `used` column of the refused rows, which promise no length. The moved count is
// given as a real number in every row, because a refused call must leave it as it was.
constexpr uint32_t any = 0xFFFFFFFF;  // a length that the row does not check

// One converter call with its expected outcome. The tables fill the fields by position, and
// several neighbours are integers of similar types, so two swapped numbers still compile. A new
// field belongs at the end with a default, as `scale` has, or the existing rows shift.
struct Row {
  std::string what;
  int16_t sql_type;
  // The column value exactly as it lies in memory, binary numbers included. A plain literal ends
  // at its first NUL, so a value with a NUL inside needs an explicit length, as in
  // std::string("ab\0cd", 5).
  std::string value;
  // How much earlier calls have already delivered. For pieces it is an offset into the value: 3 on
  // "abcdefgh" makes the next piece start at "d". For a fixed-size target it counts the target's
  // bytes, so 4 on a LONG means that it was delivered.
  uint32_t moved;
  int16_t c_type;
  // Both the size of the buffer that run() allocates and the length that the converter is told, so
  // the two cannot differ.
  uint32_t out_length;
  api_retcode rc;
  std::string out;  // the buffer's first bytes after the call (rc 1 and 2)
  // The length available at the start of the call, not the length copied: "abcdefgh" from offset 3
  // into 4 bytes delivers "def" but reports 5. For hex output it counts digits, while the moved
  // counts stay in bytes of the value.
  uint32_t used;
  // Checked for refused calls too, where it equals `moved`: a failed conversion must not use up
  // the value, so that the application can ask again with another type or a larger buffer.
  uint32_t moved_after;
  // Reaches apfnumeric only; without_scale drops it for the other converters. Rows that leave it
  // out convert with scale 0.
  int16_t scale = 0;
};

using Converter = std::function<api_retcode(const void*, uint32_t, uint32_t&, int16_t, void*,
                                            uint32_t, int16_t, uint32_t&, int16_t)>;

// Runs each row on buffers of its own, so no row depends on the one before. The checks are EXPECTs
// labelled with the row's text: one wrong row does not hide those after it.
void run(const Converter& convert, const std::vector<Row>& rows) {
  for (const auto& r : rows) {
    GuardedBuffer value(r.value);
    GuardedBuffer out(r.out_length);
    // The buffer's content before the call, whatever it is, kept to show later that a refused
    // conversion left it alone.
    const std::string before = out.bytes();
    // A copy, since the converter advances it through the reference and the row is constant.
    uint32_t moved = r.moved;
    // A length no row expects, so a converter that succeeds without setting it fails the check
    // below.
    uint32_t used = 777;
    const api_retcode rc = convert(value.data(), static_cast<uint32_t>(r.value.size()), moved,
                                   r.sql_type, out.data(), r.out_length, r.c_type, used, r.scale);
    // The branches below follow the code that was returned, not the expected one. After a mismatch
    // here, the remaining checks still fit what the call claims to have done.
    EXPECT_EQ(rc, r.rc) << r.what;
    if (rc == API_OK || rc == API_TRUNCATE) {
      // Compares only as many bytes as the row lists, so what lies behind them in a larger buffer
      // is left open. The comparison is by bytes, which lets NaN results match although NaN never
      // equals itself.
      EXPECT_EQ(shown(out.bytes().substr(0, r.out.size())), shown(r.out)) << r.what;
      if (r.used != any) {
        EXPECT_EQ(used, r.used) << r.what;
      }
    } else {
      // Here the whole buffer counts. This covers API_NO_DATA_FOUND as well: an application that
      // fetches once too often keeps its last piece.
      EXPECT_EQ(shown(out.bytes()), shown(before)) << r.what << ": nothing written";
    }
    if (r.moved_after != any) {
      EXPECT_EQ(moved, r.moved_after) << r.what;
    }
  }
}

// Adapts a converter that knows no scale to the signature of run(), ignoring the last argument.
// The function pointer is captured by value, so the returned object does not depend on this call's
// parameters.
Converter without_scale(api_retcode (*f)(const void*, uint32_t, uint32_t&, int16_t, void*, uint32_t,
                                         int16_t, uint32_t&)) {
  return [f](const void* v, uint32_t vl, uint32_t& m, int16_t st, void* o, uint32_t ol, int16_t ct,
             uint32_t& u, int16_t) { return f(v, vl, m, st, o, ol, ct, u); };
}

// Reorders the arguments: apfnumeric takes the scale third, straight after the value's length,
// while Converter has it last.
const Converter numeric = [](const void* v, uint32_t vl, uint32_t& m, int16_t st, void* o,
                             uint32_t ol, int16_t ct, uint32_t& u, int16_t scale) {
  return apfnumeric(v, vl, scale, m, st, o, ol, ct, u);
};

// For rows with no output bytes to compare: the refused ones, and the truncations into a buffer of
// 0 bytes.
const std::string nothing;

// ---- apfbinary ------------------------------------------------------------------------

TEST(ColumnToC, Binary) {
  // Three bytes make six hex digits, so 7 bytes is the smallest buffer that takes the whole text
  // with its NUL.
  const std::string v("\x01\xAB\xFF", 3);
  // Hex is cut only between bytes of the value. A buffer of 6 has room for five digits beside the
  // NUL but gets "01AB": moved becomes 2, and the next call delivers "FF". Buffers of 1 or 2 bytes
  // get the NUL alone and moved stays 0. With 0 bytes the answer depends on the position:
  // truncation with the full length at the start, no data once a piece has been delivered. Raw
  // targets have no NUL, so 2 bytes of room take 2 bytes.
  const std::vector<Row> rows = {
      {"hex fits with its NUL", SQL_VARBINARY, v, 0, SQL_C_CHAR, 7, API_OK, text_nul("01ABFF"), 6, 3},
      {"hex cut to whole bytes", SQL_VARBINARY, v, 0, SQL_C_CHAR, 6, API_TRUNCATE, text_nul("01AB"), 6, 2},
      {"hex rest", SQL_VARBINARY, v, 2, SQL_C_CHAR, 6, API_OK, text_nul("FF"), 2, 3},
      {"hex all delivered", SQL_VARBINARY, v, 3, SQL_C_CHAR, 6, API_NO_DATA_FOUND, nothing, any, 3},
      {"hex into 0 bytes", SQL_BINARY, v, 0, SQL_C_CHAR, 0, API_TRUNCATE, nothing, 6, 0},
      {"hex into 0 bytes after a piece", SQL_BINARY, v, 1, SQL_C_CHAR, 0, API_NO_DATA_FOUND, nothing, any, 1},
      {"hex into 1 byte", SQL_BINARY, v, 0, SQL_C_CHAR, 1, API_TRUNCATE, std::string(1, '\0'), 6, 0},
      {"hex into 2 bytes", SQL_BINARY, v, 0, SQL_C_CHAR, 2, API_TRUNCATE, std::string(1, '\0'), 6, 0},
      {"raw cut", SQL_LONGVARBINARY, v, 0, SQL_C_BINARY, 2, API_TRUNCATE, "\x01\xAB", 3, 2},
      {"raw rest", SQL_LONGVARBINARY, v, 2, SQL_C_BINARY, 2, API_OK, "\xFF", 1, 3},
      {"raw into 0 bytes", SQL_LONGVARBINARY, v, 0, SQL_C_BINARY, 0, API_TRUNCATE, nothing, 3, 0},
      {"bit target raw", SQL_BINARY, v, 0, SQL_C_BIT, 3, API_OK, v, 3, 3},
      {"long refused", SQL_BINARY, v, 0, SQL_C_LONG, 4, API_RESTRICTED_CONVERSION, nothing, any, 0},
      {"double refused", SQL_BINARY, v, 0, SQL_C_DOUBLE, 8, API_RESTRICTED_CONVERSION, nothing, any, 0},
      {"tinyint refused", SQL_BINARY, v, 0, SQL_C_UTINYINT, 1, API_RESTRICTED_CONVERSION, nothing, any, 0},
      {"date refused", SQL_BINARY, v, 0, SQL_C_DATE, 6, API_RESTRICTED_CONVERSION, nothing, any, 0},
      {"timestamp refused", SQL_BINARY, v, 0, SQL_C_TIMESTAMP, 16, API_RESTRICTED_CONVERSION, nothing, any, 0},
      {"unknown C type", SQL_BINARY, v, 0, SQL_C_DEFAULT, 4, API_NOT_OK, nothing, any, 0},
  };
  run(without_scale(apfbinary), rows);
}

// ---- apfchar -----------------------------------------------------------------------

TEST(ColumnToC, Character) {
  // Trailing blanks do not count: "abc   " reports 3, and a call from offset 3 finds no data. A
  // value of blanks alone still succeeds once, with an empty text, and sets moved to its full 3
  // bytes. In the number rows the exponent takes part in the range check: 1E4 is 10000 and fits a
  // SHORT, 1E5 is 100000 and does not. A lost fraction is only a truncation, 12.7 giving 12.
  const std::vector<Row> rows = {
      {"fits, trailing blanks dropped", SQL_VARCHAR, "abc   ", 0, SQL_C_CHAR, 10, API_OK, text_nul("abc"), 3, 3},
      {"first piece", SQL_VARCHAR, "abcdefgh", 0, SQL_C_CHAR, 4, API_TRUNCATE, text_nul("abc"), 8, 3},
      {"second piece", SQL_VARCHAR, "abcdefgh", 3, SQL_C_CHAR, 4, API_TRUNCATE, text_nul("def"), 5, 6},
      {"last piece", SQL_VARCHAR, "abcdefgh", 6, SQL_C_CHAR, 4, API_OK, text_nul("gh"), 2, 8},
      {"nothing left", SQL_VARCHAR, "abcdefgh", 8, SQL_C_CHAR, 4, API_NO_DATA_FOUND, nothing, any, 8},
      {"only blanks left: buffer kept", SQL_VARCHAR, "abc   ", 3, SQL_C_CHAR, 10, API_NO_DATA_FOUND, nothing, any, 3},
      {"empty value", SQL_VARCHAR, "   ", 0, SQL_C_CHAR, 10, API_OK, text_nul(""), 0, 3},
      {"buffer of 0 bytes", SQL_VARCHAR, "abc", 0, SQL_C_CHAR, 0, API_TRUNCATE, nothing, 3, 0},
      {"ends at its NUL", SQL_VARCHAR, std::string("ab\0cd", 5), 0, SQL_C_CHAR, 10, API_OK, text_nul("ab"), 2, 2},
      {"long value cut", SQL_LONGVARCHAR, "abcdef", 0, SQL_C_CHAR, 4, API_TRUNCATE, text_nul("abc"), 6, 3},
      // Numbers through the range checks: no digit check, but the exponent counts.
      {"abc as LONG", SQL_VARCHAR, "abc", 0, SQL_C_LONG, 4, API_OK, bytes_of<int32_t>(0), 4, 4},
      {"70000 as SHORT", SQL_VARCHAR, "70000", 0, SQL_C_SHORT, 2, API_DATA_LOSS, nothing, any, 0},
      {"1E5 as SHORT", SQL_VARCHAR, "1E5", 0, SQL_C_SHORT, 2, API_DATA_LOSS, nothing, any, 0},
      {"1E4 as SHORT", SQL_VARCHAR, "1E4", 0, SQL_C_SSHORT, 2, API_OK, bytes_of<int16_t>(10000), 2, 2},
      {"65535 as USHORT", SQL_VARCHAR, "65535", 0, SQL_C_USHORT, 2, API_OK, bytes_of<uint16_t>(65535), 2, 2},
      {"4294967295 as ULONG", SQL_VARCHAR, "4294967295", 0, SQL_C_ULONG, 4, API_OK,
       bytes_of<uint32_t>(4294967295u), 4, 4},
      {"12.7 as LONG", SQL_VARCHAR, "12.7", 0, SQL_C_LONG, 4, API_TRUNCATE, bytes_of<int32_t>(12), 4, 4},
      {"-1 as UTINYINT", SQL_VARCHAR, "-1", 0, SQL_C_UTINYINT, 1, API_DATA_LOSS, nothing, any, 0},
      {"200 as UTINYINT", SQL_VARCHAR, "200", 0, SQL_C_UTINYINT, 1, API_OK, bytes_of<uint8_t>(200), 1, 1},
      {"-7 as TINYINT", SQL_VARCHAR, "-7", 0, SQL_C_TINYINT, 1, API_OK, bytes_of<int8_t>(-7), 1, 1},
      {"number delivered", SQL_VARCHAR, "12", 4, SQL_C_LONG, 4, API_NO_DATA_FOUND, nothing, any, 4},
      {"LONG into 3 bytes", SQL_VARCHAR, "12", 0, SQL_C_LONG, 3, API_INVALID_LENGTH, nothing, any, 0},
      {"12.5 as DOUBLE", SQL_VARCHAR, "12.5", 0, SQL_C_DOUBLE, 8, API_OK, bytes_of(12.5), 8, 8},
      {"1e39 as FLOAT", SQL_VARCHAR, "1e39", 0, SQL_C_FLOAT, 4, API_DATA_LOSS, nothing, any, 0},
      {"nan as DOUBLE", SQL_VARCHAR, "nan", 0, SQL_C_DOUBLE, 8, API_DATA_LOSS, nothing, any, 0},
      {"digits beyond a float", SQL_VARCHAR, "3.14159265", 0, SQL_C_FLOAT, 4, API_OK,
       bytes_of(3.14159265f), 4, 4},
      {"float delivered", SQL_VARCHAR, "1", 4, SQL_C_FLOAT, 4, API_NO_DATA_FOUND, nothing, any, 4},
      // Dates: the text is read as the target's own type.
      {"CHAR date as DATE", SQL_VARCHAR, "1997-01-31", 0, SQL_C_DATE, 6, API_OK,
       date_struct(1997, 1, 31), 6, 6},
      {"short date text", SQL_VARCHAR, "1997-1-5", 0, SQL_C_DATE, 6, API_NOT_DATE, nothing, any, 0},
      {"date as TIMESTAMP", SQL_VARCHAR, "1997-01-31", 0, SQL_C_TIMESTAMP, 16, API_OK,
       timestamp_struct(1997, 1, 31, 0, 0, 0, 0), 16, 16},
      {"timestamp as TIMESTAMP", SQL_VARCHAR, "1997-01-31 01:02:03.000004", 0, SQL_C_TIMESTAMP, 16,
       API_OK, timestamp_struct(1997, 1, 31, 1, 2, 3, 4), 16, 16},
      {"time as TIME", SQL_VARCHAR, "12:30:45", 0, SQL_C_TIME, 6, API_OK, time_struct(12, 30, 45), 6, 6},
      {"time as TIMESTAMP", SQL_VARCHAR, "12:30:45", 0, SQL_C_TIMESTAMP, 16, API_NOT_DATE, nothing, any, 0},
      {"date into 5 bytes", SQL_VARCHAR, "1997-01-31", 0, SQL_C_DATE, 5, API_INVALID_LENGTH, nothing, any, 0},
      {"date delivered", SQL_VARCHAR, "1997-01-31", 6, SQL_C_DATE, 6, API_NO_DATA_FOUND, nothing, any, 6},
      // Raw bytes up to the text's NUL.
      {"raw up to the NUL", SQL_VARCHAR, std::string("ab\0cd", 5), 0, SQL_C_BINARY, 10, API_OK, "ab", 2, 2},
      {"raw cut", SQL_VARCHAR, "abcdef", 0, SQL_C_BINARY, 4, API_TRUNCATE, "abcd", 6, 4},
      {"raw rest", SQL_VARCHAR, "abcdef", 4, SQL_C_BIT, 4, API_OK, "ef", 2, 6},
      {"raw nothing left", SQL_VARCHAR, "abcdef", 6, SQL_C_BINARY, 4, API_NO_DATA_FOUND, nothing, any, 6},
      {"unknown C type", SQL_VARCHAR, "abc", 0, SQL_C_DEFAULT, 4, API_NOT_OK, nothing, any, 0},
  };
  // For numbers and dates moved grows by the size of the target, not by the characters read: the
  // ten characters of "1997-01-31" as DATE set it to 6, and a call that starts with 6 finds no
  // data.
  run(without_scale(apfchar), rows);
}

// ---- apfnumeric -------------------------------------------------------------------

TEST(ColumnToC, Numeric) {
  // NaN passes only where the bytes are copied unchanged, to a target of the column's own format
  // or to BINARY. Every real conversion in the table reports data loss, even REAL to the wider
  // DOUBLE.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A number as text is delivered whole or not at all: "12345" needs 6 bytes with its NUL, so 5
  // bytes give data loss and no piece. Targets of the column's own size take the bits as they are,
  // INTEGER -1 becoming 4294967295 as ULONG. SMALLINT -1 gives the same by sign extension, yet is
  // out of range for UTINYINT. Fractions are cut towards zero, -12.5 to -12. As BIT any nonzero
  // number is 1, 0.5 included, but a BIT column keeps its byte, such as 5.
  const std::vector<Row> rows = {
      // INTEGER
      {"70000 as SHORT", SQL_INTEGER, bytes_of<int32_t>(70000), 0, SQL_C_SHORT, 2, API_DATA_LOSS, nothing, any, 0},
      {"70000 as UTINYINT", SQL_INTEGER, bytes_of<int32_t>(70000), 0, SQL_C_UTINYINT, 1, API_DATA_LOSS, nothing, any, 0},
      {"70000 as LONG raw", SQL_INTEGER, bytes_of<int32_t>(70000), 0, SQL_C_LONG, 4, API_OK, bytes_of<int32_t>(70000), 4, 4},
      {"-1 as ULONG raw", SQL_INTEGER, bytes_of<int32_t>(-1), 0, SQL_C_ULONG, 4, API_OK, bytes_of<uint32_t>(4294967295u), 4, 4},
      {"300 as UTINYINT", SQL_INTEGER, bytes_of<int32_t>(300), 0, SQL_C_UTINYINT, 1, API_DATA_LOSS, nothing, any, 0},
      {"-5 as STINYINT", SQL_INTEGER, bytes_of<int32_t>(-5), 0, SQL_C_STINYINT, 1, API_OK, bytes_of<int8_t>(-5), 1, 1},
      {"123456789 as FLOAT", SQL_INTEGER, bytes_of<int32_t>(123456789), 0, SQL_C_FLOAT, 4, API_OK,
       bytes_of(static_cast<float>(123456789)), 4, 4},
      {"123456789 as DOUBLE", SQL_INTEGER, bytes_of<int32_t>(123456789), 0, SQL_C_DOUBLE, 8, API_OK,
       bytes_of(123456789.0), 8, 8},
      {"12 as CHAR", SQL_INTEGER, bytes_of<int32_t>(12), 0, SQL_C_CHAR, 10, API_OK, text_nul("12"), 2, 2},
      {"12345 as CHAR of 5", SQL_INTEGER, bytes_of<int32_t>(12345), 0, SQL_C_CHAR, 5, API_DATA_LOSS, nothing, any, 0},
      {"-2147483648 as CHAR", SQL_INTEGER, bytes_of<int32_t>(INT32_MIN), 0, SQL_C_CHAR, 12, API_OK,
       text_nul("-2147483648"), 11, 11},
      {"7 as BIT", SQL_INTEGER, bytes_of<int32_t>(7), 0, SQL_C_BIT, 1, API_OK, "\x01", 1, 1},
      {"0 as BIT", SQL_INTEGER, bytes_of<int32_t>(0), 0, SQL_C_BIT, 1, API_OK, std::string(1, '\0'), 1, 1},
      {"as BINARY of 3", SQL_INTEGER, bytes_of<int32_t>(5), 0, SQL_C_BINARY, 3, API_DATA_LOSS, nothing, any, 0},
      {"as BINARY of 4", SQL_INTEGER, bytes_of<int32_t>(5), 0, SQL_C_BINARY, 4, API_OK, bytes_of<int32_t>(5), 4, 4},
      {"as DATE", SQL_INTEGER, bytes_of<int32_t>(5), 0, SQL_C_DATE, 6, API_RESTRICTED_CONVERSION, nothing, any, 0},
      {"as unknown C type", SQL_INTEGER, bytes_of<int32_t>(5), 0, SQL_C_DEFAULT, 4, API_NOT_OK, nothing, any, 0},
      {"delivered", SQL_INTEGER, bytes_of<int32_t>(5), 4, SQL_C_LONG, 4, API_NO_DATA_FOUND, nothing, any, 4},
      {"SHORT into 1 byte", SQL_INTEGER, bytes_of<int32_t>(5), 0, SQL_C_SHORT, 1, API_INVALID_LENGTH, nothing, any, 0},
      {"value shorter than INTEGER", SQL_INTEGER, "\x05\x00", 0, SQL_C_LONG, 4, API_NOT_OK, nothing, any, 0},
      // DOUBLE and FLOAT
      {"12.5 as LONG", SQL_DOUBLE, bytes_of(12.5), 0, SQL_C_LONG, 4, API_TRUNCATE, bytes_of<int32_t>(12), 4, 4},
      {"-12.5 as SHORT", SQL_FLOAT, bytes_of(-12.5), 0, SQL_C_SHORT, 2, API_TRUNCATE, bytes_of<int16_t>(-12), 2, 2},
      {"12.5 as CHAR", SQL_DOUBLE, bytes_of(12.5), 0, SQL_C_CHAR, 20, API_OK, text_nul("12.5"), 4, 4},
      {"0.1 as CHAR", SQL_DOUBLE, bytes_of(0.1), 0, SQL_C_CHAR, 20, API_OK, text_nul(".1"), 2, 2},
      {"1.5e20 as CHAR", SQL_DOUBLE, bytes_of(1.5e20), 0, SQL_C_CHAR, 30, API_OK, text_nul("1.5E+20"), 7, 7},
      {"1e20 as LONG", SQL_DOUBLE, bytes_of(1e20), 0, SQL_C_LONG, 4, API_DATA_LOSS, nothing, any, 0},
      {"1e20 as SHORT", SQL_DOUBLE, bytes_of(1e20), 0, SQL_C_SHORT, 2, API_DATA_LOSS, nothing, any, 0},
      {"-1e20 as ULONG", SQL_DOUBLE, bytes_of(-1e20), 0, SQL_C_ULONG, 4, API_DATA_LOSS, nothing, any, 0},
      {"2147483647 as LONG", SQL_DOUBLE, bytes_of(2147483647.0), 0, SQL_C_LONG, 4, API_OK,
       bytes_of<int32_t>(INT32_MAX), 4, 4},
      {"-2147483648 as LONG", SQL_DOUBLE, bytes_of(-2147483648.0), 0, SQL_C_LONG, 4, API_OK,
       bytes_of<int32_t>(INT32_MIN), 4, 4},
      {"4294967295 as ULONG", SQL_DOUBLE, bytes_of(4294967295.0), 0, SQL_C_ULONG, 4, API_OK,
       bytes_of<uint32_t>(4294967295u), 4, 4},
      {"NaN as CHAR", SQL_DOUBLE, bytes_of(nan), 0, SQL_C_CHAR, 20, API_DATA_LOSS, nothing, any, 0},
      {"NaN as LONG", SQL_DOUBLE, bytes_of(nan), 0, SQL_C_LONG, 4, API_DATA_LOSS, nothing, any, 0},
      {"NaN as FLOAT", SQL_DOUBLE, bytes_of(nan), 0, SQL_C_FLOAT, 4, API_DATA_LOSS, nothing, any, 0},
      {"NaN as BIT", SQL_DOUBLE, bytes_of(nan), 0, SQL_C_BIT, 1, API_DATA_LOSS, nothing, any, 0},
      {"NaN as DOUBLE raw", SQL_DOUBLE, bytes_of(nan), 0, SQL_C_DOUBLE, 8, API_OK, bytes_of(nan), 8, 8},
      {"NaN as BINARY raw", SQL_DOUBLE, bytes_of(nan), 0, SQL_C_BINARY, 8, API_OK, bytes_of(nan), 8, 8},
      {"inf as SHORT", SQL_DOUBLE, bytes_of(inf), 0, SQL_C_SHORT, 2, API_DATA_LOSS, nothing, any, 0},
      {"-inf as CHAR", SQL_DOUBLE, bytes_of(-inf), 0, SQL_C_CHAR, 20, API_DATA_LOSS, nothing, any, 0},
      {"1e300 as FLOAT", SQL_DOUBLE, bytes_of(1e300), 0, SQL_C_FLOAT, 4, API_DATA_LOSS, nothing, any, 0},
      {"pi as FLOAT", SQL_DOUBLE, bytes_of(3.14159265358979), 0, SQL_C_FLOAT, 4, API_OK,
       bytes_of(3.14159265358979f), 4, 4},
      {"0 as BIT", SQL_DOUBLE, bytes_of(0.0), 0, SQL_C_BIT, 1, API_OK, std::string(1, '\0'), 1, 1},
      {"as DOUBLE raw", SQL_DOUBLE, bytes_of(12.5), 0, SQL_C_DOUBLE, 8, API_OK, bytes_of(12.5), 8, 8},
      {"as unknown C type", SQL_DOUBLE, bytes_of(12.5), 0, SQL_C_DEFAULT, 8, API_RESTRICTED_CONVERSION, nothing, any, 0},
      // REAL
      {"0 as CHAR", SQL_REAL, bytes_of(0.0f), 0, SQL_C_CHAR, 10, API_OK, text_nul("0"), 1, 1},
      {"3.5 as SHORT", SQL_REAL, bytes_of(3.5f), 0, SQL_C_SHORT, 2, API_TRUNCATE, bytes_of<int16_t>(3), 2, 2},
      {"1e20 as LONG", SQL_REAL, bytes_of(1e20f), 0, SQL_C_LONG, 4, API_DATA_LOSS, nothing, any, 0},
      {"0.5 as BIT", SQL_REAL, bytes_of(0.5f), 0, SQL_C_BIT, 1, API_OK, "\x01", 1, 1},
      {"2.5 as DOUBLE", SQL_REAL, bytes_of(2.5f), 0, SQL_C_DOUBLE, 8, API_OK, bytes_of(2.5), 8, 8},
      {"NaN as DOUBLE", SQL_REAL, bytes_of(std::numeric_limits<float>::quiet_NaN()), 0, SQL_C_DOUBLE,
       8, API_DATA_LOSS, nothing, any, 0},
      {"NaN as FLOAT raw", SQL_REAL, bytes_of(std::numeric_limits<float>::quiet_NaN()), 0,
       SQL_C_FLOAT, 4, API_OK, bytes_of(std::numeric_limits<float>::quiet_NaN()), 4, 4},
      // SMALLINT
      {"-1 as USHORT raw", SQL_SMALLINT, bytes_of<int16_t>(-1), 0, SQL_C_USHORT, 2, API_OK, bytes_of<uint16_t>(65535), 2, 2},
      {"-1 as ULONG", SQL_SMALLINT, bytes_of<int16_t>(-1), 0, SQL_C_ULONG, 4, API_OK,
       bytes_of<uint32_t>(4294967295u), 4, 4},
      {"-1 as STINYINT", SQL_SMALLINT, bytes_of<int16_t>(-1), 0, SQL_C_STINYINT, 1, API_OK, "\xFF", 1, 1},
      {"-1 as UTINYINT", SQL_SMALLINT, bytes_of<int16_t>(-1), 0, SQL_C_UTINYINT, 1, API_DATA_LOSS, nothing, any, 0},
      {"-1 as FLOAT", SQL_SMALLINT, bytes_of<int16_t>(-1), 0, SQL_C_FLOAT, 4, API_OK, bytes_of(-1.0f), 4, 4},
      {"-1 as CHAR", SQL_SMALLINT, bytes_of<int16_t>(-1), 0, SQL_C_CHAR, 4, API_OK, text_nul("-1"), 2, 2},
      {"-1 as BIT", SQL_SMALLINT, bytes_of<int16_t>(-1), 0, SQL_C_BIT, 1, API_OK, "\x01", 1, 1},
      {"0 as BIT", SQL_SMALLINT, bytes_of<int16_t>(0), 0, SQL_C_BIT, 1, API_OK, std::string(1, '\0'), 1, 1},
      // BIT
      {"bit as SHORT", SQL_BIT, "\xFF", 0, SQL_C_SHORT, 2, API_OK, bytes_of<int16_t>(-1), 2, 2},
      {"bit as LONG", SQL_BIT, "\xFF", 0, SQL_C_LONG, 4, API_OK, bytes_of<int32_t>(-1), 4, 4},
      {"bit as BIT raw", SQL_BIT, "\x05", 0, SQL_C_BIT, 1, API_OK, "\x05", 1, 1},
      {"bit as TINYINT raw", SQL_BIT, "\x05", 0, SQL_C_TINYINT, 1, API_OK, "\x05", 1, 1},
      {"bit as DOUBLE", SQL_BIT, "\x01", 0, SQL_C_DOUBLE, 8, API_OK, bytes_of(1.0), 8, 8},
      // NUMERIC and DECIMAL texts
      {"12.345 scale 2 as CHAR", SQL_NUMERIC, text_nul("12.345"), 0, SQL_C_CHAR, 20, API_TRUNCATE,
       text_nul("12.34"), 6, 6, 2},
      {"12.345 scale 2 as CHAR of 5", SQL_NUMERIC, text_nul("12.345"), 0, SQL_C_CHAR, 5,
       API_DATA_LOSS, nothing, any, 0, 2},
      {"scale beyond the buffer", SQL_DECIMAL, text_nul("12.345"), 0, SQL_C_CHAR, 10, API_OK,
       text_nul("12.345"), 6, 6, 30},
      {"as BIT refused", SQL_DECIMAL, text_nul("1"), 0, SQL_C_BIT, 1, API_NOT_OK, nothing, any, 0},
      {"123 as LONG", SQL_DECIMAL, text_nul("123"), 0, SQL_C_LONG, 4, API_OK, bytes_of<int32_t>(123), 4, 4},
      {"99999 as SHORT", SQL_DECIMAL, text_nul("99999"), 0, SQL_C_SHORT, 2, API_DATA_LOSS, nothing, any, 0},
      {"4294967295 as ULONG", SQL_DECIMAL, text_nul("4294967295"), 0, SQL_C_ULONG, 4, API_OK,
       bytes_of<uint32_t>(4294967295u), 4, 4},
      {"-12.7 as LONG", SQL_DECIMAL, text_nul("-12.7"), 0, SQL_C_LONG, 4, API_TRUNCATE, bytes_of<int32_t>(-12), 4, 4},
      {"3.5 as FLOAT", SQL_DECIMAL, text_nul("3.5"), 0, SQL_C_FLOAT, 4, API_OK, bytes_of(3.5f), 4, 4},
      {"40 digits as FLOAT", SQL_DECIMAL, text_nul("1" + std::string(39, '0')), 0, SQL_C_FLOAT, 4,
       API_DATA_LOSS, nothing, any, 0},
      {"12 digits as DOUBLE", SQL_DECIMAL, text_nul("123456789012"), 0, SQL_C_DOUBLE, 8, API_OK,
       bytes_of(123456789012.0), 8, 8},
      {"text without its NUL as LONG", SQL_DECIMAL, "42", 0, SQL_C_LONG, 4, API_OK, bytes_of<int32_t>(42), 4, 4},
      {"as BINARY raw", SQL_DECIMAL, text_nul("1.5"), 0, SQL_C_BINARY, 10, API_OK, text_nul("1.5"), 4, 4},
      {"as unknown C type", SQL_DECIMAL, text_nul("1.5"), 0, SQL_C_DEFAULT, 10, API_NOT_OK, nothing, any, 0},
      // Columns that are no numbers
      {"date column", SQL_DATE, "1997-01-31", 0, SQL_C_LONG, 4, API_RESTRICTED_CONVERSION, nothing, any, 0},
      {"character column", SQL_VARCHAR, "1", 0, SQL_C_LONG, 4, API_NOT_OK, nothing, any, 0},
  };
  // The scale matters in the NUMERIC and DECIMAL rows. With scale 2, "12.345" becomes "12.34" and
  // is reported as truncated, with the uncut length 6. That text needs 6 bytes with its NUL, so 5
  // bytes are data loss. A scale of 30, beyond the text's digits, changes nothing.
  run(numeric, rows);
}

// ---- apfdate ---------------------------------------------------------------------------

TEST(ColumnToC, Date) {
  // Ten characters, which is the length reported and moved when the date is delivered as text or
  // as raw bytes.
  const std::string date = "1997-01-31";
  // A date cut as text is finished: 5 bytes take "1997" and its NUL, but moved goes to 10, so the
  // rest does not follow as a second piece as it would from apfchar. Raw bytes are not cut at all,
  // 8 bytes for 10 being data loss. A timestamp read as DATE counts as truncated only if its time
  // is not midnight.
  const std::vector<Row> rows = {
      {"as CHAR", SQL_DATE, date, 0, SQL_C_CHAR, 20, API_OK, text_nul(date), 10, 10},
      {"as CHAR cut", SQL_DATE, date, 0, SQL_C_CHAR, 5, API_TRUNCATE, text_nul("1997"), 10, 10},
      {"as DATE", SQL_DATE, date, 0, SQL_C_DATE, 6, API_OK, date_struct(1997, 1, 31), 6, 6},
      {"as TIMESTAMP", SQL_DATE, date, 0, SQL_C_TIMESTAMP, 16, API_OK,
       timestamp_struct(1997, 1, 31, 0, 0, 0, 0), 16, 16},
      {"timestamp with a time as DATE", SQL_TIMESTAMP, "1997-01-31 12:00:00.000000", 0, SQL_C_DATE,
       6, API_TRUNCATE, date_struct(1997, 1, 31), 6, 6},
      {"timestamp at midnight as DATE", SQL_TIMESTAMP, "1997-01-31 00:00:00.000000", 0, SQL_C_DATE,
       6, API_OK, date_struct(1997, 1, 31), 6, 6},
      {"timestamp as TIMESTAMP", SQL_TIMESTAMP, "1997-01-31 12:34:56.000789", 0, SQL_C_TIMESTAMP,
       16, API_OK, timestamp_struct(1997, 1, 31, 12, 34, 56, 789), 16, 16},
      {"timestamp as CHAR", SQL_TIMESTAMP, "1997-01-31 12:34:56.000789", 0, SQL_C_CHAR, 27, API_OK,
       text_nul("1997-01-31 12:34:56.000789"), 26, 26},
      {"time as TIME", SQL_TIME, "12:30:45", 0, SQL_C_TIME, 6, API_OK, time_struct(12, 30, 45), 6, 6},
      {"time as DATE", SQL_TIME, "12:30:45", 0, SQL_C_DATE, 6, API_NOT_OK, nothing, any, 0},
      {"as BINARY of 8", SQL_DATE, date, 0, SQL_C_BINARY, 8, API_DATA_LOSS, nothing, any, 0},
      {"as BINARY of 10", SQL_DATE, date, 0, SQL_C_BINARY, 10, API_OK, date, 10, 10},
      {"as LONG", SQL_DATE, date, 0, SQL_C_LONG, 4, API_RESTRICTED_CONVERSION, nothing, any, 0},
      {"as BIT", SQL_DATE, date, 0, SQL_C_BIT, 1, API_RESTRICTED_CONVERSION, nothing, any, 0},
      {"as unknown C type", SQL_DATE, date, 0, SQL_C_DEFAULT, 10, API_NOT_OK, nothing, any, 0},
      {"character column", SQL_VARCHAR, date, 0, SQL_C_DATE, 6, API_NOT_OK, nothing, any, 0},
      {"delivered", SQL_DATE, date, 10, SQL_C_CHAR, 20, API_NO_DATA_FOUND, nothing, any, 10},
      {"month 13", SQL_DATE, "1997-13-01", 0, SQL_C_DATE, 6, API_NOT_DATE, nothing, any, 0},
      {"DATE into 5 bytes", SQL_DATE, date, 0, SQL_C_DATE, 5, API_INVALID_LENGTH, nothing, any, 0},
      {"value of 8 bytes", SQL_DATE, "1997-01-", 0, SQL_C_CHAR, 20, API_NOT_DATE, nothing, any, 0},
  };
  run(without_scale(apfdate), rows);
}

// Positions are counted from 1 for the source bytes as well as for the field, and the writer works
// inside the given part of the field only.
TEST(ColumnToC, HexWriterFillsItsField) {
  // The first byte starts with a zero digit and the second ends with one, so a digit dropped at
  // either end would show in the text.
  const unsigned char bytes[] = {0x0F, 0xA0};
  char field[7];
  // The field is one byte longer than the 6 that the writer may use. The mark is no hex digit, so
  // it shows in the last place whether the writer went too far.
  std::memset(field, '#', sizeof field);
  // Neither 0 nor 1, so the checks show that the writer sets the flag itself.
  uint8_t trunc = 9;
  // Both bytes from position 1 into 6 places: four digits "0FA0", then the two places left over
  // are filled with '0'.
  apfgbyte(bytes, 1, 2, field, 1, 6, trunc);
  EXPECT_EQ(trunc, 0);
  EXPECT_EQ(std::string(field, 7), "0FA000#");
  // The second byte into the single place 2. Its two digits do not fit, so the flag is set and the
  // place holds '0'; the "F" of the first call is gone and the neighbours stay.
  apfgbyte(bytes, 2, 1, field, 2, 1, trunc);
  EXPECT_EQ(trunc, 1);
  EXPECT_EQ(std::string(field, 7), "00A000#");
}

// The length comes back with API_TRUNCATE, and moved must stay 0, so that the call which follows
// with a real buffer still gets the value from its start.
TEST(ColumnToC, AbsentApplicationBufferOfLengthZero) {
  // SQLGetData with no buffer asks for the length alone.
  uint32_t moved = 0, used = 0;
  EXPECT_EQ(apfchar("abc", 3, moved, SQL_VARCHAR, nullptr, 0, SQL_C_CHAR, used), API_TRUNCATE);
  // The characters without the NUL; the application has to add one byte for it when it allocates.
  EXPECT_EQ(used, 3u);
  // Goes on with the same moved count, so it also relies on the call before having left it at 0:
  // after a delivered piece, a buffer of length 0 gives API_NO_DATA_FOUND instead.
  EXPECT_EQ(apfbinary("ab", 2, moved, SQL_VARBINARY, nullptr, 0, SQL_C_BINARY, used), API_TRUNCATE);
  EXPECT_EQ(used, 2u);
  EXPECT_EQ(moved, 0u);
}

}  // namespace
