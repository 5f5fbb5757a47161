// Unpacking and packing of database numbers (see number_digits.h): the one
// place that knows the characteristic byte, the digit nibbles and the ten's
// complement of negative numbers.
#include "client/support/number_digits.h"

#include <cstring>

#include "client/support/database_number.h"

namespace number_digits {

// Works in place and leaves zero, undefined and invalid values untouched. For example digits 0 0 1
// 2 with exp 0 become 1 2 with exp -2, the same value.
void normalise(Decimal& v) {
  if (v.kind != Kind::positive && v.kind != Kind::negative) return;
  std::int32_t lead = 0;
  while (lead < v.count && v.d[lead] == 0) ++lead;
  // When lost is set, all-zero kept digits do not mean zero: the kind stays signed with count 0,
  // and pack then writes zero but returns true.
  if (lead == v.count && !v.lost) {
    v.kind = Kind::zero;
    v.exp = 0;
    v.count = 0;
    return;
  }
  if (lead > 0) {
    std::memmove(v.d, v.d + lead, static_cast<std::size_t>(v.count - lead));
    v.count -= lead;
    v.exp -= lead;
  }
  while (v.count > 0 && v.d[v.count - 1] == 0) --v.count;
}

void unpack(const unsigned char* buf, std::int32_t pos, std::int32_t len, Decimal& out) {
  out = Decimal{};
  if (len < 1 || pos < 1) {
    out.kind = Kind::invalid;
    return;
  }
  const unsigned char* num = buf + (pos - 1);
  const unsigned char c = num[0];
  if (c == dbnum_undefined) {
    out.kind = Kind::undefined;
    return;
  }
  // An odd length is rounded up to whole bytes, so 5 digits read 6 nibbles.
  const std::int32_t nibbles = 2 * ((len + 1) / 2);
  auto nibble = [num](std::int32_t i) -> unsigned {
    const unsigned char b = num[1 + i / 2];
    return (i % 2 == 0) ? (b >> 4) : (b & 0x0F);
  };
  std::int32_t last = -1;  // last nonzero stored digit
  for (std::int32_t i = 0; i < nibbles; ++i) {
    const unsigned x = nibble(i);
    // This scan covers the whole mantissa before the zero test, so a bad nibble gives invalid even
    // under the zero characteristic.
    if (x > 9) {
      out.kind = Kind::invalid;
      return;
    }
    if (x != 0) last = i;
  }
  if (c == dbnum_zero || last < 0) {
    out.kind = Kind::zero;
    return;
  }
  const bool negative = c < dbnum_zero;
  out.kind = negative ? Kind::negative : Kind::positive;
  // The exponent runs in opposite directions by sign: 0xC1 and 0x3F both give 1.
  out.exp = negative ? 0x40 - static_cast<std::int32_t>(c) : static_cast<std::int32_t>(c) - 0xC0;
  const std::int32_t keep = last + 1 < max_digits ? last + 1 : max_digits;
  for (std::int32_t i = 0; i < keep; ++i) {
    const unsigned x = nibble(i);
    if (!negative) {
      out.d[i] = static_cast<std::uint8_t>(x);
    } else {
      // Undoes the ten's complement: stored 8 8 gives 1 2. The test is against last, not keep - 1,
      // so a number cut at max_digits takes 9 - x throughout.
      out.d[i] = static_cast<std::uint8_t>(i == last ? 10 - x : 9 - x);
    }
  }
  out.count = keep;
  out.lost = last + 1 > max_digits;
  // Complementing turns a leading stored 9 into 0, so leading zeros can appear only now.
  normalise(out);
}

void put_zero(unsigned char* buf, std::int32_t pos, std::int32_t len) {
  unsigned char* num = buf + (pos - 1);
  num[0] = dbnum_zero;
  std::memset(num + 1, 0, static_cast<std::size_t>((len + 1) / 2));
}

bool pack(const Decimal& v, unsigned char* buf, std::int32_t pos, std::int32_t len) {
  std::int32_t keep = v.count < len ? v.count : len;
  bool dropped = v.lost;
  for (std::int32_t i = keep; i < v.count && !dropped; ++i) dropped = v.d[i] != 0;
  while (keep > 0 && v.d[keep - 1] == 0) --keep;
  // Trailing zeros are already trimmed, so the 10 - x below meets a nonzero digit and fits a
  // nibble.
  if (v.kind == Kind::zero || keep == 0) {
    put_zero(buf, pos, len);
    return dropped;
  }
  unsigned char* num = buf + (pos - 1);
  const bool negative = v.kind == Kind::negative;
  num[0] = static_cast<unsigned char>(negative ? 0x40 - v.exp : 0xC0 + v.exp);
  // The digits are ORed in, so the bytes must start at zero.
  std::memset(num + 1, 0, static_cast<std::size_t>((len + 1) / 2));
  for (std::int32_t i = 0; i < keep; ++i) {
    unsigned x = v.d[i];
    if (negative) x = (i == keep - 1) ? 10 - x : 9 - x;
    unsigned char& b = num[1 + i / 2];
    b = static_cast<unsigned char>((i % 2 == 0) ? (b | (x << 4)) : (b | x));
  }
  return dropped;
}

std::int32_t magnitude_digits(std::uint64_t mag, std::uint8_t* out) {
  // The largest 64-bit value has 20 digits; out needs the same room.
  std::uint8_t rev[20];
  std::int32_t k = 0;
  while (mag != 0) {
    rev[k++] = static_cast<std::uint8_t>(mag % 10);
    mag /= 10;
  }
  for (std::int32_t i = 0; i < k; ++i) out[i] = rev[k - 1 - i];
  return k;
}

}  // namespace number_digits
