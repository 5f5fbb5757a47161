// Application C values to parameter values: the converters for C text, C
// binary and bit bytes, C numbers and C dates, the bit converter that
// refuses every parameter, and hexadecimal text into bytes.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/odbc/api_trace.h"
#include "client/odbc/include/odbc.h"
#include "client/odbc/number_text_analysis.h"
#include "client/odbc/value_bytes.h"
#include "client/odbc/value_conversion.h"
#include "client/odbc/value_text.h"
#include "client/support/database_number.h"

namespace {

// The address of used is traced, not its value, because the converter has not set it yet at this
// point. Nothing is written while apd_on() is false.
void trace_arguments(const void* c_value, uint32_t c_length, int16_t c_type, const void* col,
                     uint32_t col_length, uint16_t scale, int16_t sql_type, const uint32_t& used) {
  if (!apd_on()) return;
  apd_value<apdk_address>("in_ptr", c_value);
  apd_value<apdk_udword>("in_length", c_length);
  apd_value<apdk_sword>("in_format", c_type);
  apd_value<apdk_address>("out_ptr", col);
  apd_value<apdk_udword>("out_length", col_length);
  apd_value<apdk_uword>("out_scale", scale);
  apd_value<apdk_sword>("out_format", sql_type);
  apd_value<apdk_address>("used", static_cast<const void*>(&used));
}

// ENTER and arguments, the body, "*used", a dump of the column buffer when
// `dump` says so, EXIT and the result.
template <class Body>
api_retcode traced(const char* name, const void* c_value, uint32_t c_length, int16_t c_type,
                   void* col, uint32_t col_length, uint16_t scale, int16_t sql_type,
                   uint32_t& used, bool dump, Body body) {
  apd_enter(name);
  trace_arguments(c_value, c_length, c_type, col, col_length, scale, sql_type, used);
  // Cleared before the body runs, so a conversion that returns early with an error reports zero
  // bytes without having to set used itself.
  used = 0;
  const api_retcode rc = body();
  apd_value<apdk_udword>("*used", used);
  // The dump is held to the smaller of used and col_length, so it stays inside the column buffer,
  // and traced_bytes has the last word on its size. It runs whatever the body returned; after a
  // refusal that left used at 0 its count starts from 0.
  if (dump) apd_masked_dump("out_ptr", col, traced_bytes(used < col_length ? used : col_length));
  apd_exit(name);
  apd_value<apdk_api_retcode>("api_retcode", rc);
  return rc;
}

bool is_char_sql(int16_t t) { return apgischar(t); }

// True when every character from `from` to the text's end (or a NUL) is a blank.
bool only_blanks(const char* text, std::size_t from, std::size_t length) {
  // An empty tail counts as blank, so a text that ends exactly at from gives true. text_into_char
  // uses this to tell a harmless cut from a real one: losing the tail of "ab   " is no truncation.
  for (std::size_t k = from; k < length && text[k] != '\0'; ++k) {
    if (text[k] != ' ') return false;
  }
  return true;
}

// Both letter cases are accepted, and the ranges are compared directly, so the locale has no
// influence.
bool hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Hexadecimal text of `length` characters into at most `room` bytes; the
// digits are checked before a byte is written. 6 for a character that is no
// hexadecimal digit or an odd digit count.
api_retcode hex_to_bytes(const char* text, std::size_t length, unsigned char* dest,
                         std::size_t room, uint32_t& written) {
  written = 0;
  // Two digits make one byte. Ten digits into a room of 3 are cut: 10 / 2 = 5 exceeds 3, so 6
  // digits are converted and the result is API_TRUNCATE. Seven digits into the same room are not
  // cut, since 7 / 2 is 3, and the odd count is refused below.
  const bool cut = length / 2 > room;
  const std::size_t digits = cut ? 2 * room : length;
  if (digits % 2 != 0) return API_NOT_NUMBER;
  // This loop runs over the digits that will be converted, not over those beyond the cut. It
  // finishes before s41pbyte is called, so a bad character in the last pair leaves dest untouched.
  for (std::size_t k = 0; k < digits; ++k) {
    if (!hex_digit(text[k])) return API_NOT_NUMBER;
  }
  int32_t count = 0;
  uint8_t res = num_ok;
  // The two ones are start positions in dest and text. The digits are already checked and paired
  // here, so the byte count is taken from count and res is not consulted.
  s41pbyte(dest, 1, count, text, 1, static_cast<int32_t>(digits), res);
  written = static_cast<uint32_t>(count);
  return cut ? API_TRUNCATE : API_OK;
}

// Bytes of the value of a numeric or bit SQL type in its column buffer.
uint32_t sql_value_bytes(int16_t sql_type) {
  // FLOAT is as wide as DOUBLE, 8 bytes, and REAL is the 4-byte type. The 0 for other types would
  // let a col_length check pass, so callers must come here with a listed type only.
  switch (sql_type) {
    case SQL_SMALLINT:
      return 2;
    case SQL_INTEGER:
    case SQL_REAL:
      return 4;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return 8;
    case SQL_BIT:
      return 1;
    default:
      return 0;
  }
}

// Writes a text into a character parameter by aptchar's rules.
api_retcode text_into_char(const char* text, std::size_t length, char* col, uint32_t col_length,
                           int16_t sql_type, uint32_t& used) {
  // Strictly shorter means that the text and a closing NUL both fit. The three kinds of character
  // parameter then differ in padding, in the NUL and in what used counts.
  if (length < col_length) {
    if (sql_type == SQL_VARCHAR) {
      // Trailing blanks are dropped from a VARCHAR and used includes the NUL: "ab  " is stored as
      // "ab" with used 3, and a text of blanks alone becomes an empty string with used 1.
      std::size_t k = length;
      while (k > 0 && text[k - 1] == ' ') --k;
      copy_bytes(col, text, k);
      col[k] = '\0';
      used = static_cast<uint32_t>(k + 1);
    } else if (sql_type == SQL_LONGVARCHAR) {
      // No NUL is written and used is the plain character count, so that further pieces can be
      // appended directly behind this one.
      copy_bytes(col, text, length);
      used = static_cast<uint32_t>(length);
    } else if (col_length == 1) {
      col[0] = '\0';
      used = 1;
    } else {
      // A CHAR fills its whole column: "ab" into 6 bytes becomes "ab", three blanks and a NUL,
      // with used 6. The fill length cannot go below zero, because length is less than col_length
      // here.
      copy_bytes(col, text, length);
      fill_bytes(col + length, ' ', col_length - 1 - length);
      col[col_length - 1] = '\0';
      used = col_length;
    }
    return API_OK;
  }
  if (sql_type == SQL_LONGVARCHAR) {
    // A piece of a LONG value is counted, never closed: the next piece
    // follows its last character, which a NUL would take the place of.
    copy_bytes(col, text, col_length);
    used = col_length;
    return length > col_length ? API_TRUNCATE : API_OK;
  }
  // One byte is kept back for the NUL. With col_length 0 nothing is written, and the guard keeps
  // the subtraction from wrapping round to a huge count.
  const std::size_t k = col_length > 0 ? col_length - 1 : 0;
  copy_bytes(col, text, k);
  if (col_length > 0) col[k] = '\0';
  used = col_length;
  // The check starts at k, the first character that was left out. Into 3 bytes, "ab " stores "ab"
  // and is API_OK, while "abc" stores the same "ab" and is API_TRUNCATE.
  return only_blanks(text, k, length) ? API_OK : API_TRUNCATE;
}

// A C text into an integer, real or bit parameter through the range checks.
api_retcode text_into_number(const char* text, std::size_t length, void* col, uint32_t col_length,
                             int16_t sql_type, uint32_t& used, bool bit_always_ok) {
  const uint32_t size = sql_value_bytes(sql_type);
  // Checked before the text is looked at, so a column that is too small is reported as such even
  // when the text is no number.
  if (col_length < size) return API_INVALID_LENGTH;
  // The text is counted and need not end in a NUL; the copy supplies one and gives the number
  // routines a buffer apart from the caller's.
  std::string t(text, length);
  api_retcode rc = API_OK;
  if (sql_type == SQL_INTEGER || sql_type == SQL_SMALLINT || sql_type == SQL_BIT) {
    int64_t v = 0;
    rc = number_text_integer(t.data(), sql_type, v);
    // Data loss is the one result that leaves the column untouched. With any other result the
    // value is stored, used is set and the result is passed on to the caller.
    if (rc == API_DATA_LOSS) return rc;
    if (sql_type == SQL_INTEGER) {
      store_value(col, static_cast<int32_t>(v));
      apd_masked_value<apdk_sdword>("INTEGER", static_cast<int32_t>(v));
    } else if (sql_type == SQL_SMALLINT) {
      store_value(col, static_cast<int16_t>(v));
      apd_masked_value<apdk_sword>("SMALLINT", static_cast<int16_t>(v));
    } else {
      store_value(col, static_cast<unsigned char>(v != 0 ? 1 : 0));
      // aptnumeric passes true and so gets API_OK for a BIT whenever no data loss was found;
      // aptchar passes false and sees the result of number_text_integer.
      if (bit_always_ok) rc = API_OK;
    }
  } else {
    double v = 0;
    rc = number_text_real(t.data(), sql_type, v);
    if (rc == API_DATA_LOSS) return rc;
    // The value is read as a double in both cases and narrowed here for REAL alone; FLOAT and
    // DOUBLE share the 8-byte store.
    if (sql_type == SQL_REAL) {
      store_value(col, static_cast<float>(v));
      apd_masked_value<apdk_float>("REAL", static_cast<float>(v));
    } else {
      store_value(col, v);
      apd_masked_value<apdk_double>("DOUBLE", v);
    }
  }
  used = size;
  return rc;
}

// A number text into a NUMERIC or DECIMAL parameter's text: the text and a
// NUL, used its characters.
api_retcode move_number_text(const char* text, std::size_t length, char* col, uint32_t col_length,
                             uint32_t& used) {
  // The NUL needs room but is not counted in used: "12.50" needs a column of at least 6 bytes and
  // reports 5. A text that does not fit is refused whole, since cutting digits off would change
  // the number.
  if (length + 1 > col_length) return API_DATA_LOSS;
  copy_bytes(col, text, length);
  col[length] = '\0';
  used = static_cast<uint32_t>(length);
  return API_OK;
}

// ---- aptchar ----------------------------------------------------------------------

api_retcode char_into(const char* text, uint32_t c_length, int16_t c_type, void* col,
                      uint32_t col_length, uint16_t scale, int16_t sql_type, uint32_t& used) {
  // c_length is unsigned, so the negative SQL_NTS has to be cast before the comparison. With
  // SQL_NTS the text must end in a NUL; otherwise the given count is used as it stands.
  const std::size_t length =
      c_length == static_cast<uint32_t>(SQL_NTS) ? std::strlen(text) : c_length;
  apd_value<apdk_udword>("in_length", static_cast<uint32_t>(length));
  apd_masked_counted("in_ptr", text, static_cast<int32_t>(length));
  char* out = static_cast<char*>(col);
  switch (sql_type) {
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_CHAR:
      return text_into_char(text, length, out, col_length, sql_type, used);
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: {
      // col_length is the room in bytes, and each byte takes two characters of the text: "0A1B"
      // fills 2 bytes and sets used to 2.
      apd_value<apdk_udword>("out_length", col_length);
      const api_retcode rc =
          hex_to_bytes(text, length, static_cast<unsigned char*>(col), col_length, used);
      apd_masked_dump("out_ptr", col, traced_bytes(used));
      if (rc == API_NOT_NUMBER) apd_value<apdk_sword>("invalid", rc);
      return rc;
    }
    case SQL_NUMERIC:
    case SQL_DECIMAL: {
      // aptnm2ch is handed a private, NUL-ended copy, so the application's buffer is neither
      // changed nor read beyond its count.
      std::string t(text, bounded_length(text, length));
      return aptnm2ch(t.data(), c_type, out, col_length, scale, sql_type, used);
    }
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_BIT:
      return text_into_number(text, bounded_length(text, length), col, col_length, sql_type, used, false);
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP: {
      // A text that is no date is refused as such before its length counts.
      char head[timestamp_text_length + 8];
      // At most sizeof head - 1 characters are copied, which leaves the last byte for the NUL that
      // date_text_check needs. A longer text is judged by its beginning.
      const std::size_t n = bounded_length(text, length < sizeof head - 1 ? length : sizeof head - 1);
      copy_bytes(head, text, n);
      head[n] = '\0';
      if (date_text_check(sql_type, head) != API_OK) return API_NOT_DATE;
      // The length already worked out is passed on, so aptbinary does not have to resolve SQL_NTS
      // again. It also makes the checks that are still open: whether the text is long enough and
      // whether the column can hold it. The trace shows this call nested inside that of aptchar.
      return aptbinary(text, static_cast<uint32_t>(length), c_type, col, col_length, scale,
                       sql_type, used);
    }
    default:
      return API_NOT_OK;
  }
}

// ---- aptbinary --------------------------------------------------------------------

api_retcode binary_into(const unsigned char* bytes, uint32_t c_length, void* col,
                        uint32_t col_length, int16_t sql_type, uint32_t& used) {
  // With SQL_NTS the bytes are measured as a C string, so they end at the first zero byte. Values
  // that may contain zero bytes need an explicit length.
  const std::size_t n = c_length == static_cast<uint32_t>(SQL_NTS)
                            ? std::strlen(reinterpret_cast<const char*>(bytes))
                            : c_length;
  char* out = static_cast<char*>(col);
  switch (sql_type) {
    case SQL_NUMERIC:
    case SQL_DECIMAL: {
      // The bytes as a number text, judged on a private copy (aptchst
      // rewrites it): the given text is moved when it is whole, the
      // rewritten one when digits beyond 18 were lost.
      const char* text = reinterpret_cast<const char*>(bytes);
      const std::size_t t = bounded_length(text, n);
      std::string copy(text, t);
      // Grown to at least number_text_print_size because aptchst writes into this buffer. The
      // added bytes are NULs, so the text still ends where it did.
      if (copy.size() < number_text_print_size) copy.resize(number_text_print_size, '\0');
      const api_retcode rc = aptchst(copy.data());
      if (rc == API_OK) return move_number_text(text, t, out, col_length, used);
      if (rc == API_TRUNCATE) {
        // The digit loss is reported only if the rewritten text could be stored. If the column is
        // too small, the data loss from move_number_text takes its place, because nothing was
        // moved.
        const api_retcode moved = move_number_text(copy.data(), std::strlen(copy.data()), out,
                                                   col_length, used);
        return moved == API_OK ? rc : moved;
      }
      return rc;
    }
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: {
      const uint32_t size = sql_value_bytes(sql_type);
      // The bytes are taken as the number's own storage form and copied without conversion or
      // range check. Both sides must have the full size; further input bytes are ignored, so an
      // INTEGER takes the first 4 of 6 bytes.
      if (n < size || col_length < size) return API_INVALID_LENGTH;
      copy_bytes(col, bytes, size);
      used = size;
      return API_OK;
    }
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP: {
      // Exactly the database's text is moved, so it must be there whole.
      const std::size_t size = date_text_bytes(sql_type);
      // Only the lower bound is checked on both sides. Bytes beyond the fixed size are ignored,
      // and the column needs no room for a NUL because none is stored.
      if (n < size || col_length < size) return API_INVALID_LENGTH;
      char text[timestamp_text_length + 1];
      copy_bytes(text, bytes, size);
      text[size] = '\0';
      api_retcode rc = date_text_check(sql_type, text);
      // The length comparison catches a NUL inside the text, which would let the check pass on a
      // shorter text than the bytes to be moved. For a timestamp, position 19 is the one right
      // behind "YYYY-MM-DD HH:MM:SS", where the fraction's point must stand.
      if (rc == API_OK && (std::strlen(text) != size ||
                           (sql_type == SQL_TIMESTAMP && text[19] != '.')))
        rc = API_NOT_DATE;
      if (rc != API_OK) return rc;
      copy_bytes(col, text, size);
      used = static_cast<uint32_t>(size);
      return API_OK;
    }
    case SQL_BIT:
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: {
      const std::size_t k = n < col_length ? n : col_length;
      copy_bytes(col, bytes, k);
      used = static_cast<uint32_t>(k);
      return n >= col_length ? API_TRUNCATE : API_OK;
    }
    case SQL_LONGVARCHAR: {
      // A piece of a LONG value is counted: a NUL follows it only where
      // there is room behind it, never in the place of its last byte.
      const std::size_t k = n < col_length ? n : col_length;
      copy_bytes(col, bytes, k);
      if (k < col_length) out[k] = '\0';
      used = static_cast<uint32_t>(k);
      return n > k ? API_TRUNCATE : API_OK;
    }
    case SQL_VARCHAR:
    case SQL_CHAR: {
      // Without this exit, col_length - 1 below would wrap round to 4294967295 and the copy would
      // run past the column.
      if (col_length == 0) return n > 0 ? API_TRUNCATE : API_OK;
      const std::size_t k = n < col_length - 1 ? n : col_length - 1;
      copy_bytes(col, bytes, k);
      // Blanks count like any other character here, unlike in text_into_char: "ab " into 3 bytes
      // is API_TRUNCATE. For CHAR used is the full column with its NUL, for VARCHAR it is the
      // characters without the NUL.
      if (sql_type == SQL_CHAR) {
        fill_bytes(out + k, ' ', col_length - 1 - k);
        out[col_length - 1] = '\0';
        used = col_length;
      } else {
        out[k] = '\0';
        used = static_cast<uint32_t>(k);
      }
      return n > k ? API_TRUNCATE : API_OK;
    }
    default:
      apd_value<apdk_sword>("format not supported", sql_type);
      return API_NOT_OK;
  }
}

// ---- aptnumeric -------------------------------------------------------------------

// A C value in the forms that the rows of the conversion use.
struct CValue {
  enum Kind { text, int16, int32, int8, real4, real8 } kind = text;
  std::string chars;  // the value as text
  int64_t integer = 0;
  double real = 0;
  const unsigned char* raw = nullptr;
};

// Reads the C value; 0 for an unknown C type, 10 for a length below its size.
api_retcode read_c_value(const void* c_value, uint32_t c_length, int16_t c_type, CValue& v) {
  // Works in two passes: the first switch finds the kind and size, the second loads the value. The
  // length check stands between them, so a value declared too short is refused before any of it is
  // read.
  const unsigned char* p = static_cast<const unsigned char*>(c_value);
  v.raw = p;
  char buf[number_text_print_size];
  uint32_t size = 0;
  switch (c_type) {
    case SQL_C_CHAR: {
      const char* t = static_cast<const char*>(c_value);
      // A text has no fixed size, so it returns here and skips the length check below.
      v.chars.assign(t, c_text_length(t, c_length));
      apd_masked_text("local_string", v.chars.c_str());
      return API_OK;
    }
    case SQL_C_USHORT:
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
      v.kind = CValue::int16;
      size = 2;
      break;
    case SQL_C_ULONG:
    case SQL_C_LONG:
    case SQL_C_SLONG:
      v.kind = CValue::int32;
      size = 4;
      break;
    case SQL_C_UTINYINT:
    case SQL_C_STINYINT:
    case SQL_C_TINYINT:
    case SQL_C_BIT:
      v.kind = CValue::int8;
      size = 1;
      break;
    case SQL_C_FLOAT:
      v.kind = CValue::real4;
      size = 4;
      break;
    case SQL_C_DOUBLE:
      v.kind = CValue::real8;
      size = 8;
      break;
    default:
      apd_value<apdk_sword>("** unknown ** in_format", c_type);
      return API_NOT_OK;
  }
  // A length of 0 means that none was given and the full size is read. SQL_NTS passes as well,
  // because as an unsigned number it is larger than any of the sizes.
  if (c_length != 0 && c_length < size) return API_INVALID_LENGTH;
  switch (c_type) {
    case SQL_C_USHORT:
      // Each type is loaded with its own sign before it is widened to 64 bits. The bytes of 65535
      // stay 65535 from SQL_C_USHORT but give -1 from SQL_C_SHORT, in integer as well as in chars.
      v.integer = load_value<uint16_t>(p);
      apd_masked_value<apdk_uword>("USHORT", load_value<uint16_t>(p));
      std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(v.integer));
      break;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
      v.integer = load_value<int16_t>(p);
      apd_masked_value<apdk_sword>("SHORT", load_value<int16_t>(p));
      std::snprintf(buf, sizeof buf, "%d", static_cast<int>(v.integer));
      break;
    case SQL_C_ULONG:
      v.integer = load_value<uint32_t>(p);
      apd_masked_value<apdk_udword>("ULONG", load_value<uint32_t>(p));
      std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(v.integer));
      break;
    case SQL_C_LONG:
    case SQL_C_SLONG:
      v.integer = load_value<int32_t>(p);
      apd_masked_value<apdk_sdword>("LONG", load_value<int32_t>(p));
      std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(v.integer));
      break;
    case SQL_C_UTINYINT:
      v.integer = load_value<uint8_t>(p);
      apd_masked_value<apdk_byte>("UCHAR", load_value<uint8_t>(p));
      std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(v.integer));
      break;
    case SQL_C_STINYINT:
    case SQL_C_TINYINT:
    case SQL_C_BIT:
      // SQL_C_BIT is read as a signed byte like the signed tiny integers, so a byte of 255 gives
      // -1. For a BIT parameter the sign makes no difference, since anything but zero becomes 1.
      v.integer = load_value<signed char>(p);
      apd_masked_value<apdk_char>("SCHAR", load_value<char>(p));
      std::snprintf(buf, sizeof buf, "%d", static_cast<int>(v.integer));
      break;
    case SQL_C_FLOAT:
      v.real = load_value<float>(p);
      apd_masked_value<apdk_float>("SFLOAT", load_value<float>(p));
      // Infinity and NaN are not printed, which leaves buf unset. The same test before chars is
      // assigned keeps that buffer from being read.
      if (std::isfinite(v.real)) pa08flt(buf, v.real, SQL_REAL);
      break;
    default:  // SQL_C_DOUBLE
      v.real = load_value<double>(p);
      apd_masked_value<apdk_double>("SDOUBLE", v.real);
      if (std::isfinite(v.real)) pa08flt(buf, v.real, SQL_DOUBLE);
      break;
  }
  // A double holds every 32-bit integer exactly, so real can stand for the value in later tests
  // whatever the C type was.
  if (v.kind != CValue::real4 && v.kind != CValue::real8) v.real = static_cast<double>(v.integer);
  if (std::isfinite(v.real)) v.chars = buf;
  return API_OK;
}

