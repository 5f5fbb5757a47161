// The text routines of the value movement: text move, date and time texts
// and structures, numbers read from text, packed decimals as text.
#include "client/odbc/value_text.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "client/odbc/api_trace.h"
#include "client/odbc/include/odbc.h"
#include "client/odbc/number_text_analysis.h"
#include "client/odbc/value_bytes.h"
#include "client/support/packed_decimal.h"

namespace {

// The direct range test ignores the locale and takes a negative char, which std::isdigit does not.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Both characters must already be known digits, since nothing is tested here; "07" gives 7.
int two_digits(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// Digits at the positions of a layout, read in order, so that a NUL ends
// the reading at the first position it takes.
bool layout_digits(const char* t, std::initializer_list<int> positions) {
  for (int p : positions) {
    if (!is_digit(t[p])) return false;
  }
  return true;
}

// A blank counts as an end, so a blank-padded text passes the checks as well.
bool ends_field(char c) { return c == '\0' || c == ' '; }

// YYYY-MM-DD, without looking at what follows.
bool date_layout(const char* t) {
  // The tests run from left to right and stop at the first mismatch. A NUL matches neither a digit
  // nor a separator, so a short text is left at its NUL and nothing behind it is read.
  if (!layout_digits(t, {0, 1, 2, 3}) || t[4] != '-' || !layout_digits(t, {5, 6}) ||
      t[7] != '-' || !layout_digits(t, {8, 9}))
    return false;
  const int month = two_digits(t + 5);
  const int day = two_digits(t + 8);
  // The day is not compared with the month's length: 2023-02-31 passes.
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// HH:MM:SS, without looking at what follows.
bool time_layout(const char* t) {
  if (!layout_digits(t, {0, 1}) || t[2] != ':' || !layout_digits(t, {3, 4}) || t[5] != ':' ||
      !layout_digits(t, {6, 7}))
    return false;
  // Second 60 is refused, so a leap second does not pass.
  return two_digits(t) < 24 && two_digits(t + 3) < 60 && two_digits(t + 6) < 60;
}

api_retcode check_date(const char* t) {
  // Position 10 may be read only because date_layout has just found ten characters without a NUL;
  // the order of the && terms matters.
  return t != nullptr && date_layout(t) && ends_field(t[10]) ? API_OK : API_NOT_DATE;
}

api_retcode check_time(const char* t) {
  return t != nullptr && time_layout(t) && ends_field(t[8]) ? API_OK : API_NOT_DATE;
}

api_retcode check_timestamp(const char* t) {
  // A result of API_OK also means that position 10 holds a NUL or a blank, which the next two
  // steps build on.
  if (check_date(t) != API_OK) return API_NOT_DATE;
  if (t[10] == '\0') return API_OK;
  // Position 10 is a blank here, so position 11 is still inside the text or its NUL. A date with
  // just a blank behind it fails, because no time follows.
  if (!time_layout(t + 11)) return API_NOT_DATE;
  if (ends_field(t[19])) return API_OK;
  if (t[19] != '.') return API_NOT_DATE;
  // Counts up to six fraction digits. A seventh digit then fails ends_field, and a point without
  // digits fails on k > 0.
  int k = 0;
  while (k < 6 && is_digit(t[20 + k])) ++k;
  return k > 0 && ends_field(t[20 + k]) ? API_OK : API_NOT_DATE;
}

// Puts the trace entries around a plain check. check_timestamp calls check_date directly, so a
// timestamp check does not leave a second, nested date entry in the trace.
api_retcode traced_check(const char* name, api_retcode (*check)(const char*), const char* text) {
  apd_enter(name);
  apd_masked_text("string", text);
  const api_retcode rc = check(text);
  apd_exit(name);
  apd_value<apdk_api_retcode>("api_retcode", rc);
  return rc;
}

// A number of at most `width` digits at `pos` of a text of `len`
// characters; 0 when the text ends before it.
uint32_t field(const char* t, std::size_t len, std::size_t pos, std::size_t width) {
  uint32_t v = 0;
  // Stops at the first non-digit as well as at the width or the end. The widest field read is 9
  // digits, at most 999999999, which fits in 32 bits.
  for (std::size_t k = pos; k < pos + width && k < len && is_digit(t[k]); ++k)
    v = v * 10 + static_cast<uint32_t>(t[k] - '0');
  return v;
}

// Looks at the digits in [from, to) and skips separators. A from at or behind to gives false, so a
// text that ends early counts as all zero.
bool nonzero_digits(const char* t, std::size_t from, std::size_t to) {
  for (std::size_t k = from; k < to; ++k) {
    if (is_digit(t[k]) && t[k] != '0') return true;
  }
  return false;
}

void local_today(int& year, int& month, int& day) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // std::tm counts years from 1900 and months from 0.
  year = tm.tm_year + 1900;
  month = tm.tm_mon + 1;
  day = tm.tm_mday;
}

// At most 253 characters of a text, NUL-terminated.
struct ShortText {
  char c[254];
  ShortText(const char* text, uint32_t length) {
    // The source need not have a NUL within length. Characters behind the 253rd are dropped
    // without a result code, before the number is analysed.
    const std::size_t n = bounded_length(text, length < 253 ? length : 253);
    copy_bytes(c, text, n);
    c[n] = '\0';
  }
};

api_retcode text_to_integer(const char* name, const char* text, uint32_t length, void* out,
                            int16_t c_type, std::size_t bytes) {
  apd_enter(name);
  apd_masked_counted("text", text, static_cast<int32_t>(bounded_length(text, length)));
  apd_value<apdk_sword>("c_type", c_type);
  ShortText t(text, length);
  int64_t v = 0;
  // The range is judged by c_type, while the store below goes by the byte count. With any result
  // other than 1 or 2, out keeps its old content.
  const api_retcode rc = number_text_integer(t.c, c_type, v);
  if (rc == API_OK || rc == API_TRUNCATE) {
    // The value is inside the type's range: its low bits are the value.
    store_low_bits(out, v, static_cast<uint32_t>(bytes));
  }
  apd_exit(name);
  apd_value<apdk_api_retcode>("api_retcode", rc);
  return rc;
}

}  // namespace

api_retcode apgstst(const char* in, int32_t in_length, int16_t in_format, char* out,
                    int32_t out_length, int16_t out_format, int32_t& used) {
  apd_enter("apgstst");
  apd_value<apdk_sdword>("in_length", in_length);
  apd_value<apdk_sword>("in_format", in_format);
  apd_value<apdk_sdword>("out_length", out_length);
  apd_value<apdk_sword>("out_format", out_format);
  // n: the text's length as the move counts it; chars: its characters.
  std::size_t chars = 0;
  // The two counts differ by the NUL: "AB" as SQL_VARCHAR has chars 2 and n 3, as SQL_CHAR with
  // length 2 it has n 2. The fit is decided by n, the copying by chars.
  std::size_t n = 0;
  if (in_length == SQL_NTS) {
    chars = std::strlen(in);
    n = chars + 1;
  } else if (in_format == SQL_VARCHAR) {
    chars = in_length > 0 ? bounded_length(in, static_cast<std::size_t>(in_length)) : 0;
    n = chars + 1;
  } else {
    // No NUL is searched for here, so all in_length bytes must be readable. A negative length
    // other than SQL_NTS counts as an empty text.
    chars = in_length > 0 ? static_cast<std::size_t>(in_length) : 0;
    n = chars;
  }
  apd_masked_counted("in_string", in, static_cast<int32_t>(chars));
  const bool text_out = out_format == SQL_VARCHAR || out_format == SQL_CHAR;
  api_retcode rc = API_OK;
  std::size_t u = 0;
  // Serves as a length query: out is not touched, and the result is 2 even for an empty text.
  if (out_length <= 0) {
    u = text_out ? chars : n;
    rc = API_TRUNCATE;
  } else if (n < static_cast<std::size_t>(out_length)) {
    // Since n is below room, chars is at most room - 1. The subtraction for the padding cannot
    // wrap, and the closing NUL has its place.
    const std::size_t room = static_cast<std::size_t>(out_length);
    if (out_format == SQL_CHAR) {
      copy_bytes(out, in, chars);
      // "AB" into 6 bytes: 3 blanks at positions 2 to 4, then the NUL at 5.
      fill_bytes(out + chars, ' ', room - 1 - chars);
      out[room - 1] = '\0';
      u = n;
    } else if (out_format == SQL_VARCHAR) {
      // Trims by counting in the source, so the blanks are not copied at all; a text of blanks
      // only becomes empty with used 0.
      std::size_t k = chars;
      while (k > 0 && in[k - 1] == ' ') --k;
      copy_bytes(out, in, k);
      out[k] = '\0';
      u = k;
    } else {
      copy_bytes(out, in, chars);
      // The NUL is written rather than copied, because a bounded SQL_VARCHAR input may have none
      // within in_length.
      if (n > chars) out[chars] = '\0';  // the NUL that n counts
      if (out_format == SQL_LONGVARCHAR) out[n] = '\0';
      u = n;
    }
  } else {
    // out_length is at least 1 and at most n here, and n is at most chars + 1, so k lies between 0
    // and chars and the copy stays inside the text.
    const std::size_t k = static_cast<std::size_t>(out_length) - 1;
    copy_bytes(out, in, k);
    out[k] = '\0';
    bool blanks = true;
    // Losing blanks is no truncation. With 5 bytes of room, "ABCD" and two blanks gives used 4 and
    // result 1, while "ABCDE" gives used 5 and result 2. "AB" with n 3 into 3 bytes also comes
    // here, with nothing left out.
    for (std::size_t j = k; j < chars && blanks; ++j) blanks = in[j] == ' ';
    if (blanks) {
      u = k;
    } else {
      u = chars;
      rc = API_TRUNCATE;
    }
  }
  // Lengths are computed as size_t and capped, so used cannot turn negative.
  used = u > INT32_MAX ? INT32_MAX : static_cast<int32_t>(u);
  apd_exit("apgstst");
  apd_value<apdk_api_retcode>("api_retcode", rc);
  apd_value<apdk_sdword>("*used", used);
  return rc;
}

api_retcode apgchdt(const char* text) { return traced_check("apgchdt", check_date, text); }
api_retcode apgchtm(const char* text) { return traced_check("apgchtm", check_time, text); }
api_retcode apgchts(const char* text) { return traced_check("apgchts", check_timestamp, text); }

api_retcode date_text_check(int16_t sql_type, const char* text) {
  switch (sql_type) {
    case SQL_DATE:
      return apgchdt(text);
    case SQL_TIME:
      return apgchtm(text);
    case SQL_TIMESTAMP:
      return apgchts(text);
    default:
      return API_NOT_DATE;
  }
}

uint32_t date_struct_bytes(int16_t c_type) {
  switch (c_type) {
    case SQL_C_DATE:
      return date_struct_size;
    case SQL_C_TIME:
      return time_struct_size;
    case SQL_C_TIMESTAMP:
      return timestamp_struct_size;
    default:
      return 0;
  }
}

std::size_t date_text_bytes(int16_t sql_type) {
  switch (sql_type) {
    case SQL_DATE:
      return date_text_length;
    case SQL_TIME:
      return time_text_length;
    case SQL_TIMESTAMP:
      return timestamp_text_length;
    default:
      return 0;
  }
}

void today_text(char (&text)[40]) {
  int y = 0, m = 0, d = 0;
  local_today(y, m, d);
  // Zero padding keeps the fixed layout that check_date expects: 5 March 2024 becomes 2024-03-05.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
}

api_retcode apgstdt(const char* in, int16_t in_format, void* out, int16_t out_format,
                    uint32_t& used) {
  apd_enter("apgstdt");
  apd_masked_text("in_ptr", in);
  apd_value<apdk_sword>("in_format", in_format);
  apd_value<apdk_address>("out_ptr", static_cast<const void*>(out));
  apd_value<apdk_sword>("out_format", out_format);
  // Looks at no more than 34 characters. The field reads below compare their positions with len,
  // so a short text gives zeros instead of a read behind its end.
  const std::size_t len = bounded_length(in, timestamp_text_length + 8);
  api_retcode rc = API_OK;
  uint32_t u = 0;
  const bool stamp = in_format == SQL_TIMESTAMP;
  if (out == nullptr) {
    rc = API_NOT_OK;
  } else if (out_format == SQL_C_DATE && (in_format == SQL_DATE || stamp)) {
    DATE_STRUCT d{};
    d.year = static_cast<SWORD>(field(in, len, 0, 4));
    d.month = static_cast<UWORD>(field(in, len, 5, 2));
    d.day = static_cast<UWORD>(field(in, len, 8, 2));
    // The structure is filled in spite of result 2. A timestamp that is only a date has len 10, so
    // the scan from 11 finds nothing and the result stays 1.
    if (stamp && nonzero_digits(in, 11, len)) rc = API_TRUNCATE;
    copy_bytes(out, &d, sizeof d);
    u = sizeof d;
  } else if (out_format == SQL_C_TIME && (in_format == SQL_TIME || stamp)) {
    const std::size_t base = stamp ? 11 : 0;
    TIME_STRUCT t{};
    t.hour = static_cast<UWORD>(field(in, len, base, 2));
    t.minute = static_cast<UWORD>(field(in, len, base + 3, 2));
    t.second = static_cast<UWORD>(field(in, len, base + 6, 2));
    // A text that passed check_timestamp has a month of at least 1, so it gives 2 here. Position
    // 20 is the first fraction digit, behind the point.
    if (stamp && (nonzero_digits(in, 0, len < 10 ? len : 10) || nonzero_digits(in, 20, len)))
      rc = API_TRUNCATE;
    copy_bytes(out, &t, sizeof t);
    u = sizeof t;
  } else if (out_format == SQL_C_TIMESTAMP &&
             (in_format == SQL_DATE || in_format == SQL_TIME || stamp)) {
    TIMESTAMP_STRUCT ts{};
    if (in_format == SQL_TIME) {
      int y = 0, m = 0, d = 0;
      // A time text carries no date, so the current local date fills it in; the same text gives
      // another structure on another day.
      local_today(y, m, d);
      ts.year = static_cast<SWORD>(y);
      ts.month = static_cast<UWORD>(m);
      ts.day = static_cast<UWORD>(d);
      ts.hour = static_cast<UWORD>(field(in, len, 0, 2));
      ts.minute = static_cast<UWORD>(field(in, len, 3, 2));
      ts.second = static_cast<UWORD>(field(in, len, 6, 2));
    } else {
      ts.year = static_cast<SWORD>(field(in, len, 0, 4));
      ts.month = static_cast<UWORD>(field(in, len, 5, 2));
      ts.day = static_cast<UWORD>(field(in, len, 8, 2));
      // For a plain date the time fields keep the zeros of the initialisation.
      if (stamp) {
        ts.hour = static_cast<UWORD>(field(in, len, 11, 2));
        ts.minute = static_cast<UWORD>(field(in, len, 14, 2));
        ts.second = static_cast<UWORD>(field(in, len, 17, 2));
        ts.fraction = field(in, len, 20, 9);
      }
    }
    // Built locally and copied as bytes, so out needs no alignment.
    copy_bytes(out, &ts, sizeof ts);
    u = sizeof ts;
  } else {
    rc = API_NOT_OK;
  }
  used = u;
  apd_exit("apgstdt");
  apd_value<apdk_api_retcode>("api_retcode", rc);
  apd_value<apdk_udword>("*used", used);
  return rc;
}

api_retcode apgsti1(const char* text, uint32_t length, void* out, int16_t c_type) {
  // The byte count has to match the width of c_type: a wider type would pass its own range check
  // and then lose its high bytes in the store.
  return text_to_integer("apgsti1", text, length, out, c_type, 1);
}
api_retcode apgsti2(const char* text, uint32_t length, void* out, int16_t c_type) {
  return text_to_integer("apgsti2", text, length, out, c_type, 2);
}
api_retcode apgsti4(const char* text, uint32_t length, void* out, int16_t c_type) {
  return text_to_integer("apgsti4", text, length, out, c_type, 4);
}

api_retcode apgstfd(const char* text, uint32_t length, void* out, int16_t c_type) {
  apd_enter("apgstfd");
  apd_masked_counted("text", text, static_cast<int32_t>(bounded_length(text, length)));
  apd_value<apdk_sword>("c_type", c_type);
  ShortText t(text, length);
  double v = 0;
  const api_retcode rc = number_text_real(t.c, c_type, v);
  if (rc == API_OK || rc == API_TRUNCATE) {
    // Every other c_type stores 8 bytes, so out must have room for a double.
    if (c_type == SQL_C_FLOAT) {
      const float f = static_cast<float>(v);  // inside the REAL range after the check
      copy_bytes(out, &f, sizeof f);
    } else {
      copy_bytes(out, &v, sizeof v);
    }
  }
  apd_exit("apgstfd");
  apd_value<apdk_api_retcode>("api_retcode", rc);
  return rc;
}

api_retcode apgpkst(const unsigned char* packed, int16_t scale, int32_t& length, char* text) {
  apd_enter("apgpkst");
  apd_value<apdk_sword>("scale", scale);
  apd_value<apdk_sdword>("length", length);
  int32_t textlen = 0;
  uint8_t res = num_ok;
  // length is still the number of packed digits here; it becomes the text's length only after this
  // call.
  s46dctos(packed, length, scale, text, 1, 19, textlen, res);
  api_retcode rc = API_OK;
  if (res == num_trunc) rc = API_TRUNCATE;
  if (res == num_overflow) rc = API_DATA_LOSS;
  if (res == num_invalid) rc = API_NOT_NUMBER;
  // On these two results the text is cut to empty, so a caller does not see a partial number.
  if (rc == API_DATA_LOSS || rc == API_NOT_NUMBER) textlen = 0;
  text[textlen] = '\0';
  length = textlen;
  apd_exit("apgpkst");
  apd_value<apdk_api_retcode>("api_retcode", rc);
  apd_masked_text("text", text);
  return rc;
}

api_retcode apgstpk(const char* text, int16_t scale, uint32_t length, unsigned char* packed) {
  apd_enter("apgstpk");
  apd_masked_text("text", text);
  apd_value<apdk_sword>("scale", scale);
  apd_value<apdk_udword>("length", length);
  uint8_t res = num_ok;
  const std::size_t n = std::strlen(text);
  // The unsigned lengths are capped before the conversion to signed, which would otherwise make
  // large ones negative.
  s46stodc(packed, static_cast<int32_t>(length > INT32_MAX ? INT32_MAX : length), scale, text, 1,
           static_cast<int32_t>(n > INT32_MAX ? INT32_MAX : n), res);
  // Starts from failure: an outcome not listed below counts as no number, whereas apgpkst starts
  // from API_OK.
  api_retcode rc = API_NOT_NUMBER;
  if (res == num_ok) rc = API_OK;
  if (res == num_trunc) rc = API_TRUNCATE;
  if (res == num_overflow) rc = API_DATA_LOSS;
  apd_exit("apgstpk");
  apd_value<apdk_api_retcode>("api_retcode", rc);
  return rc;
}
