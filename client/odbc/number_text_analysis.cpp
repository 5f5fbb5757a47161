// Number text analysis and formatting: normalisation, the integer and
// floating-point range checks, the copy with a scale, the check of a free
// number text, the printing of doubles and the decimal separator.
//
// The checks judge the value that a text denotes. A text with an exponent
// part is judged as its plain equivalent ("1E5" as "100000"), so that the
// integer readers never see a value that the check did not judge; a text
// without one is judged by the textual rules that the driver has always
// applied (limit texts compared byte by byte).
#include "client/odbc/number_text_analysis.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/odbc/api_trace.h"
#include "client/odbc/include/odbc.h"

namespace {

// What aptanly found in a normalised text.
struct Shape {
  std::size_t L = 0;         // characters before the point (a leading minus counted)
  std::size_t F = 0;         // characters after the point
  std::size_t mantissa = 0;  // characters before the exponent part
  std::size_t length = 0;    // the whole text
  bool minus = false;        // sign flag
  bool has_exponent = false;  // an exponent part follows the mantissa
  int16_t X = 0;             // the exponent's value
};

int16_t clamp16(std::size_t n) { return n > INT16_MAX ? INT16_MAX : static_cast<int16_t>(n); }

// The decimal integer at p as strtol reads it (leading white space, a sign,
// digits), saturated to 16 bits.
int16_t read_exponent(const char* p) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int32_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > 32768) v = 32768;  // saturated: no longer grows
  }
  if (negative) return static_cast<int16_t>(-v);
  return static_cast<int16_t>(v > INT16_MAX ? INT16_MAX : v);
}

char* exponent_letter(char* text) {
  char* e = std::strchr(text, 'e');
  return e != nullptr ? e : std::strchr(text, 'E');
}

// Normalises in place; the body of aptanly.
Shape analyse(char* text) {
  Shape s;
  const std::size_t n = std::strlen(text);
  char* letter = exponent_letter(text);
  const std::size_t mlen = letter != nullptr ? static_cast<std::size_t>(letter - text) : n;

  std::size_t i = 0;
  std::size_t kept = 0;  // characters that stay in front of the moved part
  if (mlen > 0 && text[0] == '-') {
    s.minus = true;
    i = kept = 1;
  } else if (mlen > 0 && text[0] == '+') {
    i = 1;
  }
  while (i + 1 < mlen && text[i] == ' ') ++i;
  while (i + 1 < mlen && text[i] == '0') ++i;
  std::size_t end = mlen;
  while (end > i && text[end - 1] == ' ') --end;
  if (std::memchr(text + i, '.', end - i) != nullptr) {
    while (end > i + 1 && text[end - 1] == '0') --end;
  }
  std::memmove(text + kept, text + i, end - i);
  std::size_t len = kept + (end - i);
  if (len > 1 && text[len - 1] == '.') --len;
  if ((len == 1 && (text[0] == '-' || text[0] == '.')) ||
      (len == 2 && text[0] == '.' && text[1] == '0')) {
    text[0] = '0';
    len = 1;
    s.minus = false;
  }
  const char* point = static_cast<const char*>(std::memchr(text, '.', len));
  s.L = point != nullptr ? static_cast<std::size_t>(point - text) : len;
  s.F = point != nullptr ? len - s.L - 1 : 0;
  s.mantissa = len;
  if (letter != nullptr) {
    // The mantissa only shrank, so the exponent part moves toward the front.
    std::memmove(text + len, text + mlen, n - mlen);
    text[len] = 'E';
    len += n - mlen;
    text[len] = '\0';
    s.has_exponent = true;
    s.X = read_exponent(text + s.mantissa + 1);
  }
  text[len] = '\0';
  s.length = len;
  return s;
}

// aptanly's entries around the analysis.
Shape analyse_traced(char* text) {
  if (!apd_on()) return analyse(text);
  apd_enter("aptanly");
  apd_masked_text("*string", text);
  apd_value<apdk_uword>("string_length", clamp16(std::strlen(text)));
  Shape s = analyse(text);
  apd_masked_text("*string", text);
  apd_exit("aptanly");
  apd_masked_text("*string", text);
  apd_value<apdk_uword>("*right_digits", clamp16(s.L));
  apd_value<apdk_uword>("*left_digits", clamp16(s.F));
  apd_value<apdk_uword>("*sign_digits", clamp16(s.L));
  apd_masked_value<apdk_uword>("*sign_indicator", static_cast<int16_t>(s.minus));
  apd_masked_value<apdk_sword>("*exponent", s.X);
  return s;
}

