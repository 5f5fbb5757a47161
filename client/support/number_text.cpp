// Database numbers as decimal text: the right-aligned column layout of a
// fixed or floating column, its left-aligned form, the plain notation of
// numbers up to 18 digits, the reader of decimal text and the smallest
// fixed layout of a number. Digits are cut, never rounded.
#include "client/support/number_text.h"

#include <cstdint>
#include <cstring>

#include "client/support/number_digits.h"

using number_digits::Decimal;
using number_digits::Kind;

namespace {

// Longest column layout that the routines lay out.
inline constexpr std::int32_t max_layout_digits = 2 * number_digits::max_digits;

// A text being built, with room for every layout of up to max_digits digits.
struct Text {
  char c[2 * number_digits::max_digits + 40];
  std::int32_t n = 0;
  void put(char ch) {
    if (n < static_cast<std::int32_t>(sizeof c)) c[n++] = ch;
  }
  void put_digits(const Decimal& v, std::int32_t from, std::int32_t to) {
    for (std::int32_t i = from; i < to; ++i) put(i < v.count ? static_cast<char>('0' + v.d[i]) : '0');
  }
};

void fill(char* out, std::int32_t width, char ch) {
  if (width > 0) std::memset(out, ch, static_cast<std::size_t>(width));
}

// Moves the text of `len` characters at `out` to the left over its leading
// blanks and blanks the freed positions; returns the text's new length.
std::int32_t left_align(char* out, std::int32_t len) {
  std::int32_t b = 0;
  while (b < len && out[b] == ' ') ++b;
  if (b > 0) {
    std::memmove(out, out + b, static_cast<std::size_t>(len - b));
    fill(out + len - b, b, ' ');
  }
  return len - b;
}

// The body of the fixed layout (without the sign position); `minus` tells
// whether the value shows a minus sign. Returns the number result.
std::uint8_t fixed_body(const Decimal& v, std::int32_t n, std::int32_t f, Text& t, bool& minus) {
  std::uint8_t res = num_ok;
  minus = v.kind == Kind::negative;
  const bool zero = v.kind == Kind::zero;
  const std::int32_t e = zero ? (f == n ? 0 : 1) : v.exp;
  if (!zero && e > n - f) return num_overflow;
  if (f == 0) {
    if (e <= 0) {
      t.put('0');
      minus = false;
      return zero ? num_ok : num_trunc;
    }
    t.put_digits(v, 0, e);
    return v.count > e ? num_trunc : num_ok;
  }
  if (e >= 1) {
    t.put_digits(v, 0, e);
    t.put('.');
    t.put_digits(v, e, e + f);
    if (v.count > e + f) res = num_trunc;
    return res;
  }
  t.put('0');
  t.put('.');
  if (-e >= f) {
    for (std::int32_t i = 0; i < f; ++i) t.put('0');
    minus = false;
    return zero ? num_ok : num_trunc;
  }
  for (std::int32_t i = 0; i < -e; ++i) t.put('0');
  t.put_digits(v, 0, f + e);
  return v.count > f + e ? num_trunc : num_ok;
}

// The floating layout: first digit, point, n - 1 digits, exponent.
std::uint8_t floating_body(const Decimal& v, std::int32_t n, Text& t) {
  const std::int32_t e = v.kind == Kind::zero ? 1 : v.exp;
  const std::int32_t x = e - 1 < 0 ? 1 - e : e - 1;
  if (x > 99) return num_overflow;
  t.put_digits(v, 0, 1);
  if (n > 1) t.put('.');
  t.put_digits(v, 1, n);
  t.put('E');
  t.put(e >= 1 ? '+' : '-');
  t.put(static_cast<char>('0' + x / 10));
  t.put(static_cast<char>('0' + x % 10));
  return num_ok;
}

struct ParsedText {
  bool negative = false;
  Decimal v;  // sign, digits and exponent, not yet fitted to a field
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads decimal text; returns the number result of the syntax (0, 2 or 3).
std::uint8_t parse_decimal(const char* s, std::int32_t len, ParsedText& out) {
  while (len > 0 && s[len - 1] == ' ') --len;
  for (std::int32_t i = 0; i < len; ++i) {
    const char c = s[i];
    if (!(c == ' ' || c == '+' || c == '-' || c == '.' || is_digit(c) || c == 'E' || c == 'e'))
      return num_invalid;
  }
  Decimal& v = out.v;
  v = Decimal{};
  std::int32_t i = 0;
  while (i < len && s[i] == ' ') ++i;
  if (i < len && (s[i] == '+' || s[i] == '-')) {
    out.negative = s[i] == '-';
    ++i;
    while (i < len && s[i] == ' ') ++i;
  }
  bool point = false;
  bool any_digit = false;
  bool significant = false;
  std::int64_t int_digits = 0;   // significant digits before the point
  std::int64_t zero_frac = 0;    // zeros after the point before the first significant digit
  std::int32_t stored = 0;       // digits in v.d, trailing zeros included
  for (; i < len; ++i) {
    const char c = s[i];
    if (is_digit(c)) {
      any_digit = true;
      if (!significant && c == '0') {
        if (point) ++zero_frac;
        continue;
      }
      significant = true;
      if (!point) ++int_digits;
      if (stored < number_digits::max_digits) {
        v.d[stored++] = static_cast<std::uint8_t>(c - '0');
      } else if (c != '0') {
        v.lost = true;
      }
    } else if (c == '.') {
      if (point) return num_invalid;
      point = true;
    } else {
      break;
    }
  }
  if (!any_digit) return num_invalid;
  std::int64_t x = 0;
  bool big_exponent = false;
  if (i < len) {
    if (s[i] != 'E' && s[i] != 'e') return num_invalid;
    ++i;
    bool neg_x = false;
    if (i < len && (s[i] == '+' || s[i] == '-')) {
      neg_x = s[i] == '-';
      ++i;
    }
    std::int32_t xd = 0;
    char first = '0';
    for (; i < len && is_digit(s[i]); ++i) {
      if (xd == 0) first = s[i];
      if (xd < 4) x = x * 10 + (s[i] - '0');
      ++xd;
    }
    if (xd == 0 || i < len) return num_invalid;
    if (xd > 3 || (xd == 3 && first != '0')) big_exponent = true;
    if (neg_x) x = -x;
  }
  // An exponent too long for the format is an overflow whatever the
  // mantissa, also a zero one.
  if (big_exponent) return num_overflow;
  if (!significant) {
    v.kind = Kind::zero;
    return num_ok;
  }
  v.kind = out.negative ? Kind::negative : Kind::positive;
  v.count = stored;
  const std::int64_t e = (int_digits > 0 ? int_digits : -zero_frac) + x;
  if (e > number_digits::max_exp || e < number_digits::min_exp) return num_overflow;
  v.exp = static_cast<std::int32_t>(e);
  number_digits::normalise(v);
  return num_ok;
}

}  // namespace

std::int32_t number_text_width(std::int32_t n, std::int32_t f) {
  // A length whose width would not fit 32 bits describes no layout.
  if (n < 1 || f > n || n > INT32_MAX - 6) return 0;
  if (f < 0) return n == 1 ? 6 : n + 6;
  if (f == 0) return n + 1;
  return f < n ? n + 2 : n + 3;
}

void s42gstr(const unsigned char* buf, std::int32_t pos, std::int32_t n, std::int32_t f,
             std::int32_t m, char* dest, std::int32_t dpos, std::int32_t& textlen,
             std::uint8_t& res) {
  const std::int32_t width = number_text_width(n, f);
  textlen = 0;
  if (width == 0 || m < 1 || n > max_layout_digits) {
    res = num_invalid;
    return;
  }
  char* out = dest + (dpos - 1);
  textlen = width;
  Decimal v;
  number_digits::unpack(buf, pos, m, v);
  if (v.kind == Kind::invalid || v.kind == Kind::undefined) {
    res = v.kind == Kind::invalid ? num_invalid : num_overflow;
    fill(out, width, '*');
    return;
  }
  std::uint8_t cut = num_ok;
  if (v.count > n || v.lost) {
    // A number of more digits than are kept has lost some already; it
    // keeps at most the digits it has.
    if (v.count > n) v.count = n;
    while (v.count > 0 && v.d[v.count - 1] == 0) --v.count;
    cut = num_trunc;
  }
  Text t;
  bool minus = v.kind == Kind::negative;
  res = f < 0 ? floating_body(v, n, t) : fixed_body(v, n, f, t, minus);
  if (res == num_overflow || t.n + 1 > width) {
    res = num_overflow;
    fill(out, width, '*');
    return;
  }
  if (cut > res) res = cut;
  const std::int32_t lead = width - t.n;
  fill(out, lead, ' ');
  std::memcpy(out + lead, t.c, static_cast<std::size_t>(t.n));
  if (minus) out[lead - 1] = '-';
}

void s42gchr(const unsigned char* buf, std::int32_t pos, std::int32_t n, std::int32_t f,
             std::int32_t m, char* dest, std::int32_t dpos, std::int32_t& textlen,
             std::uint8_t& res) {
  s42gstr(buf, pos, n, f, m, dest, dpos, textlen, res);
  textlen = left_align(dest + (dpos - 1), textlen);
}

void s42gostr(const unsigned char* buf, std::int32_t pos, char* dest, std::int32_t dpos,
              std::int32_t& textlen, std::uint8_t& res) {
  char* out = dest + (dpos - 1);
  Decimal v;
  number_digits::unpack(buf, pos, 18, v);
  res = num_ok;
  if (v.kind == Kind::invalid || v.kind == Kind::undefined ||
      (v.kind != Kind::zero && v.exp >= 19)) {
    res = v.kind == Kind::invalid ? num_invalid : num_overflow;
    fill(out, plain_number_text_max, '*');
    textlen = plain_number_text_max;
    return;
  }
  Text t;
  t.put(' ');
  if (v.kind == Kind::zero) {
    t.put('0');
  } else if (v.exp >= 1) {
    t.put_digits(v, 0, v.exp);
    if (v.count > v.exp) {
      t.put('.');
      t.put_digits(v, v.exp, v.count);
    }
  } else {
    t.put(' ');
    t.put('.');
    const std::int32_t zeros = -v.exp >= 18 ? 18 : -v.exp;
    for (std::int32_t i = 0; i < zeros; ++i) t.put('0');
    if (-v.exp < 18) t.put_digits(v, 0, v.count);
    if (t.n > plain_number_text_max || -v.exp >= 18) {
      t.n = plain_number_text_max;
      res = num_trunc;
    }
  }
  // The minus sign goes before the first non-blank character, unless the
  // text shows no digit of the value.
  bool shown = false;
  std::int32_t first = 0;
  while (first < t.n && t.c[first] == ' ') ++first;
  for (std::int32_t i = first; i < t.n; ++i) shown = shown || (t.c[i] >= '1' && t.c[i] <= '9');
  if (v.kind == Kind::negative && shown) t.c[first - 1] = '-';
  std::memcpy(out, t.c, static_cast<std::size_t>(t.n));
  textlen = t.n;
}

void s42gochr(const unsigned char* buf, std::int32_t pos, char* dest, std::int32_t dpos,
              std::int32_t& textlen, std::uint8_t& res) {
  s42gostr(buf, pos, dest, dpos, textlen, res);
  textlen = left_align(dest + (dpos - 1), textlen);
}

void s43pstr(unsigned char* buf, std::int32_t pos, std::int32_t n, std::int32_t f,
             const char* src, std::int32_t spos, std::int32_t slen, std::uint8_t& res) {
  if (n < 1 || slen < 0) {
    res = num_invalid;
    return;
  }
  ParsedText p;
  res = parse_decimal(src + (spos - 1), slen, p);
  if (res != num_ok) return;
  Decimal& v = p.v;
  if (v.kind == Kind::zero) {
    number_digits::put_zero(buf, pos, n);
    return;
  }
  std::int64_t keep = n;
  if (f >= 0) {
    if (v.exp > static_cast<std::int64_t>(n) - f || static_cast<std::int64_t>(v.exp) + f <= 0) {
      res = num_overflow;
      return;
    }
    keep = static_cast<std::int64_t>(v.exp) + f;
  }
  // Digits the field would hold beyond the 18 that a number text carries.
  std::int32_t held = keep < v.count ? static_cast<std::int32_t>(keep) : v.count;
  while (held > 0 && v.d[held - 1] == 0) --held;
  if (held > 18) {
    res = num_invalid;
    return;
  }
  if (v.count > held || v.lost) res = num_trunc;
  v.count = held;
  v.lost = false;
  number_digits::normalise(v);
  number_digits::pack(v, buf, pos, n);
}

void s43lfrac(const unsigned char* buf, std::int32_t pos, std::int32_t bytes,
              std::int32_t& digits, std::int32_t& frac, std::int32_t& byte_len) {
  Decimal v;
  if (bytes >= 2) number_digits::unpack(buf, pos, 2 * (bytes - 1), v);
  if (bytes < 2 || (v.kind != Kind::positive && v.kind != Kind::negative)) {
    digits = 1;
    frac = 0;
    byte_len = dbnum_bytes(digits);
    return;
  }
  const std::int32_t k = v.count;
  const std::int32_t e = v.exp;
  const bool floating = e >= 19 || e <= -19;
  if (e <= 0) {
    digits = k - e;
    if (digits > 18) {
      digits = 18;
      frac = floating ? -1 : 18;
    } else {
      frac = digits;
    }
  } else if (k <= e) {
    digits = e;
    frac = floating ? -1 : 0;
  } else {
    digits = k;
    frac = floating ? -1 : k - e;
  }
  byte_len = dbnum_bytes(digits);
}