api_retcode number_into_integer(CValue& v, int16_t sql_type, void* col, uint32_t& used) {
  int64_t x = v.integer;
  api_retcode rc = API_OK;
  const bool smallint = sql_type == SQL_SMALLINT;
  switch (v.kind) {
    case CValue::int16:
      // The 2 bytes already have the parameter's size and are moved unchecked. For an INTEGER they
      // are widened from v.integer instead, so 65535 from SQL_C_USHORT arrives there as 65535.
      if (smallint) {  // raw: 65535 from SQL_C_USHORT reads as -1
        copy_bytes(col, v.raw, 2);
        used = 2;
        return API_OK;
      }
      break;  // widened
    case CValue::int32:
      if (!smallint) {  // raw: above 2147483647 from SQL_C_ULONG reads as negative
        copy_bytes(col, v.raw, 4);
        used = 4;
        return API_OK;
      }
      // Going from 4 bytes to 2 can lose the value, so the printed text goes through the same
      // range check that a C text gets. 70000, for instance, has no place in a SMALLINT.
      rc = number_text_integer(v.chars.data(), sql_type, x);
      break;
    case CValue::int8:
      // One byte gives at most -128 to 255, which fits both targets, so no check is needed.
      break;  // widened
    default:  // float, double
      rc = number_real_to_integer(v.real, v.chars.data(), sql_type, x);
      break;
  }
  // The column is written for every result but data loss, so a lesser result, such as a lost
  // fraction, reaches the caller together with the stored value.
  if (rc == API_DATA_LOSS) return rc;
  if (smallint) {
    store_value(col, static_cast<int16_t>(x));
    apd_masked_value<apdk_sword>("short", static_cast<int16_t>(x));
    used = 2;
  } else {
    store_value(col, static_cast<int32_t>(x));
    apd_masked_value<apdk_sdword>("long", static_cast<int32_t>(x));
    used = 4;
  }
  return rc;
}

