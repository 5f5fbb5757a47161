// Packed decimals as decimal text and back, rounding half to even where
// fraction digits are dropped, and access to single digits of a packed
// field by their place counted from the last digit.
#include "client/support/packed_decimal.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// The two nibble places of a byte, index 0 the high nibble (even digit
// places), 1 the low nibble (odd places and the sign): dmask keeps the
// byte's other nibble, dlog2 shifts a digit into its place.
inline constexpr unsigned char dmask[2] = {0x0F, 0xF0};
inline constexpr int dlog2[2] = {4, 0};

// Byte and nibble place of digit i (i = -1 is the sign nibble).
std::int32_t digit_byte(std::int32_t i, std::int32_t d) { return d / 2 - (i + 1) / 2; }
int digit_half(std::int32_t i) { return (i % 2 == 0) ? 0 : 1; }

bool negative_sign(int sign) { return sign == 0x0B || sign == 0x0D; }

// Rounding half to even of a kept digit string on the dropped digits:
// true when the last kept digit must go up by one.
bool round_up(const char* dropped, std::size_t n, int last_kept) {
  if (n == 0) return false;
  const int first = dropped[0] - '0';
  if (first > 5) return true;
  if (first < 5) return false;
  for (std::size_t i = 1; i < n; ++i)
    if (dropped[i] != '0') return true;
  return (last_kept % 2) != 0;
}

bool valid_digit_place(std::int32_t i, std::int32_t d) { return d >= 1 && i >= -1 && i < d; }

}  // namespace

int s46xdig(const unsigned char* packed, std::int32_t i, std::int32_t d) {
  if (!valid_digit_place(i, d)) return 0;
  const int h = digit_half(i);
  return (packed[digit_byte(i, d)] >> dlog2[h]) & 0x0F;
}

void s46rdig(unsigned char* packed, std::int32_t i, std::int32_t d, int value) {
  if (!valid_digit_place(i, d)) return;
  const int h = digit_half(i);
  unsigned char& b = packed[digit_byte(i, d)];
  b = static_cast<unsigned char>((b & dmask[h]) | ((value & 0x0F) << dlog2[h]));
}

void s46sdig(unsigned char* packed, std::int32_t d, int digit) {
  for (std::int32_t i = d - 1; i > 0; --i) s46rdig(packed, i, d, s46xdig(packed, i - 1, d));
  s46rdig(packed, 0, d, digit);
}

void s46dctos(const unsigned char* packed, std::int32_t d, std::int32_t s, char* dest,
              std::int32_t pos, std::int32_t flen, std::int32_t& textlen, std::uint8_t& res) {
  textlen = 0;
  if (d < 1) {
    res = num_invalid;
    return;
  }
  std::int32_t first = d - 1;  // highest digit place that is not a leading zero
  while (first > 0 && s46xdig(packed, first, d) == 0) --first;
  const std::int32_t k = first + 1;
  std::string digits;
  for (std::int32_t i = first; i >= 0; --i) {
    const int x = s46xdig(packed, i, d);
    if (x > 9) {
      res = num_invalid;
      return;
    }
    digits.push_back(static_cast<char>('0' + x));
  }
  const bool minus = negative_sign(s46xdig(packed, -1, d));
  // The text's length and its own fraction digits are known before it is
  // built, so that a scale far beyond the digits is refused without a text
  // of that many zeros.
  std::int64_t length = minus ? 1 : 0;
  std::int32_t own_fraction = 0;
  if (s > 0 && k > s) {
    length += k + 1;
    own_fraction = s;
  } else if (s > 0) {
    length += 2 + static_cast<std::int64_t>(s);
    own_fraction = k;
  } else {
    length += k - static_cast<std::int64_t>(s);
  }
  if (length - flen > own_fraction) {
    res = num_overflow;
    return;
  }
  std::string text;
  if (minus) text.push_back('-');
  if (s > 0 && k > s) {
    text.append(digits, 0, static_cast<std::size_t>(k - s));
    text.push_back('.');
    text.append(digits, static_cast<std::size_t>(k - s), std::string::npos);
  } else if (s > 0) {
    text.append("0.");
    text.append(static_cast<std::size_t>(s - k), '0');
    text.append(digits);
  } else {
    text.append(digits);
    if (s < 0) text.append(static_cast<std::size_t>(-static_cast<std::int64_t>(s)), '0');
  }
  res = num_ok;
  if (static_cast<std::int64_t>(text.size()) > flen) {
    const std::int64_t x = static_cast<std::int64_t>(text.size()) - flen;
    const std::size_t keep = text.size() - static_cast<std::size_t>(x);
    const std::string dropped = text.substr(keep);
    text.resize(keep);
    if (dropped.find_first_not_of('0') != std::string::npos) res = num_trunc;
    std::size_t last = keep - 1;
    if (text[last] == '.') --last;
    if (round_up(dropped.data(), dropped.size(), text[last] - '0')) {
      std::size_t i = last + 1;
      bool carry = true;
      while (carry && i > 0) {
        --i;
        if (text[i] == '.') continue;
        if (text[i] == '-') {
          ++i;
          break;
        }
        if (text[i] == '9') {
          text[i] = '0';
        } else {
          ++text[i];
          carry = false;
        }
      }
      if (carry) text.insert(i, 1, '1');
      if (static_cast<std::int64_t>(text.size()) > flen) {
        res = num_overflow;
        return;
      }
    }
  }
  char* out = dest + (pos - 1);
  std::memcpy(out, text.data(), text.size());
  std::memset(out + text.size(), ' ', static_cast<std::size_t>(flen) - text.size());
  textlen = static_cast<std::int32_t>(text.size());
}

