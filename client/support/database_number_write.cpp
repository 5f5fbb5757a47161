// Writers of host values into database number fields: integers of 16 and
// 32 bits (signed and unsigned), 4- and 8-byte reals, packed and zoned
// decimals, and the reader of hexadecimal text into bytes. A writer fills
// exactly the (len + 1) / 2 + 1 bytes of its field or, where its result
// says so, nothing.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "client/support/database_number.h"
#include "client/support/number_digits.h"

using number_digits::Decimal;
using number_digits::Kind;

namespace {

bool fixed_field(std::int32_t frac) { return frac >= 0; }

// Integer places of a fixed field.
std::int64_t integer_places(std::int32_t len, std::int32_t frac) {
  return static_cast<std::int64_t>(len) - frac;
}

void write_integer(unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t frac,
                   bool negative, std::uint64_t mag, std::uint8_t& res) {
  if (len < 1) {
    res = num_invalid;
    return;
  }
  res = num_ok;
  if (mag == 0) {
    number_digits::put_zero(buf, pos, len);
    return;
  }
  Decimal v;
  v.kind = negative ? Kind::negative : Kind::positive;
  v.count = number_digits::magnitude_digits(mag, v.d);
  v.exp = v.count;
  if (fixed_field(frac)) {
    if (v.count > integer_places(len, frac)) {
      res = num_overflow;
      return;
    }
  } else if (v.count > len) {
    res = num_trunc;
  }
  number_digits::normalise(v);
  number_digits::pack(v, buf, pos, len);
}

// Decimal digits of a positive finite double, correctly rounded to
// `want` significant digits; returns the exponent E of 0.d1 d2 ... * 10^E.
std::int32_t double_digits(double ax, std::int32_t want, std::uint8_t* dig) {
  char text[800];
  const auto r = std::to_chars(text, text + sizeof text, ax, std::chars_format::scientific,
                               want - 1);
  std::int32_t n = 0;
  const char* p = text;
  for (; p < r.ptr && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9' && n < want) dig[n++] = static_cast<std::uint8_t>(*p - '0');
  }
  while (n < want) dig[n++] = 0;
  std::int32_t x = 0;
  bool neg = false;
  for (++p; p < r.ptr; ++p) {
    if (*p == '-') neg = true;
    if (*p >= '0' && *p <= '9') x = x * 10 + (*p - '0');
  }
  return (neg ? -x : x) + 1;
}

// True when dig[from..want) is 5 followed by zeros or 4 followed by nines:
// the rounding at `from` then depends on digits beyond those computed.
bool near_half(const std::uint8_t* dig, std::int32_t from, std::int32_t want) {
  if (from >= want) return false;
  const std::uint8_t first = dig[from];
  if (first != 4 && first != 5) return false;
  const std::uint8_t rest = first == 5 ? 0 : 9;
  for (std::int32_t i = from + 1; i < want; ++i)
    if (dig[i] != rest) return false;
  return true;
}

// Every digit a double can have: its exact decimal expansion.
inline constexpr std::int32_t exact_double_digits = 770;

// Significant digits a real stands for.
inline constexpr std::int32_t real_digits = 16;

// Rounds dig[0..n) half away from zero on dig[n] and clears the digits from
// n on; a carry out of the first digit leaves 1 0 0 ... and returns true.
bool round_digits(std::uint8_t* dig, std::int32_t n, std::int32_t total) {
  const bool up = dig[n] >= 5;
  for (std::int32_t i = n; i < total; ++i) dig[i] = 0;
  if (!up) return false;
  std::int32_t i = n - 1;
  while (i >= 0 && dig[i] == 9) dig[i--] = 0;
  if (i >= 0) {
    ++dig[i];
    return false;
  }
  dig[0] = 1;
  return true;
}

}  // namespace

void s41plint(unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t frac,
              std::int32_t value, std::uint8_t& res) {
  const bool negative = value < 0;
  const std::uint64_t mag = negative ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(value))
                                     : static_cast<std::uint64_t>(value);
  write_integer(buf, pos, len, frac, negative, mag, res);
}