api_retcode number_into_real(CValue& v, int16_t sql_type, void* col, uint32_t& used) {
  const bool real = sql_type == SQL_REAL;
  double x = v.real;
  api_retcode rc = API_OK;
  double checked = 0;
  switch (v.kind) {
    case CValue::int16:
      // Every 16-bit integer is exact even in a float, whose significand has 24 bits.
      break;  // converted without a check
    case CValue::int32:
    case CValue::int8:
      // Called for its verdict only: checked is thrown away and x, the value as it was read, is
      // stored. 16777217 is an integer that a float cannot hold exactly; the cast below would
      // store 16777216.
      rc = number_text_real(v.chars.data(), sql_type, checked);
      if (rc == API_DATA_LOSS) return rc;
      break;
    case CValue::real4:
      if (real) {  // raw
        copy_bytes(col, v.raw, 4);
        used = 4;
        return API_OK;
      }
      // Widening a float to a double is exact. Infinity and NaN do not get this far, as
      // numeric_into lets them through only to a parameter of their own type.
      break;  // widened
    default:  // real8
      if (!real) {  // raw
        copy_bytes(col, v.raw, 8);
        used = 8;
        return API_OK;
      }
      rc = number_text_real(v.chars.data(), sql_type, checked);
      if (rc == API_DATA_LOSS) return rc;
      if (rc == API_TRUNCATE) {
        // When the check reports truncation, the value is read back from its printed digits and
        // the result becomes API_OK. The REAL then holds what the text of the double says, and the
        // rounding is not reported.
        x = std::strtod(v.chars.c_str(), nullptr);
        rc = API_OK;
      }
      break;
  }
  if (real) {
    store_value(col, static_cast<float>(x));
    used = 4;
  } else {
    store_value(col, x);
    used = 8;
  }
  return rc;
}

