// Readers of database numbers into host values: integers of 16 and 32 bits
// (signed and unsigned), 4- and 8-byte reals, packed and zoned decimals, and
// the writer of bytes as hexadecimal text that byte columns, parse ids and
// trace lines use. No reader changes the caller's number or reads beyond
// its (len + 1) / 2 + 1 bytes.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "client/support/database_number.h"
#include "client/support/number_digits.h"

using number_digits::Decimal;
using number_digits::Kind;

namespace {

// Magnitude of the integer part of v (zero, positive or negative) and
// whether nonzero fraction digits were cut. False when it needs more than
// 19 digits.
bool integer_part(const Decimal& v, std::uint64_t& mag, bool& cut) {
  mag = 0;
  cut = false;
  if (v.kind == Kind::zero) return true;
  if (v.exp <= 0) {
    cut = true;
    return true;
  }
  if (v.exp > 19) return false;
  for (std::int32_t i = 0; i < v.exp; ++i) mag = mag * 10 + (i < v.count ? v.d[i] : 0);
  cut = v.count > v.exp || v.lost;
  return true;
}

// Reads an unsigned value up to `limit`. Returns the number result; the
// value is set only with results 0 and 1.
std::uint8_t read_unsigned(const unsigned char* buf, std::int32_t pos, std::int32_t len,
                           std::uint64_t limit, std::uint64_t& value) {
  Decimal v;
  number_digits::unpack(buf, pos, len, v);
  if (v.kind == Kind::invalid) return num_invalid;
  if (v.kind == Kind::undefined || v.kind == Kind::negative) return num_overflow;
  std::uint64_t mag = 0;
  bool cut = false;
  if (!integer_part(v, mag, cut) || mag > limit || (mag == limit && cut)) return num_overflow;
  value = mag;
  return cut ? num_trunc : num_ok;
}

inline constexpr double exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Text "<digits>e<power>" for strtod/strtof; returns its length.
int decimal_text(const std::uint8_t* d, std::int32_t count, std::int32_t power, char* text) {
  int n = 0;
  for (std::int32_t i = 0; i < count; ++i) text[n++] = static_cast<char>('0' + d[i]);
  text[n++] = 'e';
  if (power < 0) {
    text[n++] = '-';
    power = -power;
  }
  char rev[12];
  int r = 0;
  do {
    rev[r++] = static_cast<char>('0' + power % 10);
    power /= 10;
  } while (power != 0);
  while (r > 0) text[n++] = rev[--r];
  text[n] = '\0';
  return n;
}

// Correctly rounded double of the integer d[0..count) times 10 to `power`.
double scaled_double(const std::uint8_t* d, std::int32_t count, std::int32_t power) {
  std::uint64_t m = 0;
  for (std::int32_t i = 0; i < count; ++i) m = m * 10 + d[i];
  if (m < (std::uint64_t{1} << 53) && power >= -22 && power <= 22) {
    const double x = static_cast<double>(m);
    return power >= 0 ? x * exact_powers[power] : x / exact_powers[-power];
  }
  char text[48];
  decimal_text(d, count, power, text);
  return std::strtod(text, nullptr);
}

// Unpacks a number for a real reader and takes its significant digits, at
// most 16 (`k`), noting whether a further nonzero digit was cut. False when
// the reader is done: an invalid or undefined number (with its result) or
// zero (value 0, result 0).
template <typename Real>
bool real_digits(const unsigned char* buf, std::int32_t pos, std::int32_t len, Decimal& v,
                 Real& value, std::int32_t& k, bool& cut, std::uint8_t& res) {
  number_digits::unpack(buf, pos, len, v);
  if (v.kind == Kind::invalid || v.kind == Kind::undefined) {
    res = v.kind == Kind::invalid ? num_invalid : num_overflow;
    return false;
  }
  res = num_ok;
  if (v.kind == Kind::zero) {
    value = 0;
    return false;
  }
  cut = v.count > 16 || v.lost;
  k = v.count > 16 ? 16 : v.count;
  return true;
}

enum class ZoneForm { last_zone, first_zone, trailing_sign, leading_sign };

void read_zoned(const unsigned char* buf, std::int32_t pos, std::int32_t len, char* zoned,
                std::int32_t zlen, std::int32_t zfrac, ZoneForm form, std::uint8_t& res) {
  const bool separate = form == ZoneForm::trailing_sign || form == ZoneForm::leading_sign;
  std::int32_t digits = separate ? zlen - 1 : zlen;
  if (digits < 1 || len < 1) {
    res = num_invalid;
    return;
  }
  std::memset(zoned, ' ', static_cast<std::size_t>(digits));
  // The number is read whole: cutting a negative number's stored digits
  // would change its last kept digit.
  if (digits > zoned_max_digits) digits = zoned_max_digits;
  if (zfrac > zoned_max_digits) zfrac = zoned_max_digits;
  unsigned char packed[packed_bytes(zoned_max_digits)];
  s40gdec(buf, pos, len, packed, digits, zfrac, res);
  if (res >= num_overflow) return;
  // Digit j of a packed field of `digits` digits, counted from the first.
  const std::int32_t skip = (digits % 2 == 0) ? 1 : 0;
  for (std::int32_t j = 0; j < digits; ++j) {
    const std::int32_t nib = skip + j;
    const unsigned char b = packed[nib / 2];
    zoned[j] = static_cast<char>('0' + ((nib % 2 == 0) ? (b >> 4) : (b & 0x0F)));
  }
  const unsigned sign = packed[packed_bytes(digits) - 1] & 0x0F;
  const bool positive = sign == 0x0C;
  switch (form) {
    case ZoneForm::last_zone:
    case ZoneForm::first_zone: {
      char& c = zoned[form == ZoneForm::last_zone ? digits - 1 : 0];
      c = static_cast<char>((positive ? 0x30 : 0x70) | (c & 0x0F));
      break;
    }
    case ZoneForm::trailing_sign:
      zoned[digits] = positive ? '+' : '-';
      break;
    case ZoneForm::leading_sign:
      std::memmove(zoned + 1, zoned, static_cast<std::size_t>(digits));
      zoned[0] = positive ? '+' : '-';
      break;
  }
}

}  // namespace