void s41psint(unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t frac,
              std::int16_t value, std::uint8_t& res) {
  s41plint(buf, pos, len, frac, value, res);
}

void s41p8int(unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t frac,
              std::int32_t value, std::uint8_t& res) {
  s41plint(buf, pos, len, frac, value, res);
}

void s41pluns(unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t frac,
              std::uint32_t value, std::uint8_t& res) {
  write_integer(buf, pos, len, frac, false, value, res);
}

void s41psuns(unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t frac,
              std::uint16_t value, std::uint8_t& res) {
  write_integer(buf, pos, len, frac, false, value, res);
}

void s41plrel(unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t frac,
              double value, std::uint8_t& res) {
  if (len < 1 || std::isnan(value)) {
    res = num_invalid;
    return;
  }
  res = num_ok;
  const double ax = std::fabs(value);
  if (ax < 1e-64) {
    number_digits::put_zero(buf, pos, len);
    return;
  }
  if (ax > 1e63 || ax < 1e-63) {
    res = num_overflow;
    return;
  }
  // The value's 16 significant digits, from its exact digits: 25 suffice
  // unless the 16th place sits right at a half, then the whole expansion
  // decides. Fewer places are rounded from these 16 digits, so that a
  // decimal half that the double holds a trace below (2.675) still rounds
  // away from zero.
  std::uint8_t dig[exact_double_digits];
  std::int32_t want = 25;
  std::int32_t exp = double_digits(ax, want, dig);
  if (near_half(dig, real_digits, want)) {
    want = exact_double_digits;
    exp = double_digits(ax, want, dig);
  }
  if (round_digits(dig, real_digits, want)) ++exp;
  const bool fixed = fixed_field(frac);
  const std::int64_t places = integer_places(len, frac);
  if (exp > number_digits::max_exp || (fixed && exp > places)) {
    res = num_overflow;
    return;
  }
  const std::int64_t p = fixed ? static_cast<std::int64_t>(exp) + frac : len;
  if (p < 0) {
    number_digits::put_zero(buf, pos, len);
    return;
  }
  const std::int32_t q = p < real_digits ? static_cast<std::int32_t>(p) : real_digits;
  // What the rounding at q digits drops, for the loss test below.
  const std::uint8_t a = dig[q];
  const std::uint8_t b = dig[q + 1];
  bool rest = false;
  for (std::int32_t i = q + 2; i < real_digits && !rest; ++i) rest = dig[i] != 0;
  const bool up = a >= 5;
  const bool carry = round_digits(dig, q, real_digits);
  if (carry) {
    ++exp;
    if (exp > number_digits::max_exp || (fixed && exp > places)) {
      res = num_overflow;
      return;
    }
  }
  Decimal v;
  v.kind = value < 0 ? Kind::negative : Kind::positive;
  v.count = carry && q == 0 ? 1 : q;
  for (std::int32_t i = 0; i < v.count; ++i) v.d[i] = dig[i];
  v.exp = exp;
  // A loss below a hundredth of the last kept place is the double's own
  // inexactness and goes unreported.
  if (q < real_digits && (len < real_digits || fixed)) {
    bool lost;
    if (carry && q >= 1) {
      lost = true;
    } else if (!up) {
      lost = a != 0 || b != 0;
    } else {
      lost = !(a == 9 && b == 9 && rest);
    }
    if (lost) res = num_trunc;
  }
  number_digits::normalise(v);
  number_digits::pack(v, buf, pos, len);
}