api_retcode numeric_into(const void* c_value, uint32_t c_length, int16_t c_type, void* col,
                         uint32_t col_length, uint16_t scale, int16_t sql_type, uint32_t& used) {
  // The SQL type is judged before the C value is touched, so an unknown one gives API_NOT_OK
  // whatever the C type or length.
  const bool known_sql = is_char_sql(sql_type) || apgisnum(sql_type) || sql_type == SQL_BIT ||
                         apgistime(sql_type);
  if (!known_sql) {
    apd_value<apdk_sword>("** unknown ** out_format", sql_type);
    return API_NOT_OK;
  }
  CValue v;
  const api_retcode read = read_c_value(c_value, c_length, c_type, v);
  if (read != API_OK) return read;
  // Placed after the read on purpose of order: an unknown C type or a short length is reported
  // ahead of the restricted conversion to a date or time.
  if (apgistime(sql_type)) return API_RESTRICTED_CONVERSION;
  if (v.kind == CValue::text) {
    // An empty or zero-length text is refused here, before either the text or the number path can
    // take it for a value.
    if (v.chars.empty()) return API_NOT_NUMBER;
    if (is_char_sql(sql_type) || sql_type == SQL_NUMERIC || sql_type == SQL_DECIMAL)
      return aptnm2ch(v.chars.data(), c_type, static_cast<char*>(col), col_length, scale,
                      sql_type, used);
    return text_into_number(v.chars.data(), v.chars.size(), col, col_length, sql_type, used,
                            true);
  }
  // Infinity and NaN are neither printed nor converted; only the raw move
  // into the parameter of its own type takes them.
  const bool raw_same = (v.kind == CValue::real4 && sql_type == SQL_REAL) ||
                        (v.kind == CValue::real8 && (sql_type == SQL_FLOAT || sql_type == SQL_DOUBLE));
  if (!std::isfinite(v.real) && !raw_same) return API_DATA_LOSS;
  if (is_char_sql(sql_type) || sql_type == SQL_NUMERIC || sql_type == SQL_DECIMAL) {
    // A character parameter has no use for the caller's scale, so a float is written with 7 and a
    // double with 15. NUMERIC and DECIMAL keep the given scale, as do integers.
    uint16_t s = scale;
    if (is_char_sql(sql_type) && v.kind == CValue::real4) s = 7;
    if (is_char_sql(sql_type) && v.kind == CValue::real8) s = 15;
    return aptnm2ch(v.chars.data(), c_type, static_cast<char*>(col), col_length, s, sql_type, used);
  }
  const uint32_t size = sql_value_bytes(sql_type);
  // The only room check for the fixed-size types: number_into_integer and number_into_real are not
  // given col_length and rely on it.
  if (col_length < size) return API_INVALID_LENGTH;
  switch (sql_type) {
    case SQL_BIT: {
      // Any value but zero sets the bit, so 0.5 and -3 both give 1. Testing real covers the
      // integer types too, because it is filled for them as well.
      store_value(col, static_cast<unsigned char>(v.real != 0 ? 1 : 0));
      used = 1;
      return API_OK;
    }
    case SQL_INTEGER:
    case SQL_SMALLINT:
      return number_into_integer(v, sql_type, col, used);
    default:  // REAL, FLOAT, DOUBLE
      return number_into_real(v, sql_type, col, used);
  }
}

