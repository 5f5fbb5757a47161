// The password scramble and its inverse.
//
// Each group of three name bytes (24 bits) is turned into one value by an
// invertible 24-bit permutation with constants of its group; the six values
// are then mixed with one another in a fixed order (two rounds of an upward
// chain of additions and a downward chain of exclusive ors, each step undone
// by the inverse in reverse order); each value is finally written as four
// base-94 digits, digit d standing as the byte 0x21 + d. Since 94^4 exceeds
// 2^24, four digits hold any value, and every cryptname byte is printable.
// The four digit bytes of a value form one 32-bit word of the cryptname.
//
// The inverse reads any byte as a digit modulo 94 and any four digits modulo
// 2^24, so it accepts every 24 bytes; on a cryptname made by s02encrypt it
// gives back the name field exactly.
#include "client/support/password_scramble.h"

#include <cstring>

#include "client/support/moves.h"

namespace {

constexpr int groups = 6;
constexpr int rounds = 2;
constexpr uint32_t mask24 = 0xFFFFFFu;
constexpr uint32_t digit_base = 94;

static_assert(groups * 3 == name_field_size);
static_assert(groups * 4 == cryptname_size);
static_assert(cryptname_last_byte - cryptname_first_byte + 1 == digit_base);
static_assert(digit_base * digit_base * digit_base * digit_base > mask24);

struct scramble_constants {
  uint32_t pre_xor[groups];    // exclusive or before the first multiplication
  uint32_t mul1[groups];       // odd multipliers
  uint32_t add[groups];        // addends between the multiplications
  uint32_t mul2[groups];       // odd multipliers
  uint32_t chain_mul[rounds];  // upward chain: multiplier and offset
  uint32_t chain_add[rounds];
  uint32_t down_mul[rounds];  // downward chain: multiplier and offset
  uint32_t down_xor[rounds];
};

constexpr scramble_constants password_constants = {
    {0x5A3C91, 0x1F7E24, 0xC3B80D, 0x86E4F7, 0x2D9A63, 0xE1472B},
    {0x2F3B5D, 0x9A6C71, 0x4E1D83, 0xB7F295, 0x63A8C7, 0xD50E19},
    {0x7C21E5, 0x3A9F0B, 0xE86D47, 0x154BC9, 0xA2F731, 0x4D08AF},
    {0x8B4E27, 0x19D3F5, 0xC6725B, 0x5E0A93, 0x31C8ED, 0xF4B661},
    {0x6D2B4F, 0x3E95A1},
    {0x9C4A17, 0x52E6D3},
    {0x47B1E9, 0xA93D25},
    {0x1B7F3C, 0xE25A86},
};

constexpr scramble_constants application_constants = {
    {0xA4E19B, 0x3C6F52, 0x71D0E8, 0xD8273F, 0x0E95C4, 0x6B3A7D},
    {0x71E9A3, 0x2C5B0F, 0xE3A46D, 0x5D8F21, 0x9B1C77, 0x46F2D5},
    {0x13C7F9, 0xB6E045, 0x58A19D, 0xE40B73, 0x2F9D6B, 0x8A5217},
    {0xC2F13B, 0x67AD85, 0x0F5E49, 0xA938D3, 0x54C06F, 0xDB7E91},
    {0x3A7C95, 0xC1E46B},
    {0x2E81D4, 0x7B5F09},
    {0x95D2A7, 0x4F6C13},
    {0x8E03B5, 0x19A4F2},
};

constexpr bool odd_multipliers(const scramble_constants& c) {
  for (int g = 0; g < groups; ++g) {
    if ((c.mul1[g] & 1u) == 0 || (c.mul2[g] & 1u) == 0) return false;
  }
  return true;
}
static_assert(odd_multipliers(password_constants));
static_assert(odd_multipliers(application_constants));

// Inverse of an odd number modulo 2^24 (Newton's iteration doubles the
// correct low bits each step).
constexpr uint32_t inverse24(uint32_t m) {
  uint32_t x = m;
  for (int i = 0; i < 5; ++i) x *= 2u - m * x;
  return x & mask24;
}
static_assert((inverse24(0x2F3B5D) * 0x2F3B5Du & mask24) == 1u);

constexpr uint32_t xorshift(uint32_t v, int s) { return (v ^ (v >> s)) & mask24; }

constexpr uint32_t unxorshift(uint32_t v, int s) {
  uint32_t y = v;
  for (int i = 0; i * s < 24; ++i) y = v ^ (y >> s);
  return y & mask24;
}
static_assert(unxorshift(xorshift(0xABCDEF, 11), 11) == 0xABCDEF);

uint32_t permute(const scramble_constants& c, int g, uint32_t v) {
  v = (v ^ c.pre_xor[g]) & mask24;
  v = (v * c.mul1[g]) & mask24;
  v = xorshift(v, 11);
  v = (v + c.add[g]) & mask24;
  v = (v * c.mul2[g]) & mask24;
  return xorshift(v, 13);
}

uint32_t unpermute(const scramble_constants& c, int g, uint32_t v) {
  v = unxorshift(v, 13);
  v = (v * inverse24(c.mul2[g])) & mask24;
  v = (v - c.add[g]) & mask24;
  v = unxorshift(v, 11);
  v = (v * inverse24(c.mul1[g])) & mask24;
  return (v ^ c.pre_xor[g]) & mask24;
}

uint32_t chain_up(const scramble_constants& c, int r, uint32_t x) {
  return ((x * c.chain_mul[r]) ^ (x >> 9) ^ c.chain_add[r]) & mask24;
}

uint32_t chain_down(const scramble_constants& c, int r, uint32_t x) {
  return ((x >> 5) ^ (x * c.down_mul[r]) ^ c.down_xor[r]) & mask24;
}

void mix(const scramble_constants& c, uint32_t (&v)[groups]) {
  for (int r = 0; r < rounds; ++r) {
    for (int g = 1; g < groups; ++g) v[g] = (v[g] + chain_up(c, r, v[g - 1])) & mask24;
    for (int g = groups - 2; g >= 0; --g) v[g] ^= chain_down(c, r, v[g + 1]);
  }
}

void unmix(const scramble_constants& c, uint32_t (&v)[groups]) {
  for (int r = rounds - 1; r >= 0; --r) {
    for (int g = 0; g <= groups - 2; ++g) v[g] ^= chain_down(c, r, v[g + 1]);
    for (int g = groups - 1; g >= 1; --g) v[g] = (v[g] - chain_up(c, r, v[g - 1])) & mask24;
  }
}

void scramble(const scramble_constants& c, const void* name, void* cryptname) {
  const unsigned char* in = static_cast<const unsigned char*>(name);
  uint32_t v[groups];
  for (int g = 0; g < groups; ++g) {
    uint32_t group = static_cast<uint32_t>(in[3 * g]) | static_cast<uint32_t>(in[3 * g + 1]) << 8 |
                     static_cast<uint32_t>(in[3 * g + 2]) << 16;
    v[g] = permute(c, g, group);
  }
  mix(c, v);
  uint32_t words[groups];
  static_assert(sizeof words == cryptname_size);
  for (int g = 0; g < groups; ++g) {
    unsigned char digits[4];
    uint32_t rest = v[g];
    for (unsigned char& d : digits) {
      d = static_cast<unsigned char>(cryptname_first_byte + rest % digit_base);
      rest /= digit_base;
    }
    std::memcpy(&words[g], digits, sizeof digits);
  }
  s10mv(cryptname_size, cryptname_size, words, 1, cryptname, 1, cryptname_size);
}

uint32_t digit_of(unsigned char b) {
  int d = (static_cast<int>(b) - cryptname_first_byte) % static_cast<int>(digit_base);
  if (d < 0) d += static_cast<int>(digit_base);
  return static_cast<uint32_t>(d);
}

}  // namespace

void s02encrypt(const void* name, void* cryptname) {
  scramble(password_constants, name, cryptname);
}

void s02applencrypt(const void* name, void* cryptname) {
  scramble(application_constants, name, cryptname);
}

void w02decrypt(void* name, const void* cryptname) {
  uint32_t words[groups];
  s10mv1(cryptname_size, cryptname_size, cryptname, 1, words, 1, cryptname_size);
  uint32_t v[groups];
  for (int g = 0; g < groups; ++g) {
    unsigned char digits[4];
    std::memcpy(digits, &words[g], sizeof digits);
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value * digit_base + digit_of(digits[i]);
    v[g] = value & mask24;
  }
  const scramble_constants& c = password_constants;
  unmix(c, v);
  unsigned char* out = static_cast<unsigned char*>(name);
  for (int g = 0; g < groups; ++g) {
    uint32_t group = unpermute(c, g, v[g]);
    out[3 * g] = static_cast<unsigned char>(group & 0xFF);
    out[3 * g + 1] = static_cast<unsigned char>((group >> 8) & 0xFF);
    out[3 * g + 2] = static_cast<unsigned char>((group >> 16) & 0xFF);
  }
}
