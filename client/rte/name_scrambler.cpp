// The name scrambler: 18-character names to six 32-bit words and back, and
// the 20-character decimal fields in which the words are stored.
//
// The transformation takes the name as six groups of three bytes. Each group
// (24 bits) is masked with a value derived from the group before it, gets a
// tag byte on top, and is then multiplied by an odd constant and offset by a
// per-word constant, modulo 2^32. Every step is invertible, so the reverse
// restores the 18 bytes exactly. It keeps a name from standing in a file as
// plain text; it is no cipher and takes no key.
#include "client/rte/name_scrambler.h"

namespace {

constexpr uint32_t kMultiplier = 0x2545F491u;  // odd, so invertible mod 2^32

constexpr uint32_t inverse_mod_2_32(uint32_t a) {
  uint32_t x = a;  // correct to 3 bits for odd a; each step doubles that
  for (int i = 0; i < 5; ++i) x *= 2u - a * x;
  return x;
}
constexpr uint32_t kInverse = inverse_mod_2_32(kMultiplier);
static_assert(kMultiplier * kInverse == 1u);

constexpr uint32_t kOffset[sql21_crypt_words] = {0x6D2B79F5u, 0x1B873593u, 0xCC9E2D51u,
                                                 0x85EBCA6Bu, 0xC2B2AE35u, 0x27D4EB2Fu};
constexpr uint32_t kFirstMask = 0x5A3C96u;

// The 24-bit mask for group i, made from the plain group before it.
uint32_t group_mask(int i, uint32_t previous_group) {
  if (i == 0) return kFirstMask;
  return ((previous_group * 0x9E3779B1u) >> 8) & 0xFFFFFFu;
}

uint32_t tag_byte(int i) { return (static_cast<uint32_t>(i + 1) * 0x1Du) & 0xFFu; }

}  // namespace

void sql21put_name(const char* name, cryptname* crypt) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(name);
  uint32_t previous = 0;
  for (int i = 0; i < sql21_crypt_words; ++i) {
    uint32_t group = (static_cast<uint32_t>(bytes[3 * i]) << 16) |
                     (static_cast<uint32_t>(bytes[3 * i + 1]) << 8) | bytes[3 * i + 2];
    uint32_t x = ((group ^ group_mask(i, previous)) & 0xFFFFFFu) | (tag_byte(i) << 24);
    crypt->word[i] = static_cast<int32_t>(x * kMultiplier + kOffset[i]);
    previous = group;
  }
}

void sql25put_name(const char* name, cryptname* crypt) { sql21put_name(name, crypt); }

void sql21get_name(char* name, const cryptname* crypt) {
  auto* bytes = reinterpret_cast<unsigned char*>(name);
  uint32_t previous = 0;
  for (int i = 0; i < sql21_crypt_words; ++i) {
    uint32_t x = (static_cast<uint32_t>(crypt->word[i]) - kOffset[i]) * kInverse;
    uint32_t group = ((x & 0xFFFFFFu) ^ group_mask(i, previous)) & 0xFFFFFFu;
    bytes[3 * i] = static_cast<unsigned char>(group >> 16);
    bytes[3 * i + 1] = static_cast<unsigned char>(group >> 8);
    bytes[3 * i + 2] = static_cast<unsigned char>(group);
    previous = group;
  }
}

void sql21write_crypt(int32_t word, char* field) {
  for (int i = 0; i < sql21_field_width; ++i) field[i] = '0';
  // The magnitude in unsigned arithmetic, so that the most negative word
  // is written as 2147483648.
  uint32_t magnitude = static_cast<uint32_t>(word);
  if (word < 0) {
    field[0] = '-';
    magnitude = 0u - magnitude;
  }
  for (int pos = sql21_field_width - 1; pos >= 1 && magnitude != 0; --pos) {
    field[pos] = static_cast<char>('0' + magnitude % 10u);
    magnitude /= 10u;
  }
}

int32_t sql21read_crypt(const char* field) {
  uint32_t value = 0;
  for (int pos = 1; pos < sql21_field_width; ++pos) {
    // Digits are accumulated modulo 2^32; a stray character adds its
    // distance from '0' the same way, without any undefined arithmetic.
    value = value * 10u + static_cast<uint32_t>(static_cast<unsigned char>(field[pos]) - '0');
  }
  if (field[0] == '-') value = 0u - value;
  return static_cast<int32_t>(value);
}