// ---- aptdate ----------------------------------------------------------------------

// The text that a C date, time or timestamp value gives a parameter of a
// character, date, time or timestamp type; 1 or 2 with the text, otherwise
// the result that ends the conversion.
api_retcode date_text_of(const void* c_value, uint32_t c_length, int16_t c_type, int16_t sql_type,
                         std::string& text) {
  // The kind of text: a character parameter takes the text of the C type.
  int16_t kind = sql_type;
  // With a character parameter the C type decides, so a C date becomes the date alone, without a
  // time. With a date, time or timestamp parameter the SQL type decides, and parts are added or
  // dropped to match it.
  if (is_char_sql(sql_type)) kind = c_type == SQL_C_CHAR ? SQL_CHAR : c_type;
  char buf[128];
  char today[40];
  api_retcode rc = API_OK;
  switch (c_type) {
    case SQL_C_DATE: {
      if (c_length != 0 && c_length < date_struct_size) return API_INVALID_LENGTH;
      // A date holds nothing that could become a time of day, so this pair is refused. The reverse
      // pair, a time for a DATE, is refused below.
      if (kind == SQL_TIME) return API_RESTRICTED_CONVERSION;
      const DATE_STRUCT d = load_value<DATE_STRUCT>(c_value);
      if (kind == SQL_TIMESTAMP) {
        // A missing time becomes midnight: 5 March 2024 gives "2024-03-05 00:00:00.000000".
        std::snprintf(buf, sizeof buf, "%04d%c%02d%c%02d %s.000000", d.year, '-', d.month, '-',
                      d.day, "00:00:00");
      } else {
        std::snprintf(buf, sizeof buf, "%04d%c%02d%c%02d", d.year, '-', d.month, '-', d.day);
      }
      break;
    }
    case SQL_C_TIME: {
      if (c_length != 0 && c_length < time_struct_size) return API_INVALID_LENGTH;
      if (kind == SQL_DATE) return API_RESTRICTED_CONVERSION;
      const TIME_STRUCT t = load_value<TIME_STRUCT>(c_value);
      if (kind == SQL_TIMESTAMP) {
        // A time alone gets the current date, so the same C value gives a different timestamp on
        // another day.
        today_text(today);
        std::snprintf(buf, sizeof buf, "%s %02d%c%02d%c%02d.000000", today, t.hour, ':', t.minute,
                      ':', t.second);
      } else {
        std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d", t.hour, ':', t.minute, ':', t.second);
      }
      break;
    }
    case SQL_C_TIMESTAMP: {
      if (c_length != 0 && c_length < timestamp_struct_size) return API_INVALID_LENGTH;
      const TIMESTAMP_STRUCT ts = load_value<TIMESTAMP_STRUCT>(c_value);
      if (kind == SQL_DATE) {
        std::snprintf(buf, sizeof buf, "%04d%c%02d%c%02d", ts.year, '-', ts.month, '-', ts.day);
        // The date is still delivered when a time is dropped: 2024-03-05 12:30:00 gives
        // "2024-03-05" with API_TRUNCATE, while midnight without a fraction gives API_OK.
        if (ts.hour != 0 || ts.minute != 0 || ts.second != 0 || ts.fraction != 0) rc = API_TRUNCATE;
      } else if (kind == SQL_TIME) {
        std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d", ts.hour, ':', ts.minute, ':', ts.second);
        // Any non-zero date part counts as lost, so a timestamp with a real date gives its time
        // together with API_TRUNCATE.
        if (ts.year != 0 || ts.month != 0 || ts.day != 0 || ts.fraction != 0) rc = API_TRUNCATE;
      } else {
        std::snprintf(buf, sizeof buf, "%04d%c%02d%c%02d%c%02d%c%02d%c%02d%c%06lu", ts.year, '-',
                      ts.month, '-', ts.day, ' ', ts.hour, ':', ts.minute, ':', ts.second, '.',
                      static_cast<unsigned long>(ts.fraction));
      }
      break;
    }
    default: {  // SQL_C_CHAR
      const char* t = static_cast<const char*>(c_value);
      text.assign(t, c_text_length(t, c_length));
      // The text is checked but not rewritten; date_into passes it on as it was given.
      if (kind == SQL_DATE) return apgchdt(text.c_str()) == API_OK ? API_OK : API_NOT_DATE;
      if (kind == SQL_TIME) return apgchtm(text.c_str()) == API_OK ? API_OK : API_NOT_DATE;
      if (kind != SQL_TIMESTAMP) return API_OK;
      while (!text.empty() && text.back() == ' ') text.pop_back();
      if (apgchts(text.c_str()) == API_OK) {
        // The order of these steps matters. The time must come before the point, and the point
        // before the zeros, or the padding would land in the wrong place: "2024-03-05" grows to
        // "2024-03-05 00:00:00", then gets its point, then zeros as the fraction. The last resize
        // cuts a longer fraction without reporting it.
        if (text.find(':') == std::string::npos && text.size() <= 246) text += " 00:00:00";
        if (text.find('.') == std::string::npos) text += ".";
        if (text.size() < timestamp_text_length) text.resize(timestamp_text_length, '0');
        text.resize(timestamp_text_length);
        return API_OK;
      }
      // A text that is no timestamp may still be a time. Eight characters from the first non-blank
      // are tried, the length of "12:30:00", and today's date is put in front. A text of blanks
      // alone is tried as an empty time.
      const std::size_t start = text.find_first_not_of(' ');
      const std::string time = start == std::string::npos ? std::string() : text.substr(start, 8);
      if (apgchtm(time.c_str()) != API_OK) return API_NOT_DATE;
      today_text(today);
      text = std::string(today) + " " + time + ".000000";
      return API_OK;
    }
  }
  text = buf;
  return rc;
}

