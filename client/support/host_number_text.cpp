// Integer and real host values into and out of blank-padded text fields,
// printed with the C library's formats. The readers convert a copy of the
// field, so that they never look past its length, and they refuse a number
// outside the value's range instead of wrapping it.
#include "client/support/host_number_text.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Copies the printed text of `printed` characters into the field; a text
// longer than the field is cut to it when `cut_long`, else not written.
void place_text(const char* text, int printed, char* dest, std::int32_t pos, std::int32_t flen,
                bool cut_long, std::int32_t& textlen, std::uint8_t& res) {
  if (printed < 0) {
    textlen = 0;
    res = num_invalid;
    return;
  }
  textlen = printed;
  char* out = dest + (pos - 1);
  if (printed <= flen) {
    std::memcpy(out, text, static_cast<std::size_t>(printed));
    std::memset(out + printed, ' ', static_cast<std::size_t>(flen - printed));
    res = num_ok;
    return;
  }
  res = num_overflow;
  if (cut_long && flen > 0) std::memcpy(out, text, static_cast<std::size_t>(flen));
}

// The field's characters after its leading white space, as a terminated
// string; false when nothing but white space is left.
bool field_number(const char* src, std::int32_t pos, std::int32_t flen, std::string& text) {
  if (flen < 1) return false;
  const char* f = src + (pos - 1);
  std::int32_t i = 0;
  while (i < flen && std::isspace(static_cast<unsigned char>(f[i]))) ++i;
  if (i == flen) return false;
  text.assign(f + i, static_cast<std::size_t>(flen - i));
  return true;
}

// Reads a decimal integer in lo..hi; the value is set with result 0 only.
template <typename T>
void read_integer(T& value, const char* src, std::int32_t pos, std::int32_t flen, long long lo,
                  long long hi, std::uint8_t& res) {
  std::string text;
  if (!field_number(src, pos, flen, text)) {
    value = 0;
    res = num_ok;
    return;
  }
  const char* s = text.c_str();
  char* end = nullptr;
  errno = 0;
  const bool negative_text = s[0] == '-';
  long long x = 0;
  if (lo >= 0) {
    const unsigned long long u = std::strtoull(s, &end, 10);
    if (end != s && negative_text && u != 0) {
      res = num_overflow;
      return;
    }
    x = u > static_cast<unsigned long long>(hi) ? hi + 1 : static_cast<long long>(u);
  } else {
    x = std::strtoll(s, &end, 10);
  }
  if (end == s) {
    res = num_invalid;
    return;
  }
  if (errno == ERANGE || x < lo || x > hi) {
    res = num_overflow;
    return;
  }
  value = static_cast<T>(x);
  res = num_ok;
}

template <typename T>
void read_real(T& value, const char* src, std::int32_t pos, std::int32_t flen, std::uint8_t& res) {
  std::string text;
  if (!field_number(src, pos, flen, text)) {
    value = 0;
    res = num_ok;
    return;
  }
  const char* s = text.c_str();
  char* end = nullptr;
  errno = 0;
  T x;
  if constexpr (sizeof(T) == sizeof(float)) {
    x = std::strtof(s, &end);
  } else {
    x = std::strtod(s, &end);
  }
  if (end == s) {
    res = num_invalid;
    return;
  }
  if (errno == ERANGE && std::isinf(x)) {
    res = num_overflow;
    return;
  }
  value = x;
  res = num_ok;
}

}  // namespace

void s45i4tos(std::int32_t value, char* dest, std::int32_t pos, std::int32_t flen,
              std::int32_t& textlen, std::uint8_t& res) {
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%d", value);
  place_text(text, n, dest, pos, flen, true, textlen, res);
}

void s45i2tos(std::int16_t value, char* dest, std::int32_t pos, std::int32_t flen,
              std::int32_t& textlen, std::uint8_t& res) {
  s45i4tos(value, dest, pos, flen, textlen, res);
}

void s45i8tos(std::int32_t value, char* dest, std::int32_t pos, std::int32_t flen,
              std::int32_t& textlen, std::uint8_t& res) {
  s45i4tos(value, dest, pos, flen, textlen, res);
}

void s45u4tos(std::uint32_t value, char* dest, std::int32_t pos, std::int32_t flen,
              std::int32_t& textlen, std::uint8_t& res) {
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%u", value);
  place_text(text, n, dest, pos, flen, true, textlen, res);
}

void s45u2tos(std::uint16_t value, char* dest, std::int32_t pos, std::int32_t flen,
              std::int32_t& textlen, std::uint8_t& res) {
  s45u4tos(value, dest, pos, flen, textlen, res);
}

void s45ftos(double value, char* dest, std::int32_t pos, std::int32_t flen,
             std::int32_t precision, std::int32_t& textlen, std::uint8_t& res) {
  // %g never needs more than the precision's digits and a few characters.
  if (precision > 100) precision = 100;
  char text[128];
  const int n = std::snprintf(text, sizeof text, "%.*g", precision, value);
  place_text(text, n, dest, pos, flen, false, textlen, res);
}

void s45r4tos(float value, char* dest, std::int32_t pos, std::int32_t flen,
              std::int32_t& textlen, std::uint8_t& res) {
  s45ftos(value, dest, pos, flen, 7, textlen, res);
}

void s45r8tos(double value, char* dest, std::int32_t pos, std::int32_t flen,
              std::int32_t& textlen, std::uint8_t& res) {
  s45ftos(value, dest, pos, flen, 15, textlen, res);
}

void s45stoi2(std::int16_t& value, const char* src, std::int32_t pos, std::int32_t flen,
              std::uint8_t& res) {
  read_integer(value, src, pos, flen, -32768, 32767, res);
}

void s45stou2(std::uint16_t& value, const char* src, std::int32_t pos, std::int32_t flen,
              std::uint8_t& res) {
  read_integer(value, src, pos, flen, 0, 65535, res);
}

void s45stoi4(std::int32_t& value, const char* src, std::int32_t pos, std::int32_t flen,
              std::uint8_t& res) {
  read_integer(value, src, pos, flen, -2147483648LL, 2147483647LL, res);
}

void s45stoi8(std::int32_t& value, const char* src, std::int32_t pos, std::int32_t flen,
              std::uint8_t& res) {
  read_integer(value, src, pos, flen, -2147483648LL, 2147483647LL, res);
}

void s45stou4(std::uint32_t& value, const char* src, std::int32_t pos, std::int32_t flen,
              std::uint8_t& res) {
  read_integer(value, src, pos, flen, 0, 4294967295LL, res);
}

void s45stor4(float& value, const char* src, std::int32_t pos, std::int32_t flen,
              std::uint8_t& res) {
  read_real(value, src, pos, flen, res);
}

void s45stor8(double& value, const char* src, std::int32_t pos, std::int32_t flen,
              std::uint8_t& res) {
  read_real(value, src, pos, flen, res);
}