void s40glint(const unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t& value,
              std::uint8_t& res) {
  Decimal v;
  number_digits::unpack(buf, pos, len, v);
  value = -1;
  if (v.kind == Kind::invalid) {
    res = num_invalid;
    return;
  }
  if (v.kind == Kind::undefined) {
    res = num_overflow;
    return;
  }
  std::uint64_t mag = 0;
  bool cut = false;
  const bool negative = v.kind == Kind::negative;
  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  if (!integer_part(v, mag, cut) || mag > limit || (mag == limit && cut)) {
    res = num_overflow;
    return;
  }
  value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(mag)
                                             : static_cast<std::int64_t>(mag));
  res = cut ? num_trunc : num_ok;
}

void s40g8int(const unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t& value,
              std::uint8_t& res) {
  s40glint(buf, pos, len, value, res);
}

void s40gsint(const unsigned char* buf, std::int32_t pos, std::int32_t len, std::int16_t& value,
              std::uint8_t& res) {
  std::int32_t wide = 0;
  s40glint(buf, pos, len, wide, res);
  if (res > num_trunc) return;
  if (wide < -32768 || wide > 32767) {
    res = num_overflow;
    return;
  }
  value = static_cast<std::int16_t>(wide);
}

void s40gluns(const unsigned char* buf, std::int32_t pos, std::int32_t len, std::uint32_t& value,
              std::uint8_t& res) {
  std::uint64_t wide = 0;
  res = read_unsigned(buf, pos, len, 4294967295u, wide);
  if (res <= num_trunc) value = static_cast<std::uint32_t>(wide);
}

void s40gsuns(const unsigned char* buf, std::int32_t pos, std::int32_t len, std::uint16_t& value,
              std::uint8_t& res) {
  std::uint64_t wide = 0;
  res = read_unsigned(buf, pos, len, 65535u, wide);
  if (res <= num_trunc) value = static_cast<std::uint16_t>(wide);
}

void s40gsrel(const unsigned char* buf, std::int32_t pos, std::int32_t len, float& value,
              std::uint8_t& res) {
  Decimal v;
  std::int32_t k = 0;
  bool cut = false;
  if (!real_digits(buf, pos, len, v, value, k, cut, res)) return;
  // The 16-digit integer m of the mantissa against 3.4E15 at the limits of
  // the decimal exponent x = e - 1 of the first digit.
  std::uint64_t m = 0;
  for (std::int32_t i = 0; i < 16; ++i) m = m * 10 + (i < k ? v.d[i] : 0);
  const std::int32_t x = v.exp - 1;
  const std::uint64_t edge = 3400000000000000u;
  if (x > 38 || x < -38 || (x == -38 && m < edge) || (x == 38 && m > edge)) {
    res = num_overflow;
    return;
  }
  char text[48];
  decimal_text(v.d, k, v.exp - k, text);
  const float f = std::strtof(text, nullptr);
  value = v.kind == Kind::negative ? -f : f;
  res = cut ? num_trunc : num_ok;
}

