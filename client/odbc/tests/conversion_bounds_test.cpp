// Bounds of the conversions: every converter, every C type against every
// SQL type, buffer lengths from 0 on, with each value at the very end of its
// memory and each buffer exactly as long as the converter is told. A read or
// write behind either faults at once (guard pages), so these tests fail by
// crashing when a converter oversteps; they also check that what the
// converters report stays within what they were given.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/odbc/include/odbc.h"
#include "client/odbc/tests/conversion_test_util.h"
#include "client/odbc/value_conversion.h"
#include "client/odbc/value_text.h"
#include "testing/guarded_buffer.h"

namespace {

using conversion_test::bytes_of;
using conversion_test::date_struct;
using conversion_test::time_struct;
using conversion_test::timestamp_struct;
using lorva_test::GuardedBuffer;

constexpr uint32_t max_length = 30;

const std::vector<int16_t> c_types = {
    SQL_C_CHAR,     SQL_C_BINARY, SQL_C_BIT,    SQL_C_TINYINT, SQL_C_STINYINT, SQL_C_UTINYINT,
    SQL_C_SHORT,    SQL_C_SSHORT, SQL_C_USHORT, SQL_C_LONG,    SQL_C_SLONG,    SQL_C_ULONG,
    SQL_C_FLOAT,    SQL_C_DOUBLE, SQL_C_DATE,   SQL_C_TIME,    SQL_C_TIMESTAMP, SQL_C_DEFAULT,
};

const std::vector<int16_t> sql_types = {
    SQL_CHAR,    SQL_VARCHAR, SQL_LONGVARCHAR, SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY,
    SQL_NUMERIC, SQL_DECIMAL, SQL_INTEGER,     SQL_SMALLINT, SQL_FLOAT,   SQL_REAL,
    SQL_DOUBLE,  SQL_BIT,     SQL_DATE,        SQL_TIME,   SQL_TIMESTAMP, SQL_BIGINT,
};

// Column values in the form the runtime leaves them, a few per SQL type.
std::vector<std::string> column_values(int16_t sql_type) {
  switch (sql_type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
      return {"12.5", "1997-01-31 12:00:00.000000", "12:30:00", "abc   def", "1E5", ""};
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return {std::string("\x01\xAB\xFF\x00\x7F", 5), "x"};
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      return {"-12.345", "123456789012345678", "0"};
    case SQL_INTEGER:
      return {bytes_of<int32_t>(-70000), bytes_of<int32_t>(7)};
    case SQL_SMALLINT:
      return {bytes_of<int16_t>(-1), bytes_of<int16_t>(300)};
    case SQL_REAL:
      return {bytes_of(-3.5e10f), bytes_of(0.125f)};
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return {bytes_of(-1.2345678901234e-5), bytes_of(1e300), bytes_of(42.0)};
    case SQL_BIT:
      return {"\x01", "\xFF"};
    case SQL_DATE:
      return {"1997-01-31", "1997-01"};
    case SQL_TIME:
      return {"12:30:45", "12:3"};
    case SQL_TIMESTAMP:
      return {"1997-01-31 12:30:45.123456", "1997-01-31"};
    default:
      return {"??"};
  }
}

// Fixed sizes of the C types that have one.
uint32_t c_size(int16_t c_type) {
  switch (c_type) {
    case SQL_C_BIT:
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
      return 1;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
      return 2;
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_FLOAT:
      return 4;
    case SQL_C_DOUBLE:
      return 8;
    case SQL_C_DATE:
    case SQL_C_TIME:
      return 6;
    case SQL_C_TIMESTAMP:
      return 16;
    default:
      return 0;
  }
}

using Output = api_retcode (*)(const void*, uint32_t, uint32_t&, int16_t, void*, uint32_t, int16_t,
                               uint32_t&);

api_retcode numeric_with_scale(const void* v, uint32_t vl, uint32_t& m, int16_t st, void* o,
                               uint32_t ol, int16_t ct, uint32_t& u) {
  return apfnumeric(v, vl, 2, m, st, o, ol, ct, u);
}

Output output_converter(int16_t sql_type) {
  if (apgisbin(sql_type)) return apfbinary;
  if (apgischar(sql_type)) return apfchar;
  if (apgistime(sql_type)) return apfdate;
  return numeric_with_scale;
}

TEST(ConversionBounds, ColumnValuesIntoApplicationBuffers) {
  int calls = 0;
  for (int16_t sql_type : sql_types) {
    const Output convert = output_converter(sql_type);
    for (const std::string& v : column_values(sql_type)) {
      for (int16_t c_type : c_types) {
        for (uint32_t length = 0; length <= max_length; ++length) {
          // Pieces: deliver until the converter has nothing more.
          uint32_t moved = 0;
          for (int piece = 0; piece < 40; ++piece) {
            GuardedBuffer value(v);
            GuardedBuffer out(length);
            uint32_t used = 0;
            const uint32_t before = moved;
            const api_retcode rc = convert(value.data(), static_cast<uint32_t>(v.size()), moved,
                                           sql_type, out.data(), length, c_type, used);
            ++calls;
            ASSERT_TRUE(rc >= API_NOT_OK && rc <= API_INVALID_LENGTH) << rc;
            ASSERT_LE(moved, std::max<uint32_t>(static_cast<uint32_t>(v.size()), 26))
                << sql_type << " " << c_type << " " << length;
            if ((rc == API_OK || rc == API_TRUNCATE) && c_size(c_type) != 0 &&
                c_type != SQL_C_BIT) {
              ASSERT_GE(length, c_size(c_type)) << sql_type << " " << c_type;
            }
            if (rc != API_OK && rc != API_TRUNCATE) break;
            if (moved == before) break;  // a cut that cannot advance (buffer too small)
          }
        }
      }
    }
  }
  EXPECT_GT(calls, 10000);
}

// C values as the application holds them: fixed-size values in exactly
// their own bytes.
std::vector<std::pair<std::string, uint32_t>> c_values(int16_t c_type) {
  const uint32_t nts = static_cast<uint32_t>(SQL_NTS);
  switch (c_type) {
    case SQL_C_CHAR:
      return {{std::string("12.5") + '\0', nts},
              {std::string("1997-01-31") + '\0', nts},
              {"1997-01-31 12:00:00.5", 21},
              {"12:30:00", 8},
              {"0aff", 4},
              {"abc   ", 6},
              {"", 0}};
    case SQL_C_BINARY:
      return {{"1997-01-31 12:00:00.000000", 26}, {"12.5", 4}, {"\x01\x02", 2}, {"", 0}};
    case SQL_C_BIT:
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
      return {{"\xFF", 0}, {"\x01", 1}};
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
      return {{bytes_of<int16_t>(-2), 0}};
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
      return {{bytes_of<int32_t>(-70000), 0}};
    case SQL_C_FLOAT:
      return {{bytes_of(-3.5e10f), 0}};
    case SQL_C_DOUBLE:
      return {{bytes_of(1.5e-7), 0}, {bytes_of(1e300), 0}};
    case SQL_C_DATE:
      return {{date_struct(1997, 1, 31), 0}};
    case SQL_C_TIME:
      return {{time_struct(12, 30, 0), 0}};
    case SQL_C_TIMESTAMP:
      return {{timestamp_struct(1997, 1, 31, 12, 30, 0, 123456), 0}};
    default:
      return {{"xy", 2}};
  }
}

using Input = api_retcode (*)(const void*, uint32_t, int16_t, void*, uint32_t, uint16_t, int16_t,
                              uint32_t&);

TEST(ConversionBounds, ApplicationValuesIntoColumnBuffers) {
  const std::vector<Input> converters = {aptchar, aptbinary, aptnumeric, aptdate, aptbit};
  int calls = 0;
  for (Input convert : converters) {
    for (int16_t c_type : c_types) {
      for (const auto& [bytes, c_length] : c_values(c_type)) {
        for (int16_t sql_type : sql_types) {
          for (uint32_t length = 0; length <= max_length; ++length) {
            GuardedBuffer value(bytes);
            GuardedBuffer col(length);
            uint32_t used = 0;
            const api_retcode rc = convert(value.data(), c_length, c_type, col.data(), length, 2,
                                           sql_type, used);
            ++calls;
            ASSERT_TRUE(rc >= API_NOT_OK && rc <= API_INVALID_LENGTH) << rc;
            // Text that is cut reports the length it would have had; every
            // other result reports no more than the buffer holds.
            const bool cut_text = rc == API_TRUNCATE && (apgisnum(sql_type) || apgisbin(sql_type) ||
                                                         apgischar(sql_type));
            if ((rc == API_OK || rc == API_TRUNCATE) && !cut_text) {
              ASSERT_LE(used, length) << c_type << " into " << sql_type << " of " << length;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(calls, 10000);
}

TEST(ConversionBounds, OneTwoAndFourByteValuesAreReadInTheirOwnWidth) {
  // Each value alone at the end of its memory, given with length 0 as the
  // input movement passes fixed-size values.
  struct Case {
    int16_t c_type;
    std::string bytes;
    int32_t want;
  };
  const std::vector<Case> cases = {
      {SQL_C_UTINYINT, "\xC8", 200},
      {SQL_C_STINYINT, "\xFE", -2},
      {SQL_C_TINYINT, "\x7F", 127},
      {SQL_C_BIT, "\x01", 1},
      {SQL_C_USHORT, bytes_of<uint16_t>(40000), 40000},
      {SQL_C_SHORT, bytes_of<int16_t>(-300), -300},
      {SQL_C_SSHORT, bytes_of<int16_t>(300), 300},
      {SQL_C_LONG, bytes_of<int32_t>(-123456), -123456},
      {SQL_C_SLONG, bytes_of<int32_t>(654321), 654321},
      {SQL_C_ULONG, bytes_of<uint32_t>(7), 7},
  };
  for (const auto& c : cases) {
    GuardedBuffer value(c.bytes);
    GuardedBuffer col(4);
    uint32_t used = 0;
    ASSERT_EQ(aptnumeric(value.data(), 0, c.c_type, col.data(), 4, 0, SQL_INTEGER, used), API_OK)
        << c.c_type;
    int32_t got = 0;
    std::memcpy(&got, col.data(), 4);
    EXPECT_EQ(got, c.want) << c.c_type;
    EXPECT_EQ(used, 4u);
  }
  // The same widths read from column buffers on the way out.
  const std::vector<std::pair<int16_t, std::string>> columns = {
      {SQL_BIT, "\x01"}, {SQL_SMALLINT, bytes_of<int16_t>(-300)}, {SQL_INTEGER, bytes_of<int32_t>(9)},
      {SQL_REAL, bytes_of(2.5f)}};
  for (const auto& [sql_type, bytes] : columns) {
    GuardedBuffer value(bytes);
    GuardedBuffer out(8);
    uint32_t moved = 0, used = 0;
    EXPECT_EQ(apfnumeric(value.data(), static_cast<uint32_t>(bytes.size()), 0, moved, sql_type,
                         out.data(), 8, SQL_C_DOUBLE, used),
              API_OK)
        << sql_type;
  }
}

}  // namespace
