// Database numbers as decimal text and back: the column layout that
// character host variables and the runtime trace show, the plain notation
// without a layout, the reader of decimal text and the smallest fixed
// layout of a number. Results are the number results of
// client/support/database_number.h.
//
// Widths of the column layout of n digits and fraction f:
//   f = 0: n + 1, 0 < f < n: n + 2, f = n: n + 3, floating (f = -1): n + 6
//   (6 when n = 1). The first character is the sign position.
#pragma once

#include <cstdint>

#include "client/support/database_number.h"

// Characters of the column layout of n digits and fraction f.
std::int32_t number_text_width(std::int32_t n, std::int32_t f);

// Longest text of the plain notation.
inline constexpr std::int32_t plain_number_text_max = 21;

// The number at (buf, pos) of `m` digits as text in the layout of n and f,
// right-aligned, at dest/dpos; `textlen` reports the characters written.
// With result 2 the text is the layout's width of "*".
void s42gstr(const unsigned char* buf, std::int32_t pos, std::int32_t n, std::int32_t f,
             std::int32_t m, char* dest, std::int32_t dpos, std::int32_t& textlen,
             std::uint8_t& res);
// As s42gstr, left-aligned: the leading blanks are removed, the freed
// positions at the end become blanks and textlen counts the text alone.
void s42gchr(const unsigned char* buf, std::int32_t pos, std::int32_t n, std::int32_t f,
             std::int32_t m, char* dest, std::int32_t dpos, std::int32_t& textlen,
             std::uint8_t& res);
// A number of up to 18 digits (10 bytes) in plain notation, at most 21
// characters, the first being the sign position.
void s42gostr(const unsigned char* buf, std::int32_t pos, char* dest, std::int32_t dpos,
              std::int32_t& textlen, std::uint8_t& res);
// As s42gostr, left-aligned.
void s42gochr(const unsigned char* buf, std::int32_t pos, char* dest, std::int32_t dpos,
              std::int32_t& textlen, std::uint8_t& res);

// Decimal text of `slen` characters at src/spos into the number field at
// (buf, pos) of n digits and fraction f. With result 3 (and result 2) the
// field is left unwritten.
void s43pstr(unsigned char* buf, std::int32_t pos, std::int32_t n, std::int32_t f,
             const char* src, std::int32_t spos, std::int32_t slen, std::uint8_t& res);

// The smallest fixed layout that holds the number of `bytes` bytes at
// (buf, pos) exactly: its digits, fraction (-1 when only the floating
// layout fits) and byte length.
void s43lfrac(const unsigned char* buf, std::int32_t pos, std::int32_t bytes,
              std::int32_t& digits, std::int32_t& frac, std::int32_t& byte_len);