// The mantissa's digits of a normalised text: [-] I [. Fr]. Well formed
// when nothing but digits surrounds the point and there is a digit.
struct Digits {
  const char* integer = nullptr;
  std::size_t ni = 0;
  const char* fraction = nullptr;
  std::size_t nf = 0;
  bool well_formed = false;

  std::size_t count() const { return ni + nf; }
  char at(std::size_t k) const { return k < ni ? integer[k] : fraction[k - ni]; }
};

bool all_digits(const char* p, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    if (p[k] < '0' || p[k] > '9') return false;
  }
  return true;
}

Digits digits_of(const char* text, const Shape& s) {
  Digits d;
  const std::size_t s0 = (s.L > 0 && text[0] == '-') ? 1 : 0;
  d.integer = text + s0;
  d.ni = s.L - s0;
  d.fraction = text + s.L + 1;
  d.nf = s.F;
  d.well_formed = d.count() > 0 && all_digits(d.integer, d.ni) && all_digits(d.fraction, d.nf);
  return d;
}

bool all_zero(const Digits& d) {
  for (std::size_t k = 0; k < d.count(); ++k) {
    if (d.at(k) != '0') return false;
  }
  return true;
}

// ---- Integer range --------------------------------------------------------------------

struct IntegerLimits {
  const char* lowest_text;
  const char* highest_text;
  int64_t lowest;
  int64_t highest;
};

IntegerLimits integer_limits(int16_t format) {
  switch (format) {
    case SQL_C_UTINYINT:
      return {"0", "255", 0, 255};
    case SQL_C_STINYINT:
    case SQL_C_TINYINT:
      return {"-128", "127", -128, 127};
    case SQL_C_ULONG:
      return {"0", "4294967295", 0, 4294967295LL};
    case SQL_C_USHORT:
      return {"0", "65535", 0, 65535};
    case SQL_C_SSHORT:
    case SQL_C_SHORT:
      return {"-32768", "32767", -32768, 32767};
    default:  // SQL_C_SLONG, SQL_C_LONG, the bit type and any other format
      return {"-2147483648", "2147483647", INT32_MIN, INT32_MAX};
  }
}

// Longest integer part that a plain form is built with; longer ones are out
// of every integer range.
constexpr std::size_t plain_integer_max = 20;

// The plain form of a well-formed text with an exponent, as aptanly would
// leave it: [-] integer digits, and ".1" standing for any nonzero fraction
// (only its presence counts for the check and the reader). False when the
// integer part is longer than plain_integer_max.
bool plain_integer_form(const Digits& d, bool minus, int32_t X, char* out, Shape& ps) {
  std::size_t w = 0;
  if (minus) out[w++] = '-';
  if (all_zero(d)) {
    out[w++] = '0';
    out[w] = '\0';
    ps.L = w;
    ps.F = 0;
    return true;
  }
  std::size_t k0 = 0;
  while (d.at(k0) == '0') ++k0;
  // Position of the point within the digit string.
  const int64_t p = static_cast<int64_t>(d.ni) + X;
  if (p - static_cast<int64_t>(k0) > static_cast<int64_t>(plain_integer_max)) return false;
  for (int64_t k = static_cast<int64_t>(k0); k < p; ++k)
    out[w++] = k < static_cast<int64_t>(d.count()) ? d.at(static_cast<std::size_t>(k)) : '0';
  ps.L = w;
  bool fraction = false;
  for (std::size_t k = p > 0 ? static_cast<std::size_t>(p) : 0; k < d.count(); ++k) {
    if (d.at(k) != '0') fraction = true;
  }
  ps.F = 0;
  if (fraction) {
    out[w++] = '.';
    out[w++] = '1';
    ps.F = 1;
  }
  out[w] = '\0';
  return true;
}

// The check of aptchsl; `reading` receives the text that an integer reader
// reads (the normalised text, or its plain form in `plain`).
api_retcode integer_check(char* text, int16_t format, char (&plain)[plain_integer_max + 8],
                          const char*& reading, const char*& limit) {
  Shape s = analyse_traced(text);
  const IntegerLimits lim = integer_limits(format);
  reading = text;
  Shape judged = s;
  if (s.has_exponent) {
    const Digits d = digits_of(text, s);
    if (d.well_formed) {
      const bool minus = s.L > 0 && text[0] == '-';
      if (!plain_integer_form(d, minus, s.X, plain, judged)) {
        limit = minus ? lim.lowest_text : lim.highest_text;
        return API_DATA_LOSS;
      }
      reading = plain;
    }
  }
  limit = reading[0] == '-' ? lim.lowest_text : lim.highest_text;
  const std::size_t ll = std::strlen(limit);
  if (ll < judged.L || (ll == judged.L && std::strcmp(reading, limit) > 0)) return API_DATA_LOSS;
  return judged.F != 0 ? API_TRUNCATE : API_OK;
}