void s46stodc(unsigned char* packed, std::int32_t d, std::int32_t s, const char* src,
              std::int32_t pos, std::int32_t flen, std::uint8_t& res) {
  if (d < 1 || flen < 1) {
    res = num_invalid;
    return;
  }
  const char* f = src + (pos - 1);
  std::int32_t b = 0;
  std::int32_t e = flen;
  while (b < e && std::isspace(static_cast<unsigned char>(f[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(f[e - 1]))) --e;
  if (b == e) {
    res = num_invalid;
    return;
  }
  std::string t(f + b, static_cast<std::size_t>(e - b));
  // The zeros that a negative scale takes off are digits of the value: a
  // text of only those zeros (after a sign or not) is the zero.
  const bool zeros_taken = s < 0;
  if (s < 0) {
    const std::size_t zeros = static_cast<std::size_t>(-static_cast<std::int64_t>(s));
    if (t.size() < zeros || t.find_first_not_of('0', t.size() - zeros) != std::string::npos) {
      res = num_invalid;
      return;
    }
    t.resize(t.size() - zeros);
  }
  bool negative = false;
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
    negative = t[i] == '-';
    ++i;
    if (i == t.size() && !zeros_taken) {
      res = num_invalid;
      return;
    }
  }
  bool any_digit = zeros_taken;
  while (i < t.size() && t[i] == '0') {
    ++i;
    any_digit = true;
  }
  // The value's d digits, most significant first.
  std::string value(static_cast<std::size_t>(d), '0');
  const std::int64_t int_places = s <= 0 ? d : static_cast<std::int64_t>(d) - s;
  std::int64_t fraction_places = 0;
  if (s <= d) {
    std::string ints;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ints.push_back(t[i++]);
    if (!ints.empty()) any_digit = true;
    if (static_cast<std::int64_t>(ints.size()) > int_places) {
      res = num_overflow;
      return;
    }
    if (i < t.size() && (t[i] != '.' || s < 0)) {
      res = num_invalid;
      return;
    }
    value.replace(static_cast<std::size_t>(int_places) - ints.size(), ints.size(), ints);
    fraction_places = s > 0 ? s : 0;
  } else {
    if (i < t.size() && t[i] != '.') {
      res = num_invalid;
      return;
    }
    // After the point the s - d places the field cannot hold must be zeros.
    std::int64_t zeros = static_cast<std::int64_t>(s) - d;
    std::size_t j = i + 1;
    for (; zeros > 0 && j < t.size(); --zeros, ++j) {
      if (t[j] != '0') {
        res = num_invalid;
        return;
      }
      any_digit = true;
    }
    if (i < t.size()) i = j - 1;
    fraction_places = d;
  }
  res = num_ok;
  std::string extra;
  if (i < t.size()) {
    ++i;  // the point
    const std::size_t frac_start = static_cast<std::size_t>(d - fraction_places);
    for (std::int64_t n = 0; n < fraction_places && i < t.size(); ++n, ++i) {
      if (t[i] < '0' || t[i] > '9') {
        res = num_invalid;
        return;
      }
      value[frac_start + static_cast<std::size_t>(n)] = t[i];
      any_digit = true;
    }
    for (; i < t.size(); ++i) {
      if (t[i] < '0' || t[i] > '9') {
        res = num_invalid;
        return;
      }
      extra.push_back(t[i]);
      any_digit = true;
    }
  }
  if (!any_digit) {
    res = num_invalid;
    return;
  }
  if (!extra.empty()) {
    res = num_trunc;
    if (round_up(extra.data(), extra.size(), value.back() - '0')) {
      std::size_t j = value.size();
      bool carry = true;
      while (carry && j > 0) {
        --j;
        if (value[j] == '9') {
          value[j] = '0';
        } else {
          ++value[j];
          carry = false;
        }
      }
      if (carry) {
        res = num_overflow;
        return;
      }
    }
  }
  std::memset(packed, 0, static_cast<std::size_t>(packed_bytes(d)));
  for (std::int32_t n = 0; n < d; ++n) s46rdig(packed, d - 1 - n, d, value[static_cast<std::size_t>(n)] - '0');
  // Zero keeps the positive sign.
  const bool zero = value.find_first_not_of('0') == std::string::npos;
  s46rdig(packed, -1, d, (negative && !zero) ? 0x0D : 0x0C);
}