api_retcode date_into(const void* c_value, uint32_t c_length, int16_t c_type, void* col,
                      uint32_t col_length, uint16_t scale, int16_t sql_type, uint32_t& used) {
  if (c_type != SQL_C_CHAR && date_struct_bytes(c_type) == 0) {
    apd_value<apdk_sword>("in_format not supported", c_type);
    return API_RESTRICTED_CONVERSION;
  }
  if (!is_char_sql(sql_type) && !apgistime(sql_type)) {
    // Numbers other than REAL are restricted; REAL goes on to the API_NOT_OK below, just as it
    // does in aptbit.
    if (apgisnum(sql_type) && sql_type != SQL_REAL) return API_RESTRICTED_CONVERSION;
    if (apgisbin(sql_type)) return API_RESTRICTED_CONVERSION;
    apd_value<apdk_sword>("format not supported", sql_type);
    return API_NOT_OK;
  }
  std::string text;
  api_retcode rc = date_text_of(c_value, c_length, c_type, sql_type, text);
  // A truncation does not stop the conversion, because date_text_of has then still produced a
  // usable text.
  if (rc != API_OK && rc != API_TRUNCATE) return rc;
  apd_masked_text("local_string", text.c_str());
  // The text is now an ordinary C text, so aptchar applies the column rules: padding and NUL for
  // characters, the date check and fixed length for the others. It also sets used.
  const api_retcode moved = aptchar(text.c_str(), static_cast<uint32_t>(text.size()), SQL_C_CHAR,
                                    col, col_length, scale, sql_type, used);
  // A result of aptchar other than API_OK replaces the earlier one. If the move went well, a
  // truncation found while building the text is kept, so a dropped time is still reported.
  if (moved != API_OK) rc = moved;
  return rc;
}

}  // namespace

