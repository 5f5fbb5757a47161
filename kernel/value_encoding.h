// The kernel's own encoders of values in their packet forms, written apart
// from the client's support routines so that a fault in one side's codec
// cannot hide behind the same fault on the other side.
//
// Database number: a characteristic byte (0x80 zero; 0xC0 + e for a
// positive number 0.d1d2... * 10^e; 0x40 - e for a negative one, whose
// digits are stored as their ten's complement), then two decimal digits
// per byte, high nibble first; n digits take (n + 1) / 2 + 1 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of a database number of `digits` digits.
constexpr size_t number_bytes(int digits) { return static_cast<size_t>((digits + 1) / 2 + 1); }

// Writes `value` as a database number of `digits` digits (1 to 38) into
// number_bytes(digits) bytes at `out`. False, with nothing written, when
// the value has more digits than that.
bool encode_integer_number(int64_t value, int digits, uint8_t* out);

// The count part of a reply's variable part: the byte 1, then the count as
// a database number of 18 digits.
constexpr size_t kCountPartSize = 1 + number_bytes(18);
void encode_count_part(int64_t count, uint8_t out[kCountPartSize]);