void s41psrel(unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t frac,
              double value, std::uint8_t& res) {
  if (len < 1 || std::isnan(value)) {
    res = num_invalid;
    return;
  }
  if (std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
    res = num_overflow;
    return;
  }
  const double x = static_cast<float>(value);
  const std::int32_t n = len < 8 ? len : 8;
  s41plrel(buf, pos, n, -1, x, res);
  if (res > num_trunc) return;
  if (res == num_trunc && len >= 8) res = num_ok;
  const std::int32_t written = dbnum_bytes(n);
  std::memset(buf + (pos - 1) + written, 0, static_cast<std::size_t>(dbnum_bytes(len) - written));
  if (!fixed_field(frac)) return;
  Decimal v;
  number_digits::unpack(buf, pos, len, v);
  if (v.kind == Kind::zero) return;
  if (v.exp > integer_places(len, frac)) {
    res = num_overflow;
    return;
  }
  const std::int64_t keep = static_cast<std::int64_t>(v.exp) + frac;
  if (keep <= 0) {
    res = num_trunc;
    number_digits::put_zero(buf, pos, len);
    return;
  }
  if (keep >= v.count) return;
  res = num_trunc;
  // Cutting the stored form moves a negative value down to the next lower
  // multiple of the last fraction place: its magnitude goes up by one unit.
  v.count = static_cast<std::int32_t>(keep);
  if (v.kind == Kind::negative) {
    std::int32_t i = v.count - 1;
    while (i >= 0 && v.d[i] == 9) v.d[i--] = 0;
    if (i >= 0) {
      ++v.d[i];
    } else {
      v.d[0] = 1;
      v.count = 1;
      ++v.exp;
      if (v.exp > integer_places(len, frac) || v.exp > number_digits::max_exp) {
        res = num_overflow;
        return;
      }
    }
  }
  number_digits::normalise(v);
  number_digits::pack(v, buf, pos, len);
}

void s41pdec(unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t frac,
             const unsigned char* packed, std::int32_t digits, std::int32_t scale,
             std::uint8_t& res) {
  if (len < 1 || digits < 1) {
    res = num_invalid;
    return;
  }
  if (scale == -1) scale = 0;
  res = (fixed_field(frac) && frac < scale) ? num_trunc : num_ok;
  const std::int32_t skip = (digits % 2 == 0) ? 1 : 0;
  auto nibble = [packed](std::int32_t i) -> unsigned {
    const unsigned char b = packed[i / 2];
    return (i % 2 == 0) ? (b >> 4) : (b & 0x0F);
  };
  const unsigned sign = nibble(skip + digits);
  Decimal v;
  v.kind = (sign == 0x0D || sign == 0x0B) ? Kind::negative : Kind::positive;
  std::int32_t first = -1;
  for (std::int32_t j = 0; j < digits; ++j) {
    const unsigned x = nibble(skip + j);
    if (x > 9) {
      res = num_invalid;
      return;
    }
    if (first < 0 && x != 0) first = j;
  }
  if (first < 0) {
    number_digits::put_zero(buf, pos, len);
    return;
  }
  // At most 20 digits (10 bytes) of the value are taken.
  const std::int32_t remaining = digits - first;
  const std::int32_t take = remaining > 20 ? 20 : remaining;
  if (remaining > take) res = num_trunc;
  for (std::int32_t j = 0; j < take; ++j) v.d[j] = static_cast<std::uint8_t>(nibble(skip + first + j));
  v.count = take;
  const std::int64_t exp = static_cast<std::int64_t>(remaining) - scale;
  const std::int64_t places = fixed_field(frac) ? integer_places(len, frac) : len;
  if (exp > places || exp > number_digits::max_exp || exp < number_digits::min_exp) {
    res = num_overflow;
    return;
  }
  v.exp = static_cast<std::int32_t>(exp);
  // A fixed field keeps its own fraction places: further fraction digits
  // are cut (the result says so already).
  if (fixed_field(frac)) {
    const std::int64_t keep = exp + frac;
    if (keep < v.count) v.count = keep < 0 ? 0 : static_cast<std::int32_t>(keep);
  }
  number_digits::normalise(v);
  // Digits that the field cannot hold are lost: say so.
  if (number_digits::pack(v, buf, pos, len)) res = num_trunc;
}