// Used directly for C text and also as the last step of aptdate. For date, time and timestamp
// parameters it calls aptbinary in turn, so one aptdate call can show three nested entries in the
// trace.
api_retcode aptchar(const void* c_value, uint32_t c_length, int16_t c_type, void* col,
                    uint32_t col_length, uint16_t scale, int16_t sql_type, uint32_t& used) {
  return traced("aptchar", c_value, c_length, c_type, col, col_length, scale, sql_type, used, true,
                [&] {
                  return char_into(static_cast<const char*>(c_value), c_length, c_type, col,
                                   col_length, scale, sql_type, used);
                });
}

api_retcode aptbinary(const void* c_value, uint32_t c_length, int16_t c_type, void* col,
                      uint32_t col_length, uint16_t scale, int16_t sql_type, uint32_t& used) {
  return traced("aptbinary", c_value, c_length, c_type, col, col_length, scale, sql_type, used,
                true, [&] {
                  apd_masked_dump("in_ptr", c_value, traced_bytes(c_length));
                  return binary_into(static_cast<const unsigned char*>(c_value), c_length, col,
                                     col_length, sql_type, used);
                });
}

// The column is not dumped at the end; the number helpers trace most values themselves, under the
// name of their type.
api_retcode aptnumeric(const void* c_value, uint32_t c_length, int16_t c_type, void* col,
                       uint32_t col_length, uint16_t scale, int16_t sql_type, uint32_t& used) {
  return traced("aptnumeric", c_value, c_length, c_type, col, col_length, scale, sql_type, used,
                false, [&] {
                  return numeric_into(c_value, c_length, c_type, col, col_length, scale, sql_type,
                                      used);
                });
}

