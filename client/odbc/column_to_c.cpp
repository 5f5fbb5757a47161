// Column values to the application's C types: the converters for binary,
// character, numeric and date columns, and the hexadecimal writer.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/odbc/api_trace.h"
#include "client/odbc/include/odbc.h"
#include "client/odbc/number_text_analysis.h"
#include "client/odbc/value_bytes.h"
#include "client/odbc/value_conversion.h"
#include "client/odbc/value_text.h"
#include "client/support/database_number.h"

namespace {

// The arguments that every converter traces after its ENTER.
void trace_arguments(const void* value, uint32_t value_length, const uint32_t& moved,
                     int16_t sql_type, const void* out, uint32_t out_length, int16_t c_type) {
  // Leaves early when the trace is off. `moved` is shown as it was on entry, because this runs
  // before the conversion.
  if (!apd_on()) return;
  apd_value<apdk_address>("in_ptr", value);
  apd_value<apdk_udword>("in_length", value_length);
  apd_value<apdk_udword>("*moved_len_ptr", moved);
  apd_value<apdk_sword>("in_format", sql_type);
  apd_value<apdk_address>("out_ptr", out);
  apd_value<apdk_udword>("out_length", out_length);
  apd_value<apdk_sword>("out_format", c_type);
}

void not_supported(int16_t c_type) { apd_value<apdk_sword>("format not supported", c_type); }

// The ENTER and arguments, the body, then "*used", EXIT and the result.
template <class Body>
api_retcode traced(const char* name, const void* value, uint32_t value_length, uint32_t& moved,
                   int16_t sql_type, void* out, uint32_t out_length, int16_t c_type,
                   uint32_t& used, Body body) {
  // `used` and `moved` are references that the body changes, so "*used" is printed after it. The
  // body is a callable so that its many returns all come back here and the EXIT entry is never
  // skipped.
  apd_enter(name);
  trace_arguments(value, value_length, moved, sql_type, out, out_length, c_type);
  apd_masked_dump("in_ptr", value, traced_bytes(value_length));
  const api_retcode rc = body();
  apd_value<apdk_udword>("*used", used);
  apd_exit(name);
  apd_value<apdk_api_retcode>("api_retcode", rc);
  return rc;
}

// A byte count of 0 means that the C type is not in the family, so the size functions also serve
// as the tests.
bool is_integer_c(int16_t c_type) { return c_integer_bytes(c_type) != 0; }
bool is_date_c(int16_t c_type) { return date_struct_bytes(c_type) != 0; }

// ---- Binary columns ----------------------------------------------------------------

api_retcode binary_to_c(const unsigned char* value, uint32_t value_length, uint32_t& moved,
                        char* out, uint32_t out_length, int16_t c_type, uint32_t& used) {
  // What is left of the value after earlier calls for the same column. The comparison keeps the
  // unsigned subtraction from wrapping when `moved` has reached or passed the end.
  const uint32_t R = value_length > moved ? value_length - moved : 0;
  switch (c_type) {
    case SQL_C_CHAR: {
      // Also reached by an empty value on the first call. A buffer of length 0 may ask for the
      // length once at the start, but not after part of the value was delivered.
      if (R == 0 || (out_length == 0 && moved > 0)) return API_NO_DATA_FOUND;
      // Two hexadecimal digits for each byte, computed in 64 bits: 3,000,000,000 bytes need
      // 6,000,000,000 digits, which is then capped at UINT32_MAX.
      const uint64_t text_length = static_cast<uint64_t>(2) * R;
      used = text_length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(text_length);
      if (out_length == 0) return API_TRUNCATE;
      uint8_t cut = 0;
      const uint32_t field = out_length > INT32_MAX ? INT32_MAX : out_length;
      // The positions count from 1, hence `moved` + 1 in the source and 1 in the target.
      apfgbyte(value, static_cast<int32_t>(moved) + 1, static_cast<int32_t>(R), out, 1,
               static_cast<int32_t>(field), cut);
      apd_value<apdk_sword>("trunc", static_cast<int16_t>(cut));
      // Strictly less, because the NUL needs a place too: 3 bytes give 6 digits and fit into 7
      // characters, not into 6.
      if (cut == 0 && text_length < out_length) {
        moved += R;
        out[2 * R] = '\0';
        return API_OK;
      }
      // Whole bytes only, so that no digit pair is split between two calls. With 6 characters, (6
      // - 1) / 2 = 2 bytes are delivered, the NUL goes to out[4], and the next call continues at
      // the third byte. `moved` counts bytes of the value, not digits.
      const uint32_t n = (out_length - 1) / 2;
      moved += n;
      out[2 * n] = '\0';
      return API_TRUNCATE;
    }
    case SQL_C_BINARY:
    case SQL_C_BIT: {
      if (R == 0) return API_NO_DATA_FOUND;
      // `used` reports what was left before this call, not what was copied. For 10 bytes and a
      // buffer of 4, three calls report 10, 6 and 2 and copy 4, 4 and 2; the first two return
      // API_TRUNCATE, and a fourth call finds no data.
      const uint32_t n = R < out_length ? R : out_length;
      copy_bytes(out, value + moved, n);
      used = R;
      moved += n;
      return R > out_length ? API_TRUNCATE : API_OK;
    }
    default:
      // A known C type that binary data cannot become is a restricted conversion; an unknown type
      // number is a plain failure.
      if (is_integer_c(c_type) || is_date_c(c_type) || c_type == SQL_C_FLOAT ||
          c_type == SQL_C_DOUBLE) {
        not_supported(c_type);
        return API_RESTRICTED_CONVERSION;
      }
      return API_NOT_OK;
  }
}

// ---- Character columns ----------------------------------------------------------

// The first characters of a value, NUL-terminated: what the date checks and
// structure fills read.
struct DateText {
  char c[timestamp_text_length + 8];
  DateText(const char* text, std::size_t length) {
    // The limit of sizeof c - 1 keeps one byte for the NUL, however long the value is.
    const std::size_t n = bounded_length(text, length < sizeof c - 1 ? length : sizeof c - 1);
    copy_bytes(c, text, n);
    c[n] = '\0';
  }
};

api_retcode char_to_c(const char* value, uint32_t value_length, uint32_t& moved, int16_t sql_type,
                      char* out, uint32_t out_length, int16_t c_type, uint32_t& used) {
  const uint32_t R = value_length > moved ? value_length - moved : 0;
  // Clamped to the end of the value, so the pointer stays inside or just behind it even when
  // `moved` is larger.
  const char* text = value + (moved < value_length ? moved : value_length);
  if (c_type == SQL_C_CHAR) {
    if (R == 0) return API_NO_DATA_FOUND;
    // Remembered before apgstst writes to the buffer, so that it can be put back when a later call
    // finds nothing more to deliver.
    const char first = out_length > 0 ? out[0] : '\0';
    int32_t u = 0;
    // apgstst takes signed lengths, so both are capped at INT32_MAX.
    const int32_t room = static_cast<int32_t>(out_length > INT32_MAX ? INT32_MAX : out_length);
    const int32_t length = static_cast<int32_t>(R > INT32_MAX ? INT32_MAX : R);
    api_retcode rc = apgstst(text, length, sql_type, out, room, sql_type, u);
    used = static_cast<uint32_t>(u);
    if (rc == API_OK) {
      // A later call that yields no characters is the end of the data, not an empty string.
      if (u == 0 && moved > 0) {
        out[0] = first;  // nothing more: the buffer stays as it was
        rc = API_NO_DATA_FOUND;
      } else if (u == 0) {
        // A first call that yields no characters is an empty string. The whole value is marked as
        // delivered, so the next call returns API_NO_DATA_FOUND.
        moved = value_length;
      } else {
        moved += static_cast<uint32_t>(u);
      }
    } else if (rc == API_TRUNCATE && out_length > 0) {
      // A full buffer holds one character less than its length, because of the NUL: with 5 bytes,
      // 4 characters were delivered and the next call starts behind them.
      moved += out_length - 1;
    }
    return rc;
  }
  if (c_type == SQL_C_BINARY || c_type == SQL_C_BIT) {
    // No NUL is appended for these targets. An empty text is a success with `used` 0 on the first
    // call and the end of the data later.
    const uint32_t n = static_cast<uint32_t>(bounded_length(text, R));
    if (n == 0 && moved > 0) return API_NO_DATA_FOUND;
    const uint32_t k = n < out_length ? n : out_length;
    copy_bytes(out, text, k);
    used = n;
    moved += k;
    return n > out_length ? API_TRUNCATE : API_OK;
  }
  const uint32_t ib = c_integer_bytes(c_type);
  const bool real = c_type == SQL_C_FLOAT || c_type == SQL_C_DOUBLE;
  const uint32_t db = date_struct_bytes(c_type);
  if (ib == 0 && !real && db == 0) {
    not_supported(c_type);
    return API_NOT_OK;
  }
  // The remaining targets have a fixed size and are delivered in one piece, so any earlier
  // progress means that the value has already been fetched.
  if (moved != 0) return API_NO_DATA_FOUND;
  const uint32_t size = ib != 0 ? ib : (real ? (c_type == SQL_C_FLOAT ? 4u : 8u) : db);
  // Checked before the conversion, so that a short buffer is never written to.
  if (out_length < size) return API_INVALID_LENGTH;
  api_retcode rc = API_NOT_OK;
  if (ib == 1) {
    rc = apgsti1(text, R, out, c_type);
  } else if (ib == 2) {
    rc = apgsti2(text, R, out, c_type);
  } else if (ib == 4) {
    rc = apgsti4(text, R, out, c_type);
  } else if (real) {
    rc = apgstfd(text, R, out, c_type);
    // Digits that the floating type cannot hold are not reported for a character value.
    if (rc == API_TRUNCATE) rc = API_OK;
  } else {
    // A character value holds the date, time or timestamp text of the
    // target's own type.
    const DateText t(text, R);
    // The text is checked against the target's type before apgstdt reads it. Both type arguments
    // below are the C type, because a character column has no date type of its own.
    rc = date_text_check(c_type, t.c);
    if (rc != API_OK) return rc;
    rc = apgstdt(t.c, c_type, out, c_type, used);
    if (rc == API_OK || rc == API_TRUNCATE) moved = used;
    return rc;
  }
  // `moved` gets the size of the target, not the length of the text; it only has to be nonzero, so
  // that the next call returns API_NO_DATA_FOUND.
  if (rc == API_OK || rc == API_TRUNCATE) used = moved = size;
  return rc;
}

// ---- Numeric and bit columns ------------------------------------------------------

// The value of a numeric or bit column in each of the forms that the rows
// of the conversion use.
struct NumericValue {
  int16_t sql_type = 0;
  // Stays empty for an infinity or a NaN; numeric_to_c turns those away before a conversion can
  // use the text.
  char text[256] = {};  // decimal text
  int64_t integer = 0;  // SMALLINT, INTEGER, BIT
  double real = 0;      // REAL, FLOAT, DOUBLE
  // Tells whether `real` or `integer` holds the value. For NUMERIC and DECIMAL neither is set, and
  // the text is the value.
  bool floating = false;
  uint32_t size = 0;    // bytes of the value in its column
};

bool numeric_source(int16_t t) {
  // In the ODBC numbering, SQL_NUMERIC to SQL_DOUBLE are 2 to 8 without a gap: NUMERIC, DECIMAL,
  // INTEGER, SMALLINT, FLOAT, REAL, DOUBLE.
  return t == SQL_BIT || (t >= SQL_NUMERIC && t <= SQL_DOUBLE);
}

// Reads the column value; false when the value is shorter than its type.
bool read_numeric(const unsigned char* value, uint32_t value_length, int16_t sql_type,
                  NumericValue& v) {
  v.sql_type = sql_type;
  switch (sql_type) {
    case SQL_NUMERIC:
    case SQL_DECIMAL: {
      const std::size_t n =
          bounded_length(reinterpret_cast<const char*>(value), value_length < 255 ? value_length : 255);
      // At most 255 characters are taken, which leaves room for the NUL in v.text. `size` keeps
      // the full length, as the move to SQL_C_BINARY copies the column's bytes and not this text.
      copy_bytes(v.text, value, n);
      v.text[n] = '\0';
      v.size = value_length;
      return true;
    }
    case SQL_SMALLINT:
      v.size = 2;
      // The length is tested before the load, which would otherwise read past the end of a short
      // value.
      if (value_length < v.size) return false;
      v.integer = load_value<int16_t>(value);
      std::snprintf(v.text, sizeof v.text, "%d", static_cast<int>(v.integer));
      return true;
    case SQL_INTEGER:
      v.size = 4;
      if (value_length < v.size) return false;
      v.integer = load_value<int32_t>(value);
      std::snprintf(v.text, sizeof v.text, "%ld", static_cast<long>(v.integer));
      return true;
    case SQL_BIT:
      v.size = 1;
      if (value_length < v.size) return false;
      v.integer = load_value<signed char>(value);
      std::snprintf(v.text, sizeof v.text, "%d", static_cast<int>(v.integer));
      apd_masked_text("local_string", v.text);
      return true;
    case SQL_REAL: {
      v.size = 4;
      if (value_length < v.size) return false;
      const float f = load_value<float>(value);
      apd_masked_value<apdk_float>("float", f);
      v.real = f;
      v.floating = true;
      // Only finite values are given a text.
      if (std::isfinite(v.real)) pa08flt(v.text, v.real, SQL_REAL);
      return true;
    }
    // Reached by these two types alone, as numeric_to_c lets only the types of numeric_source
    // through.
    default:  // SQL_FLOAT, SQL_DOUBLE
      v.size = 8;
      if (value_length < v.size) return false;
      v.real = load_value<double>(value);
      apd_masked_value<apdk_double>("double", v.real);
      v.floating = true;
      if (std::isfinite(v.real)) pa08flt(v.text, v.real, SQL_DOUBLE);
      return true;
  }
}

bool decimal_text(int16_t t) { return t == SQL_NUMERIC || t == SQL_DECIMAL; }

api_retcode numeric_to_integer(NumericValue& v, int16_t c_type, void* out, uint32_t& used) {
  const uint32_t bytes = c_integer_bytes(c_type);
  int64_t x = 0;
  api_retcode rc = API_OK;
  switch (v.sql_type) {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      // Range and fraction are judged on the decimal text, so the value takes no detour through a
      // double.
      rc = number_text_integer(v.text, c_type, x);
      break;
    case SQL_SMALLINT:
      // A SMALLINT into 16 or 32 bits is moved without a check: -1 is 65535
      // for an unsigned 16-bit target.
      if (bytes == 1) rc = number_text_integer(v.text, c_type, x);
      else x = v.integer;
      break;
    case SQL_INTEGER:
      // Same width, so the bits are moved without a check, as for SMALLINT above; narrower targets
      // go through the text to have the range checked.
      if (bytes == 4) x = v.integer;
      else rc = number_text_integer(v.text, c_type, x);
      break;
    case SQL_BIT:
      x = v.integer;
      break;
    default:  // REAL, FLOAT, DOUBLE
      rc = number_real_to_integer(v.real, v.text, c_type, x);
      break;
  }
  // After a data loss neither the target nor `used` is touched. With API_TRUNCATE the integer part
  // is stored and the code is passed on.
  if (rc == API_DATA_LOSS) return rc;
  store_low_bits(out, x, bytes);
  used = bytes;
  return rc;
}

api_retcode numeric_to_real(NumericValue& v, const unsigned char* raw, int16_t c_type, void* out,
                            uint32_t& used) {
  const bool to_float = c_type == SQL_C_FLOAT;
  double x = 0;
  api_retcode rc = API_OK;
  switch (v.sql_type) {
    case SQL_NUMERIC:
    case SQL_DECIMAL: {
      double checked = 0;
      // Only the verdict of this call is used. The value itself comes from strtod below, and lost
      // digits are not reported.
      rc = number_text_real(v.text, c_type, checked);
      if (rc == API_DATA_LOSS) return rc;
      rc = API_OK;
      // strtod expects the decimal separator of the current C locale, so the text goes through
      // pa04checkseprt first.
      pa04checkseprt(v.text, static_cast<uint32_t>(std::strlen(v.text)));
      x = std::strtod(v.text, nullptr);
      break;
    }
    case SQL_SMALLINT:
    case SQL_BIT:
      x = static_cast<double>(v.integer);
      break;
    case SQL_INTEGER: {
      double checked = 0;
      // A 32-bit integer can have more digits than a float holds; only a data loss stops the
      // conversion, and rounding is accepted.
      if (number_text_real(v.text, c_type, checked) == API_DATA_LOSS) return API_DATA_LOSS;
      x = static_cast<double>(v.integer);
      break;
    }
    case SQL_REAL:
      // Source and target have the same format, so the bytes are copied as they are. Infinity and
      // NaN pass this way.
      if (to_float) {  // raw
        copy_bytes(out, raw, 4);
        used = 4;
        return API_OK;
      }
      x = v.real;
      break;
    default: {  // FLOAT, DOUBLE
      if (!to_float) {  // raw
        copy_bytes(out, raw, 8);
        used = 8;
        return API_OK;
      }
      double checked = 0;
      // DOUBLE to float is the only case left here. The text shows whether the value fits the
      // float's range.
      rc = number_text_real(v.text, c_type, checked);
      if (rc == API_DATA_LOSS) return rc;
      x = v.real;
      if (rc == API_TRUNCATE) {  // digits beyond the float's: read from the text
        pa04checkseprt(v.text, static_cast<uint32_t>(std::strlen(v.text)));
        x = std::strtod(v.text, nullptr);
        rc = API_OK;
      }
      break;
    }
  }
  // The one place where the value is narrowed; the branches above have already ruled out a value
  // that they found to be a data loss.
  if (to_float) {
    store_value(out, static_cast<float>(x));
    used = 4;
  } else {
    store_value(out, x);
    used = 8;
  }
  return rc;
}

api_retcode numeric_to_c(const unsigned char* value, uint32_t value_length, int16_t scale,
                         uint32_t& moved, int16_t sql_type, void* out, uint32_t out_length,
                         int16_t c_type, uint32_t& used) {
  // Numbers are delivered whole, in a single call, for every target including SQL_C_CHAR.
  if (moved != 0) return API_NO_DATA_FOUND;
  if (apgistime(sql_type)) return API_RESTRICTED_CONVERSION;
  if (!numeric_source(sql_type)) return API_NOT_OK;
  const bool known_c = c_type == SQL_C_CHAR || c_type == SQL_C_BINARY || is_integer_c(c_type) ||
                       c_type == SQL_C_FLOAT || c_type == SQL_C_DOUBLE || c_type == SQL_C_BIT;
  if (is_date_c(c_type)) return API_RESTRICTED_CONVERSION;
  // The code for an unknown C type depends on the column: FLOAT and DOUBLE report a restricted
  // conversion, the others a plain failure.
  if (!known_c) {
    if (decimal_text(sql_type)) return API_NOT_OK;
    if (sql_type == SQL_FLOAT || sql_type == SQL_DOUBLE) return API_RESTRICTED_CONVERSION;
    not_supported(c_type);
    return API_NOT_OK;
  }
  NumericValue v;
  if (!read_numeric(value, value_length, sql_type, v)) return API_NOT_OK;
  if (c_type == SQL_C_BINARY) {
    // A raw move is all or nothing: an INTEGER needs 4 bytes, and with 3 nothing is copied.
    if (out_length < v.size) return API_DATA_LOSS;
    copy_bytes(out, value, v.size);
    used = moved = v.size;
    return API_OK;
  }
  // Infinity and NaN are neither printed nor converted; only the raw move
  // of a value into its own C type takes them.
  const bool raw_same = (sql_type == SQL_REAL && c_type == SQL_C_FLOAT) ||
                        ((sql_type == SQL_FLOAT || sql_type == SQL_DOUBLE) && c_type == SQL_C_DOUBLE);
  // Must come before the conversions, since v.text is empty for these values.
  if (v.floating && !std::isfinite(v.real) && !raw_same) return API_DATA_LOSS;

  api_retcode rc = API_OK;
  if (c_type == SQL_C_CHAR) {
    // The value passed on for SMALLINT, INTEGER, BIT and REAL; the decimal types and FLOAT and
    // DOUBLE replace it below.
    uint16_t s = 7;
    if (decimal_text(sql_type)) {
      int32_t cs = scale < 0 ? 0 : scale;
      // A scale larger than the buffer is cut to leave two characters: scale 10 with 6 characters
      // becomes 4. A negative scale counts as 0.
      if (static_cast<uint32_t>(cs) > out_length)
        cs = out_length >= 2 ? static_cast<int32_t>(out_length) - 2 : 0;
      s = static_cast<uint16_t>(cs > UINT16_MAX ? UINT16_MAX : cs);
    } else if (sql_type == SQL_FLOAT || sql_type == SQL_DOUBLE) {
      s = 18;
    }
    rc = aptnm2ch(v.text, sql_type, static_cast<char*>(out), out_length, s, SQL_VARCHAR, used);
  } else if (c_type == SQL_C_BIT) {
    if (out_length < 1) return API_INVALID_LENGTH;
    if (decimal_text(sql_type)) return API_NOT_OK;
    // A BIT column passes its byte on unchanged. Other numbers become 1 when they are not zero, so
    // 0.5 and -3 both give 1.
    const unsigned char bit = sql_type == SQL_BIT ? value[0]
                              : v.floating         ? (v.real != 0 ? 1 : 0)
                                                   : (v.integer != 0 ? 1 : 0);
    store_value(out, bit);
    used = 1;
  } else if (is_integer_c(c_type)) {
    if (out_length < c_integer_bytes(c_type)) return API_INVALID_LENGTH;
    rc = numeric_to_integer(v, c_type, out, used);
  } else {
    if (out_length < (c_type == SQL_C_FLOAT ? 4u : 8u)) return API_INVALID_LENGTH;
    rc = numeric_to_real(v, value, c_type, out, used);
  }
  // Set only when something was delivered, so a failed conversion can be tried again with another
  // buffer or type.
  if (rc == API_OK || rc == API_TRUNCATE) moved = used;
  return rc;
}

// ---- Date, time and timestamp columns ---------------------------------------------

api_retcode date_to_c(const char* value, uint32_t value_length, uint32_t& moved, int16_t sql_type,
                      void* out, uint32_t out_length, int16_t c_type, uint32_t& used) {
  // Like numbers, these values are delivered in a single call.
  if (moved != 0) return API_NO_DATA_FOUND;
  if (!apgistime(sql_type)) {
    not_supported(sql_type);
    return API_NOT_OK;
  }
  api_retcode rc = API_OK;
  if (c_type == SQL_C_CHAR || is_date_c(c_type)) {
    // Reads no more than the text length of the column's type, even when the value is longer, and
    // ends it with a NUL.
    const DateText t(value, value_length < date_text_bytes(sql_type) ? value_length
                                                                     : date_text_bytes(sql_type));
    if (is_date_c(c_type) && out_length < date_struct_bytes(c_type)) return API_INVALID_LENGTH;
    // The text is verified before either conversion takes it apart; a failed check returns its own
    // code and leaves `moved` at 0.
    rc = date_text_check(sql_type, t.c);
    if (rc != API_OK) return rc;
    if (c_type == SQL_C_CHAR) {
      int32_t u = 0;
      // SQL_NTS fits because DateText always terminates its copy.
      rc = apgstst(t.c, SQL_NTS, sql_type, static_cast<char*>(out),
                   static_cast<int32_t>(out_length > INT32_MAX ? INT32_MAX : out_length),
                   SQL_VARCHAR, u);
      used = static_cast<uint32_t>(u);
    } else {
      rc = apgstdt(t.c, sql_type, out, c_type, used);
    }
  } else if (c_type == SQL_C_BINARY) {
    // The text goes out as it is stored, without a NUL, and only as a whole.
    if (value_length > out_length) return API_DATA_LOSS;
    copy_bytes(out, value, value_length);
    used = value_length;
  } else if (is_integer_c(c_type) || c_type == SQL_C_FLOAT || c_type == SQL_C_DOUBLE ||
             c_type == SQL_C_BIT) {
    not_supported(c_type);
    return API_RESTRICTED_CONVERSION;
  } else {
    not_supported(c_type);
    return API_NOT_OK;
  }
  if (rc == API_OK || rc == API_TRUNCATE) moved = used;
  return rc;
}

}  // namespace

