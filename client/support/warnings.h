// Warning sets of kernel replies and the runtime's warning flags.
//
// A reply's order header carries a 16-bit warning set: bit 15 is set
// whenever any warning is present and warning n (1 to 15) is bit 15 - n.
// The SQL runtime keeps the same warnings as a 16-bit flag set in memory,
// member n at bit n (byte n / 8, bit n mod 8), member 0 meaning "any
// warning". These routines convert between the two forms.
#pragma once

#include <cstdint>

// The in-memory flag set: member n is bit n, for n = 0 to 15.
using warning_flags = uint16_t;

inline constexpr warning_flags warning_flag(int n) { return static_cast<warning_flags>(1u << n); }

// Packs flags into a warning set: 0x8000 plus bit 15 - n for every member
// n = 1..15. Member 0 is not read.
void s25pwarn(warning_flags flags, uint16_t& set);

// Unpacks a warning set: member 0 always, and member n for every set bit
// 15 - n. Defined for words with bit 15 set; callers skip a zero word.
void s25gwarn(warning_flags& flags, uint16_t set);
