// Fuzz target over the driver's number and date texts: outside text reaches
// them as parameter values (C text into numeric, character, binary and date
// parameters) and as character column values read into C numbers and
// dates.
//
// Input: one byte for a scale (0 to 31), one byte for a buffer length (0
// to 63), then the text. Every routine gets the text in a heap block of
// exactly its size (a NUL-terminated copy where the routine takes one),
// every output buffer is exactly as long as the routine is told, and the
// results must keep their promises: integers inside their type's range,
// reals finite and inside theirs, texts ended inside their fields.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/odbc/include/odbc.h"
#include "client/odbc/number_text_analysis.h"
#include "client/odbc/value_conversion.h"
#include "client/odbc/value_text.h"
#include "fuzz/fuzz_input.h"

namespace {

// A NUL-terminated copy with `room` bytes at least.
std::vector<char> text_copy(const uint8_t* data, size_t size, size_t room = 0) {
  std::vector<char> t(std::max(size + 1, room), '\0');
  if (size != 0) std::memcpy(t.data(), data, size);
  t.shrink_to_fit();
  return t;
}

void number_routines(const uint8_t* data, size_t size, uint16_t chosen_scale,
                     uint32_t chosen_length) {
  {
    std::vector<char> t = text_copy(data, size);
    const size_t before = std::strlen(t.data());
    int16_t L = 0, F = 0, L2 = 0, sign = 0, X = 0;
    aptanly(t.data(), L, F, L2, sign, X);
    fuzz_check(std::strlen(t.data()) <= std::max<size_t>(before, 1));
    fuzz_check(L >= 0 && F >= 0 && L == L2 && (sign == 0 || sign == 1));
  }
  for (int16_t format : {SQL_C_UTINYINT, SQL_C_STINYINT, SQL_C_ULONG, SQL_C_USHORT, SQL_C_SLONG,
                         SQL_C_SSHORT, SQL_C_TINYINT, SQL_C_LONG, SQL_C_SHORT, SQL_BIT}) {
    std::vector<char> t = text_copy(data, size);
    int64_t v = 0, lowest = 0, highest = 0;
    const api_retcode rc = number_text_integer(t.data(), format, v);
    integer_format_range(format, lowest, highest);
    fuzz_check(rc == API_OK || rc == API_TRUNCATE || rc == API_DATA_LOSS);
    if (rc != API_DATA_LOSS) fuzz_check(v >= lowest && v <= highest);
  }
  for (int16_t format : {SQL_REAL, SQL_DOUBLE}) {
    std::vector<char> t = text_copy(data, size);
    double v = 0;
    const api_retcode rc = number_text_real(t.data(), format, v);
    fuzz_check(rc == API_OK || rc == API_TRUNCATE || rc == API_DATA_LOSS);
    if (rc != API_DATA_LOSS) {
      fuzz_check(std::isfinite(v));
      fuzz_check(std::fabs(v) <= (format == SQL_REAL ? 3.4e38 : 1.7976931348623157e308));
    }
  }
  for (uint16_t scale : {uint16_t{0}, uint16_t{2}, uint16_t{18}, chosen_scale}) {
    for (uint32_t length : {0u, 1u, 4u, 12u, 40u, chosen_length}) {
      std::vector<char> t = text_copy(data, size);
      std::vector<char> out(length);
      out.shrink_to_fit();
      uint32_t used = 0;
      const api_retcode rc = aptnm2ch(t.data(), SQL_VARCHAR, out.data(), length, scale,
                                      scale == 2 ? SQL_CHAR : SQL_DECIMAL, used);
      fuzz_check(rc == API_OK || rc == API_TRUNCATE || rc == API_DATA_LOSS || rc == API_NOT_NUMBER);
      if (rc == API_OK || rc == API_TRUNCATE) fuzz_check(std::memchr(out.data(), '\0', length) != nullptr);
    }
  }
  {
    std::vector<char> t = text_copy(data, size, number_text_print_size);
    const api_retcode rc = aptchst(t.data());
    fuzz_check(rc == API_OK || rc == API_TRUNCATE || rc == API_DATA_LOSS || rc == API_NOT_NUMBER);
  }
}

void parameters(const uint8_t* data, size_t size) {
  const std::vector<char> t = text_copy(data, size);
  for (int16_t sql_type : {SQL_INTEGER, SQL_SMALLINT, SQL_REAL, SQL_DOUBLE, SQL_DECIMAL, SQL_BIT,
                           SQL_CHAR, SQL_VARCHAR}) {
    for (uint32_t length : {0u, 1u, 2u, 4u, 8u, 20u}) {
      std::vector<unsigned char> col(length);
      col.shrink_to_fit();
      uint32_t used = 0;
      const api_retcode rc = aptnumeric(t.data(), static_cast<uint32_t>(SQL_NTS), SQL_C_CHAR,
                                        col.data(), length, 2, sql_type, used);
      fuzz_check(rc >= API_NOT_OK && rc <= API_INVALID_LENGTH);
    }
  }
  // Text given with its length, without a NUL behind it.
  std::vector<char> raw(data, data + size);
  raw.shrink_to_fit();
  for (int16_t sql_type : {SQL_VARCHAR, SQL_CHAR, SQL_BINARY, SQL_DATE, SQL_TIMESTAMP, SQL_NUMERIC}) {
    for (uint32_t length : {0u, 1u, 10u, 26u}) {
      std::vector<unsigned char> col(length);
      col.shrink_to_fit();
      uint32_t used = 0;
      const api_retcode rc = aptchar(raw.data(), static_cast<uint32_t>(size), SQL_C_CHAR,
                                     col.data(), length, 2, sql_type, used);
      fuzz_check(rc >= API_NOT_OK && rc <= API_INVALID_LENGTH);
      const api_retcode rb = aptbinary(raw.data(), static_cast<uint32_t>(size), SQL_C_BINARY,
                                       col.data(), length, 2, sql_type, used);
      fuzz_check(rb >= API_NOT_OK && rb <= API_INVALID_LENGTH);
    }
  }
  for (int16_t sql_type : {SQL_DATE, SQL_TIME, SQL_TIMESTAMP, SQL_VARCHAR}) {
    std::vector<unsigned char> col(26);
    col.shrink_to_fit();
    uint32_t used = 0;
    const api_retcode rc = aptdate(t.data(), static_cast<uint32_t>(SQL_NTS), SQL_C_CHAR,
                                   col.data(), 26, 0, sql_type, used);
    fuzz_check(rc >= API_NOT_OK && rc <= API_INVALID_LENGTH);
  }
}

void columns(const uint8_t* data, size_t size) {
  std::vector<char> raw(data, data + size);
  raw.shrink_to_fit();
  for (int16_t c_type : {SQL_C_LONG, SQL_C_ULONG, SQL_C_SHORT, SQL_C_UTINYINT, SQL_C_FLOAT,
                         SQL_C_DOUBLE, SQL_C_DATE, SQL_C_TIME, SQL_C_TIMESTAMP, SQL_C_CHAR}) {
    std::vector<unsigned char> out(16);
    out.shrink_to_fit();
    uint32_t moved = 0, used = 0;
    const api_retcode rc = apfchar(raw.data(), static_cast<uint32_t>(size), moved, SQL_VARCHAR,
                                   out.data(), 16, c_type, used);
    fuzz_check(rc >= API_NOT_OK && rc <= API_INVALID_LENGTH);
    for (int16_t sql_type : {SQL_DECIMAL, SQL_DATE, SQL_TIMESTAMP}) {
      moved = 0;
      const api_retcode rn = sql_type == SQL_DECIMAL
                                 ? apfnumeric(raw.data(), static_cast<uint32_t>(size), 2, moved,
                                              sql_type, out.data(), 16, c_type, used)
                                 : apfdate(raw.data(), static_cast<uint32_t>(size), moved,
                                           sql_type, out.data(), 16, c_type, used);
      fuzz_check(rn >= API_NOT_OK && rn <= API_INVALID_LENGTH);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint16_t scale = static_cast<uint16_t>(in.byte() % 32);
  const uint32_t length = in.byte() % 64u;
  const std::vector<uint8_t> text = in.bytes(4096);
  const uint8_t* t = text.empty() ? nullptr : text.data();
  number_routines(t, text.size(), scale, length);
  parameters(t, text.size());
  columns(t, text.size());
  return 0;
}