void apfgbyte(const void* src, int32_t spos, int32_t count, char* dest, int32_t dpos,
              int32_t dest_length, uint8_t& trunc) {
  uint8_t res = num_ok;
  s40gbyte(static_cast<const unsigned char*>(src), spos, count, dest, dpos, dest_length, res);
  // The result code is reduced to a flag: anything but num_ok counts as cut, and binary_to_c then
  // takes its truncation path.
  trunc = res == num_ok ? 0 : 1;
}

api_retcode apfbinary(const void* value, uint32_t value_length, uint32_t& moved, int16_t sql_type,
                      void* out, uint32_t out_length, int16_t c_type, uint32_t& used) {
  return traced("apfbinary", value, value_length, moved, sql_type, out, out_length, c_type, used,
                [&] {
                  return binary_to_c(static_cast<const unsigned char*>(value), value_length, moved,
                                     static_cast<char*>(out), out_length, c_type, used);
                });
}

api_retcode apfchar(const void* value, uint32_t value_length, uint32_t& moved, int16_t sql_type,
                    void* out, uint32_t out_length, int16_t c_type, uint32_t& used) {
  return traced("apfchar", value, value_length, moved, sql_type, out, out_length, c_type, used,
                [&] {
                  const api_retcode rc =
                      char_to_c(static_cast<const char*>(value), value_length, moved, sql_type,
                                static_cast<char*>(out), out_length, c_type, used);
                  // Traced a second time, as the entry made before the conversion shows the old
                  // position.
                  apd_value<apdk_udword>("moved_len", moved);
                  return rc;
                });
}

api_retcode apfnumeric(const void* value, uint32_t value_length, int16_t scale, uint32_t& moved,
                       int16_t sql_type, void* out, uint32_t out_length, int16_t c_type,
                       uint32_t& used) {
  return traced("apfnumeric", value, value_length, moved, sql_type, out, out_length, c_type, used,
                [&] {
                  // The scale matters only for NUMERIC and DECIMAL columns converted to
                  // SQL_C_CHAR.
                  apd_value<apdk_uword>("in_scale", scale);
                  return numeric_to_c(static_cast<const unsigned char*>(value), value_length, scale,
                                      moved, sql_type, out, out_length, c_type, used);
                });
}

api_retcode apfdate(const void* value, uint32_t value_length, uint32_t& moved, int16_t sql_type,
                    void* out, uint32_t out_length, int16_t c_type, uint32_t& used) {
  return traced("apfdate", value, value_length, moved, sql_type, out, out_length, c_type, used,
                [&] {
                  return date_to_c(static_cast<const char*>(value), value_length, moved, sql_type,
                                   out, out_length, c_type, used);
                });
}