// ---- Floating-point range -----------------------------------------------------------

struct RealLimits {
  int16_t digits;
  int16_t max_expo;
  double largest;
  double smallest;
};

RealLimits real_limits(int16_t format) {
  if (format == SQL_FLOAT || format == SQL_DOUBLE)
    return {15, 308, 1.7976931348623157e308, 2.2250738585072014e-308};
  return {7, 38, 3.4e38, 3.4e-38};
}

api_retcode real_check(char* text, int16_t format, double& value) {
  const RealLimits lim = real_limits(format);
  apd_value<apdk_uword>("max_expo", lim.max_expo);
  apd_value<apdk_uword>("max_digits", lim.digits);
  const Shape s = analyse_traced(text);
  const Digits d = digits_of(text, s);
  const int32_t whole = static_cast<int32_t>(s.L > INT16_MAX ? INT16_MAX : s.L) - (s.minus ? 1 : 0);
  const int32_t frac = static_cast<int32_t>(s.F > INT16_MAX ? INT16_MAX : s.F);
  bool zero = false;
  int32_t e = 0;  // decimal exponent of the first digit
  if (d.well_formed) {
    zero = all_zero(d);
    if (!zero && d.ni > 0) {
      e = whole - 1;
    } else if (!zero) {
      int32_t z = 0;
      while (d.fraction[z] == '0') ++z;
      e = -(z + 1);
    }
  } else if (whole >= 2) {
    e = whole - 1;
  } else if (whole == 0 && frac >= 2) {
    e = 1 - frac;
  }
  const int32_t signed_t = zero ? 0 : s.X + e;
  const int32_t T = signed_t < 0 ? -signed_t : signed_t;
  apd_masked_value<apdk_sword>("e", static_cast<int16_t>(e));
  apd_masked_value<apdk_sword>("e", clamp16(static_cast<std::size_t>(T)));
  if (T > lim.max_expo) return API_DATA_LOSS;
  const api_retcode rc =
      static_cast<int64_t>(s.L) + static_cast<int64_t>(s.F) > lim.digits ? API_TRUNCATE : API_OK;
  const int saved = errno;
  errno = 0;
  const double v = std::strtod(text, nullptr);
  const bool range_error = errno == ERANGE;
  errno = saved;
  if (T == lim.max_expo) {
    apd_masked_text("string_ptr", text);
    apd_masked_value<apdk_double>("double", v);
  }
  if (range_error || !std::isfinite(v)) return API_DATA_LOSS;
  // What strtod read must be inside the range as well: a text that is no
  // plain number ("2.5E82e0") is read differently from how it was judged.
  if (std::fabs(v) > lim.largest || (v != 0 && std::fabs(v) < lim.smallest)) return API_DATA_LOSS;
  value = v;
  return rc;
}

// ---- Copy with a scale -----------------------------------------------------------

// The parts of a number text that aptnm2ch copies.
struct CopyParts {
  const char* head = nullptr;  // L characters before the point
  std::size_t L = 0;
  const char* point = nullptr;  // the point and the fraction digits
  std::size_t F = 0;            // fraction digits at `point + 1`
  std::size_t value_F = 0;      // fraction digits of the value (for the lost count)
  const char* exp = nullptr;    // exponent part
  std::size_t E = 0;
};

// The plain form [-] I . Fr of a well-formed text with exponent X whose value
// has more than `scale` fraction digits; Fr holds scale + 1 of them, which
// is all that the cut looks at.
void plain_scaled_form(const Digits& d, bool minus, int32_t X, uint16_t scale, std::string& out,
                       CopyParts& parts) {
  out.clear();
  if (minus) out.push_back('-');
  std::size_t k0 = 0;
  while (k0 < d.count() && d.at(k0) == '0') ++k0;
  const int64_t p = static_cast<int64_t>(d.ni) + X;
  for (int64_t k = static_cast<int64_t>(k0); k < p; ++k)
    out.push_back(k < static_cast<int64_t>(d.count()) ? d.at(static_cast<std::size_t>(k)) : '0');
  parts.L = out.size();
  out.push_back('.');
  for (int64_t k = p; k < p + scale + 1; ++k)
    out.push_back(k >= 0 && k < static_cast<int64_t>(d.count()) ? d.at(static_cast<std::size_t>(k)) : '0');
  parts.head = out.data();
  parts.point = out.data() + parts.L;
  parts.F = static_cast<std::size_t>(scale) + 1;
}