void s41pzone(unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t frac,
              const char* zoned, std::int32_t zlen, std::int32_t zfrac, std::uint8_t& res) {
  if (zlen < 1) {
    res = num_invalid;
    return;
  }
  unsigned char z[20];
  std::int32_t n = zlen > 20 ? 20 : zlen;
  std::memcpy(z, zoned, static_cast<std::size_t>(n));
  bool have_sign = false;
  bool negative = false;
  if (n == 20) {
    if (z[19] != 0x40 && z[19] != ' ') {
      res = num_invalid;
      return;
    }
    have_sign = true;
    n = 19;
  }
  auto positive_sign = [](unsigned char c) { return c == 'N' || c == 0x40 || c == ' ' || c == '+'; };
  auto negative_sign = [](unsigned char c) { return c == 0x60 || c == '-'; };
  bool separate = false;
  if (positive_sign(z[n - 1]) || negative_sign(z[n - 1])) {
    separate = true;
    negative = negative_sign(z[n - 1]);
    --n;
  } else if (positive_sign(z[0]) || negative_sign(z[0])) {
    separate = true;
    negative = negative_sign(z[0]);
    std::memmove(z, z + 1, static_cast<std::size_t>(n - 1));
    --n;
  }
  if (separate) have_sign = true;
  if (n < 1 || (n == 19 && !separate) || n > 19) {
    res = num_invalid;
    return;
  }
  if (have_sign) {
    z[n - 1] = static_cast<unsigned char>((negative ? 0x70 : 0x30) | (z[n - 1] & 0x0F));
  } else if ((z[n - 1] >> 4) == 0x3 && (z[0] >> 4) != 0x3) {
    z[n - 1] = static_cast<unsigned char>((z[0] & 0xF0) | (z[n - 1] & 0x0F));
    z[0] = static_cast<unsigned char>(0x30 | (z[0] & 0x0F));
  }
  unsigned char packed[packed_bytes(19)] = {};
  const std::int32_t skip = (n % 2 == 0) ? 1 : 0;
  for (std::int32_t j = 0; j < n; ++j) {
    const unsigned zone = z[j] >> 4;
    if (j < n - 1 && zone != 0x3 && zone != 0xF) {
      res = num_invalid;
      return;
    }
    const unsigned x = z[j] & 0x0F;
    const std::int32_t nib = skip + j;
    packed[nib / 2] = static_cast<unsigned char>(packed[nib / 2] | ((nib % 2 == 0) ? x << 4 : x));
  }
  const unsigned zone = z[n - 1] >> 4;
  unsigned sign;
  if (zone == 0x3) {
    sign = 0x0C;
  } else if (zone == 0x7) {
    sign = 0x0D;
  } else if (zone >= 0xA) {
    sign = zone;
  } else {
    res = num_invalid;
    return;
  }
  packed[packed_bytes(n) - 1] = static_cast<unsigned char>(packed[packed_bytes(n) - 1] | sign);
  s41pdec(buf, pos, len, frac, packed, n, zfrac, res);
}

void s41pbyte(unsigned char* dest, std::int32_t dpos, std::int32_t& count, const char* src,
              std::int32_t spos, std::int32_t slen, std::uint8_t& res) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  res = num_ok;
  count = 0;
  const char* text = src + (spos - 1);
  for (std::int32_t i = 0; i < slen; i += 2) {
    const int hi = hex(text[i]);
    if (hi < 0) {
      res = num_trunc;
      return;
    }
    if (i + 1 >= slen) {
      res = num_trunc;
      return;
    }
    const int lo = hex(text[i + 1]);
    if (lo < 0) {
      res = num_trunc;
      return;
    }
    dest[dpos - 1 + count] = static_cast<unsigned char>(hi << 4 | lo);
    ++count;
  }
}

void s41p1byte(unsigned char* dest, std::int32_t dpos, std::int32_t& count, const char* src,
               std::int32_t spos, std::int32_t slen, std::uint8_t& res) {
  s41pbyte(dest, dpos, count, src, spos, slen, res);
}
