// Packing and unpacking of warning sets (see warnings.h for both forms).
#include "client/support/warnings.h"

#include <bit>

// The flag set is stored as one 16-bit word whose member n is bit n; on this
// little-endian target that is byte n / 8, bit n mod 8, as the runtime's
// areas lay it out.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(warning_flags) == 2);

void s25pwarn(warning_flags flags, uint16_t& set) {
  uint16_t word = 0x8000;
  for (int n = 1; n <= 15; ++n) {
    if ((flags & warning_flag(n)) != 0) word = static_cast<uint16_t>(word + (0x4000u >> (n - 1)));
  }
  set = word;
}

void s25gwarn(warning_flags& flags, uint16_t set) {
  warning_flags result = warning_flag(0);
  for (int n = 1; n <= 15; ++n) {
    if ((set & (1u << (15 - n))) != 0)
      result = static_cast<warning_flags>(result | warning_flag(n));
  }
  flags = result;
}