// aptchsl's entries around the check.
api_retcode integer_check_traced(char* text, int16_t format, char (&plain)[plain_integer_max + 8],
                                 const char*& reading) {
  apd_enter("aptchsl");
  apd_value<apdk_address>("string_ptr", static_cast<const void*>(text));
  apd_value<apdk_sword>("format", format);
  const char* limit = nullptr;
  const api_retcode rc = integer_check(text, format, plain, reading, limit);
  apd_text("limit_value", limit);
  apd_exit("aptchsl");
  apd_value<apdk_api_retcode>("retcode", rc);
  apd_masked_text("string_ptr", text);
  return rc;
}

// aptchfd's entries around the check.
api_retcode real_check_traced(char* text, int16_t format, double& value) {
  apd_enter("aptchfd");
  apd_value<apdk_address>("string_ptr", static_cast<const void*>(text));
  apd_value<apdk_sword>("format", format);
  const api_retcode rc = real_check(text, format, value);
  apd_exit("aptchfd");
  apd_value<apdk_api_retcode>("api_retcode", rc);
  apd_masked_text("*string_ptr", text);
  return rc;
}

}  // namespace

void aptanly(char* text, int16_t& right_digits, int16_t& left_digits, int16_t& sign_digits,
             int16_t& sign, int16_t& exponent) {
  const Shape s = analyse_traced(text);
  right_digits = clamp16(s.L);
  left_digits = clamp16(s.F);
  sign_digits = clamp16(s.L);
  sign = s.minus ? 1 : 0;
  exponent = s.X;
}

void apdexp(char* text, int16_t& exponent) {
  apd_enter("apdexp");
  apd_value<apdk_address>("string_ptr", static_cast<const void*>(text));
  apd_value<apdk_address>("exponent_ptr", static_cast<const void*>(&exponent));
  exponent = 0;
  if (char* letter = exponent_letter(text)) {
    *letter = 'E';
    exponent = read_exponent(letter + 1);
  }
  apd_exit("apdexp");
  apd_masked_text("string_ptr", text);
  apd_masked_value<apdk_sword>("*exponent_ptr", exponent);
}

api_retcode aptchsl(char* text, int16_t format) {
  char plain[plain_integer_max + 8];
  const char* reading = nullptr;
  return integer_check_traced(text, format, plain, reading);
}

api_retcode number_text_integer(char* text, int16_t format, int64_t& value) {
  char plain[plain_integer_max + 8];
  const char* reading = nullptr;
  const api_retcode rc = integer_check_traced(text, format, plain, reading);
  if (rc == API_OK || rc == API_TRUNCATE) {
    const IntegerLimits lim = integer_limits(format);
    const int saved = errno;
    int64_t v = std::strtoll(reading, nullptr, 10);
    errno = saved;
    // The check judged the text; what strtoll reads of a text that is no
    // number (a sign twice, letters) is kept inside the range as well.
    if (v < lim.lowest) v = lim.lowest;
    if (v > lim.highest) v = lim.highest;
    value = v;
  }
  return rc;
}

api_retcode number_real_to_integer(double value, char* text, int16_t format, int64_t& out) {
  int64_t from_text = 0;
  const api_retcode rc = number_text_integer(text, format, from_text);
  if (rc == API_DATA_LOSS) return rc;
  const IntegerLimits lim = integer_limits(format);
  const double t = std::trunc(value);
  if (!(t >= static_cast<double>(lim.lowest) && t <= static_cast<double>(lim.highest)))
    return API_DATA_LOSS;
  out = rc == API_OK ? static_cast<int64_t>(t) : from_text;
  return rc;
}

void integer_format_range(int16_t format, int64_t& lowest, int64_t& highest) {
  const IntegerLimits lim = integer_limits(format);
  lowest = lim.lowest;
  highest = lim.highest;
}

api_retcode aptchfd(char* text, int16_t format) {
  double value = 0;
  return real_check_traced(text, format, value);
}

api_retcode number_text_real(char* text, int16_t format, double& value) {
  return real_check_traced(text, format, value);
}