void s40glrel(const unsigned char* buf, std::int32_t pos, std::int32_t len, double& value,
              std::uint8_t& res) {
  Decimal v;
  std::int32_t k = 0;
  bool cut = false;
  if (!real_digits(buf, pos, len, v, value, k, cut, res)) return;
  const double x = scaled_double(v.d, k, v.exp - k);
  value = v.kind == Kind::negative ? -x : x;
  res = cut ? num_trunc : num_ok;
}

void s40gdec(const unsigned char* buf, std::int32_t pos, std::int32_t len, unsigned char* packed,
             std::int32_t digits, std::int32_t frac, std::uint8_t& res) {
  if (digits < 1) {
    res = num_invalid;
    return;
  }
  Decimal v;
  number_digits::unpack(buf, pos, len, v);
  if (v.kind == Kind::invalid) {
    res = num_invalid;
    return;
  }
  if (v.kind == Kind::undefined) {
    res = num_overflow;
    return;
  }
  const std::int32_t bytes = packed_bytes(digits);
  // Field digit j (0-based) holds the number's digit j - offset.
  std::int32_t offset = 0;
  res = num_ok;
  if (v.kind != Kind::zero) {
    const std::int64_t places = static_cast<std::int64_t>(digits) - frac;
    if (v.exp > places) {
      res = num_overflow;
      return;
    }
    const std::int64_t off = places - v.exp;
    offset = off > digits ? digits : static_cast<std::int32_t>(off);
    if (off + v.count > digits || v.lost) res = num_trunc;
  }
  std::memset(packed, 0, static_cast<std::size_t>(bytes));
  bool any = false;
  const std::int32_t skip = (digits % 2 == 0) ? 1 : 0;
  for (std::int32_t j = offset; j < digits; ++j) {
    const std::int32_t i = j - offset;
    if (i >= v.count) break;
    const unsigned x = v.d[i];
    if (x != 0) any = true;
    const std::int32_t nib = skip + j;
    packed[nib / 2] = static_cast<unsigned char>(packed[nib / 2] | ((nib % 2 == 0) ? x << 4 : x));
  }
  // A value whose kept digits are all zero is zero, with the positive sign.
  const bool negative = any && v.kind == Kind::negative;
  packed[bytes - 1] = static_cast<unsigned char>(packed[bytes - 1] | (negative ? 0x0D : 0x0C));
}

void s40gzone(const unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t,
              char* zoned, std::int32_t zlen, std::int32_t zfrac, std::uint8_t& res) {
  read_zoned(buf, pos, len, zoned, zlen, zfrac, ZoneForm::last_zone, res);
}

void s40glzon(const unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t,
              char* zoned, std::int32_t zlen, std::int32_t zfrac, std::uint8_t& res) {
  read_zoned(buf, pos, len, zoned, zlen, zfrac, ZoneForm::first_zone, res);
}

void s40gtszo(const unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t,
              char* zoned, std::int32_t zlen, std::int32_t zfrac, std::uint8_t& res) {
  read_zoned(buf, pos, len, zoned, zlen, zfrac, ZoneForm::trailing_sign, res);
}

void s40glszo(const unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t,
              char* zoned, std::int32_t zlen, std::int32_t zfrac, std::uint8_t& res) {
  read_zoned(buf, pos, len, zoned, zlen, zfrac, ZoneForm::leading_sign, res);
}

void s40gbyte(const unsigned char* src, std::int32_t spos, std::int32_t count, char* dest,
              std::int32_t dpos, std::int32_t dlen, std::uint8_t& res) {
  static const char hex[] = "0123456789ABCDEF";
  res = num_ok;
  if (dlen < 0) dlen = 0;
  char* out = dest + (dpos - 1);
  std::int32_t w = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    if (dlen - w < 2) {
      res = num_trunc;
      break;
    }
    const unsigned char b = src[spos - 1 + i];
    out[w++] = hex[b >> 4];
    out[w++] = hex[b & 0x0F];
  }
  if (w < dlen) std::memset(out + w, '0', static_cast<std::size_t>(dlen - w));
}
