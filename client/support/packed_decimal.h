// Packed decimals as decimal text and back, with rounding half to even,
// and access to single digits of a packed field.
//
// A packed field of d digits takes (d + 2) / 2 bytes: two digits per byte,
// high nibble first, the last byte holding the last digit and the sign
// nibble (0xC positive, 0xD negative when written; 0xB and 0xD read as
// negative, 0xF as unsigned). The scale s counts the digits after the
// decimal point; a negative s means the digits times 10 to the power -s.
// Digit i counts from the last digit (0), i = -1 is the sign nibble.
#pragma once

#include <cstdint>

#include "client/support/database_number.h"

// The packed value of d digits and scale s as text, left-aligned and
// blank-padded in the field of `flen` characters at dest/pos; a text too
// long loses fraction digits with rounding half to even (result 1), or is
// not written at all (result 2). `textlen` reports the text's length.
void s46dctos(const unsigned char* packed, std::int32_t d, std::int32_t s, char* dest,
              std::int32_t pos, std::int32_t flen, std::int32_t& textlen, std::uint8_t& res);
// Decimal text of the field of `flen` characters at src/pos into the packed
// field of d digits and scale s; further fraction digits round half to even
// (result 1).
void s46stodc(unsigned char* packed, std::int32_t d, std::int32_t s, const char* src,
              std::int32_t pos, std::int32_t flen, std::uint8_t& res);

// Digit i of a packed field of d digits (i = -1 gives the sign nibble).
int s46xdig(const unsigned char* packed, std::int32_t i, std::int32_t d);
// Sets digit i to `value` (0 to 15).
void s46rdig(unsigned char* packed, std::int32_t i, std::int32_t d, int value);
// Moves every digit one place toward the front and sets the last one; the
// sign nibble stays.
void s46sdig(unsigned char* packed, std::int32_t d, int digit);