api_retcode aptnm2ch(char* in, int16_t in_format, char* out, uint32_t out_length, uint16_t scale,
                     int16_t out_format, uint32_t& used) {
  apd_enter("aptnm2ch");
  apd_value<apdk_address>("in_string_ptr", static_cast<const void*>(in));
  apd_value<apdk_uword>("in_format", in_format);
  apd_value<apdk_address>("&out_string_ptr", static_cast<const void*>(out));
  apd_value<apdk_udword>("out_length", out_length);
  apd_value<apdk_uword>("out_scale", scale);
  apd_value<apdk_uword>("out_format", out_format);
  apd_value<apdk_address>("&used", static_cast<const void*>(&used));

  api_retcode rc = API_OK;
  while (*in == ' ') ++in;
  if (*in == '\0') {
    rc = API_NOT_NUMBER;
  } else {
    const Shape s = analyse_traced(in);
    apd_value<apdk_udword>("in_length", static_cast<uint32_t>(s.length));
    CopyParts parts;
    parts.head = in;
    parts.L = s.L;
    parts.point = in + s.L;
    parts.F = s.F;
    parts.value_F = s.F;
    std::string plain;
    const Digits d = digits_of(in, s);
    if (s.has_exponent && s.X != 0) {
      parts.exp = in + s.mantissa;
      parts.E = s.length - s.mantissa;
    }
    if (s.has_exponent && s.X != 0 && d.well_formed) {
      // The scale counts the value's fraction digits, not the mantissa's.
      const int64_t value_f = all_zero(d) ? 0 : static_cast<int64_t>(s.F) - s.X;
      parts.value_F = value_f > 0 ? static_cast<std::size_t>(value_f) : 0;
      if (value_f > scale) {
        plain_scaled_form(d, in[0] == '-', s.X, scale, plain, parts);
        parts.exp = nullptr;
        parts.E = 0;
      } else {
        parts.value_F = 0;  // nothing is cut: the whole mantissa is copied
      }
    }
    // The fraction part to copy, point included.
    std::size_t P = 0;
    std::size_t lost = 0;
    if (parts.value_F > scale) {
      rc = API_TRUNCATE;
      P = scale == 0 ? 0 : static_cast<std::size_t>(scale) + 1;
      lost = parts.value_F - scale;
    } else if (parts.F != 0) {
      P = parts.F + 1;
    }
    apd_value<apdk_sword>("len", clamp16(P));
    // Without fraction digits an integer part of nothing but the sign (or
    // nothing) is written as the single digit 0.
    const bool sign_only = parts.L == 0 || (parts.L == 1 && parts.head[0] == '-');
    const uint64_t chars = P == 0 && sign_only ? 1 : static_cast<uint64_t>(parts.L) + P;
    const uint64_t need = chars + parts.E + 1;
    if (out_length == 0 || out_length < need) {
      rc = API_DATA_LOSS;
    } else {
      std::size_t w = 0;
      if (P == 0 && sign_only) {
        out[w++] = '0';
      } else {
        std::memcpy(out, parts.head, parts.L);
        w = parts.L;
        std::memcpy(out + w, parts.point, P);
        w += P;
      }
      apd_masked_counted("out_string_ptr", out, static_cast<int32_t>(w));
      if (parts.E != 0) {
        std::memcpy(out + w, parts.exp, parts.E);
        w += parts.E;
        apd_masked_counted("out_string_ptr", out, static_cast<int32_t>(w));
      }
      if (out_format == SQL_CHAR) {
        std::memset(out + w, ' ', out_length - 1 - w);
        w = out_length - 1;
      }
      out[w] = '\0';
      const uint64_t u = static_cast<uint64_t>(w) + lost;
      used = u > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(u);
    }
  }
  apd_exit("aptnm2ch");
  if (rc != API_DATA_LOSS && rc != API_NOT_NUMBER) apd_masked_text("out_string_ptr", out);
  apd_value_at<apdk_udword>("*used", &used);
  apd_value<apdk_api_retcode>("api_retcode", rc);
  return rc;
}