api_retcode aptdate(const void* c_value, uint32_t c_length, int16_t c_type, void* col,
                    uint32_t col_length, uint16_t scale, int16_t sql_type, uint32_t& used) {
  return traced("aptdate", c_value, c_length, c_type, col, col_length, scale, sql_type, used, true,
                [&] {
                  return date_into(c_value, c_length, c_type, col, col_length, scale, sql_type,
                                   used);
                });
}

api_retcode aptbit(const void* c_value, uint32_t c_length, int16_t c_type, void* col,
                   uint32_t col_length, uint16_t scale, int16_t sql_type, uint32_t& used) {
  return traced("aptbit", c_value, c_length, c_type, col, col_length, scale, sql_type, used, false,
                [&] {
                  // No value is read or written and used stays 0 from traced. The SQL type only
                  // chooses between a known but restricted pair and API_NOT_OK, which REAL and
                  // unknown types get.
                  const bool restricted = is_char_sql(sql_type) || apgisbin(sql_type) ||
                                          (apgisnum(sql_type) && sql_type != SQL_REAL) ||
                                          apgistime(sql_type);
                  return restricted ? API_RESTRICTED_CONVERSION : API_NOT_OK;
                });
}

// dest_length goes both ways: on entry it is the room in dest, on return the number of bytes
// written. A caller that loops must set it again before each call. The two formats are traced and
// have no influence on the conversion.
api_retcode apthx2by(const char* text, uint32_t text_length, int16_t text_format, void* dest,
                     uint32_t& dest_length, int16_t dest_format) {
  apd_enter("apthx2by");
  apd_value<apdk_address>("in_string_ptr", static_cast<const void*>(text));
  apd_value<apdk_udword>("in_length", text_length);
  apd_value<apdk_uword>("in_format", text_format);
  apd_value<apdk_address>("out_string_ptr", dest);
  apd_value<apdk_udword>("out_length", dest_length);
  apd_value<apdk_sword>("out_format", dest_format);
  const std::size_t length =
      text_length == static_cast<uint32_t>(SQL_NTS) ? std::strlen(text) : text_length;
  apd_value<apdk_udword>("in_length", static_cast<uint32_t>(length));
  apd_masked_counted("in_string_ptr", text, static_cast<int32_t>(length));
  uint32_t written = 0;
  const api_retcode rc =
      hex_to_bytes(text, length, static_cast<unsigned char*>(dest), dest_length, written);
  // Set for every result, so a refused text reports 0 and a cut one the bytes that did fit.
  dest_length = written;
  apd_value<apdk_udword>("out_length", dest_length);
  apd_masked_dump("out_string_ptr", dest, traced_bytes(written));
  if (rc == API_NOT_NUMBER) apd_value<apdk_sword>("invalid", rc);
  apd_exit("apthx2by");
  apd_value<apdk_api_retcode>("api_retcode", rc);
  return rc;
}
