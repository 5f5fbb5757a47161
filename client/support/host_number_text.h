// Integer and real host values written into and read from blank-padded
// text fields (a character column meeting a numeric host variable). The
// fields have no terminator: readers never look past the given length.
// Results are the number results of client/support/database_number.h.
#pragma once

#include <cstdint>

#include "client/support/database_number.h"

// Writers: the value printed ("%d", "%u", "%.*g") at dest/pos into a field
// of `flen` characters, blank-padded; `textlen` reports the printed length.
// A longer integer text is cut to the field (result 2); a longer real text
// is not written (result 2).
void s45i4tos(std::int32_t value, char* dest, std::int32_t pos, std::int32_t flen,
              std::int32_t& textlen, std::uint8_t& res);
void s45i2tos(std::int16_t value, char* dest, std::int32_t pos, std::int32_t flen,
              std::int32_t& textlen, std::uint8_t& res);
// The 32-bit value of an 8-byte integer host variable.
void s45i8tos(std::int32_t value, char* dest, std::int32_t pos, std::int32_t flen,
              std::int32_t& textlen, std::uint8_t& res);
void s45u4tos(std::uint32_t value, char* dest, std::int32_t pos, std::int32_t flen,
              std::int32_t& textlen, std::uint8_t& res);
void s45u2tos(std::uint16_t value, char* dest, std::int32_t pos, std::int32_t flen,
              std::int32_t& textlen, std::uint8_t& res);
// Reals: precision 7 and 15.
void s45r4tos(float value, char* dest, std::int32_t pos, std::int32_t flen,
              std::int32_t& textlen, std::uint8_t& res);
void s45r8tos(double value, char* dest, std::int32_t pos, std::int32_t flen,
              std::int32_t& textlen, std::uint8_t& res);
void s45ftos(double value, char* dest, std::int32_t pos, std::int32_t flen,
             std::int32_t precision, std::int32_t& textlen, std::uint8_t& res);

// Readers: leading white space is skipped (an empty or blank field gives 0
// with result 0), the number that follows is converted and what comes after
// it is ignored. No number gives result 3; a number outside the value's
// range gives result 2 and leaves the value unchanged.
void s45stoi2(std::int16_t& value, const char* src, std::int32_t pos, std::int32_t flen,
              std::uint8_t& res);
void s45stou2(std::uint16_t& value, const char* src, std::int32_t pos, std::int32_t flen,
              std::uint8_t& res);
void s45stoi4(std::int32_t& value, const char* src, std::int32_t pos, std::int32_t flen,
              std::uint8_t& res);
// The 32-bit value of an 8-byte integer host variable.
void s45stoi8(std::int32_t& value, const char* src, std::int32_t pos, std::int32_t flen,
              std::uint8_t& res);
void s45stou4(std::uint32_t& value, const char* src, std::int32_t pos, std::int32_t flen,
              std::uint8_t& res);
void s45stor4(float& value, const char* src, std::int32_t pos, std::int32_t flen,
              std::uint8_t& res);
void s45stor8(double& value, const char* src, std::int32_t pos, std::int32_t flen,
              std::uint8_t& res);