api_retcode aptchst(char* text) {
  apd_enter("aptchst");
  apd_value<apdk_address>("string_ptr", static_cast<const void*>(text));
  apd_masked_text("string_ptr", text);
  api_retcode rc = API_OK;
  double value = 0;
  if (*text == '\0') {
    rc = API_NOT_NUMBER;
  } else {
    const int saved = errno;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text, &end);
    const bool range_error = errno == ERANGE;
    errno = saved;
    while (end != text && *end == ' ') ++end;
    if (end == text || *end != '\0' || range_error) {
      rc = API_NOT_NUMBER;
    } else if (!std::isfinite(value)) {
      rc = API_DATA_LOSS;
    } else if (std::strlen(text) > 18) {
      // Digits beyond 18 are lost; from exponent 20 on the value is out of
      // the database's range.
      std::string mantissa(text);
      const std::size_t letter = mantissa.find_first_of("eE");
      if (letter != std::string::npos) mantissa.resize(letter);
      const Shape s = analyse_traced(mantissa.data());
      if (s.L + s.F > 18) {
        char printed[64];
        std::snprintf(printed, sizeof printed, "%-1.18e", value);
        int16_t exponent = 0;
        apdexp(printed, exponent);
        rc = exponent < 20 ? API_TRUNCATE : API_DATA_LOSS;
      }
    }
    if (rc == API_OK || rc == API_TRUNCATE) pa08flt(text, value, SQL_DOUBLE);
  }
  apd_exit("aptchst");
  apd_value<apdk_api_retcode>("api_retcode", rc);
  if (rc != API_DATA_LOSS) apd_masked_text("*string", text);
  return rc;
}

void pa08flt(char* dest, double value, int16_t format) {
  apd_enter("pa08flt");
  apd_value<apdk_address>("string_ptr", static_cast<const void*>(dest));
  apd_value<apdk_address>("number", static_cast<const void*>(&value));
  apd_value<apdk_uword>("format", format);
  const int N = format == SQL_REAL ? 7 : 15;
  if (value == 0.0) {
    std::memcpy(dest, "0.00000000000000000", 20);
  } else if (!std::isfinite(value)) {
    std::snprintf(dest, number_text_print_size, "%g", value);
  } else {
    apd_masked_value<apdk_double>("number", value);
    // "d.ddde+XX": the N digits around the point and the exponent.
    char e[40];
    std::snprintf(e, sizeof e, "%.*e", N - 1, value);
    const bool negative = e[0] == '-';
    const char* p = e + (negative ? 1 : 0);
    char digits[16];
    digits[0] = p[0];
    std::memcpy(digits + 1, p + 2, static_cast<std::size_t>(N - 1));
    digits[N] = '\0';
    const int D = std::atoi(p + N + 2) + 1;  // digits before the point
    apd_masked_text("local_ptr", digits);
    apd_masked_value<apdk_sword>("dec", static_cast<int16_t>(D));
    apd_masked_value<apdk_sword>("sign", static_cast<int16_t>(negative));
    char* w = dest;
    if (negative) *w++ = '-';
    if (D > N || D < 1 - N) {
      std::snprintf(w, number_text_print_size - (negative ? 1 : 0), "%c.%se%c%2.2d", digits[0],
                    digits + 1, D - 1 < 0 ? '-' : '+', D - 1 < 0 ? 1 - D : D - 1);
    } else if (D < 1) {
      *w++ = '.';
      for (int k = 0; k < -D; ++k) *w++ = '0';
      std::memcpy(w, digits, static_cast<std::size_t>(N));
      w[N] = '\0';
    } else {
      std::memcpy(w, digits, static_cast<std::size_t>(D));
      w += D;
      if (D < N) {
        *w++ = '.';
        std::memcpy(w, digits + D, static_cast<std::size_t>(N - D));
        w += N - D;
      }
      *w = '\0';
    }
  }
  apd_exit("pa08flt");
  apd_masked_text("*string_ptr", dest);
}

api_retcode pa04checkseprt(char* text, uint32_t length) {
  static char pa04seprt = 0;  // the C library's decimal separator, found once
  apd_enter("pa04checkseprt");
  apd_value<apdk_address>("in_str", static_cast<const void*>(text));
  const int32_t shown = static_cast<int32_t>(length < 40 ? length : 40);
  apd_masked_dump("in_str", text, shown);
  apd_value<apdk_udword>("in_len", length);
  if (pa04seprt == 0) {
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.2f", 12.9);
    pa04seprt = probe[2];
  }
  if (void* point = std::memchr(text, '.', strnlen(text, length)))
    *static_cast<char*>(point) = pa04seprt;
  const api_retcode rc = API_OK;
  apd_exit("pa04checkseprt");
  apd_masked_dump("in_str", text, shown);
  apd_value<apdk_byte>("pa04seprt", static_cast<uint8_t>(pa04seprt));
  apd_value<apdk_udword>("in_len", length);
  apd_value<apdk_api_retcode>("api_retcode", rc);
  return rc;
}
