// The kernel's encoders of packet values (see value_encoding.h).
#include "kernel/value_encoding.h"

#include <cstring>

bool encode_integer_number(int64_t value, int digits, uint8_t* out) {
  if (digits < 1 || digits > 38) return false;
  const size_t size = number_bytes(digits);
  // The decimal digits of |value|, most significant first (19 at most).
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  uint8_t d[20];
  int n = 0;
  while (magnitude != 0) {
    d[n++] = static_cast<uint8_t>(magnitude % 10);
    magnitude /= 10;
  }
  if (n > digits) return false;
  for (int i = 0; i < n / 2; ++i) {
    uint8_t x = d[i];
    d[i] = d[n - 1 - i];
    d[n - 1 - i] = x;
  }
  std::memset(out, 0, size);
  if (n == 0) {
    out[0] = 0x80;
    return true;
  }
  // Trailing zeros are not digits of the mantissa; the exponent keeps them.
  int significant = n;
  while (significant > 0 && d[significant - 1] == 0) --significant;
  if (value < 0) {
    // Ten's complement: 9 - d for every digit but the last nonzero one,
    // which becomes 10 - d.
    for (int i = 0; i < significant; ++i)
      d[i] = static_cast<uint8_t>(i == significant - 1 ? 10 - d[i] : 9 - d[i]);
    out[0] = static_cast<uint8_t>(0x40 - n);
  } else {
    out[0] = static_cast<uint8_t>(0xC0 + n);
  }
  for (int i = 0; i < significant; ++i) {
    uint8_t& b = out[1 + i / 2];
    b = static_cast<uint8_t>(b | (i % 2 == 0 ? d[i] << 4 : d[i]));
  }
  return true;
}

void encode_count_part(int64_t count, uint8_t out[kCountPartSize]) {
  out[0] = 1;
  if (!encode_integer_number(count, 18, out + 1)) {
    // A count beyond 18 digits cannot come from a table; say the largest.
    encode_integer_number(999999999999999999LL, 18, out + 1);
  }
}
