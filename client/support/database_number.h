// The database number: the kernel's decimal floating format in which
// numeric column values travel in order packets, and the conversions
// between it and the host forms (integers, reals, packed and zoned
// decimals, bytes as hexadecimal text).
//
// Layout of a number of n digits, (n + 1) / 2 + 1 bytes:
//   byte 1      characteristic: 0x80 zero, 0x00 undefined,
//               0x81..0xFF positive with exponent c - 0xC0,
//               0x01..0x7F negative with exponent 0x40 - c
//   byte 2..    mantissa, two digits per byte, high nibble first; the
//               value is 0.d1 d2 ... times 10 to the power of the exponent.
// The mantissa is normalised (d1 != 0); a negative number stores the ten's
// complement of its digits, so numbers of equal length compare in numeric
// order byte by byte.
//
// Every routine takes a buffer with a 1-based position and reports a
// number result (below) through its last argument; none ends the process.
#pragma once

#include <cstdint>

// Result byte of every number conversion.
enum : std::uint8_t {
  num_ok = 0,        // converted
  num_trunc = 1,     // converted, digits lost
  num_overflow = 2,  // the value does not fit, or the number is undefined
  num_invalid = 3,   // malformed text, digit or input
};

// Characteristic bytes.
inline constexpr unsigned char dbnum_zero = 0x80;
inline constexpr unsigned char dbnum_undefined = 0x00;

// Bytes that a number of `digits` digits occupies.
constexpr std::int32_t dbnum_bytes(std::int32_t digits) { return (digits + 1) / 2 + 1; }

static_assert(dbnum_bytes(5) == 4, "a 5-digit number takes 4 bytes");
static_assert(dbnum_bytes(10) == 6, "a 10-digit number takes 6 bytes");
static_assert(dbnum_bytes(18) == 10, "an 18-digit number takes 10 bytes");

// Bytes of a packed decimal of `digits` digits: digits, then the sign nibble.
constexpr std::int32_t packed_bytes(std::int32_t digits) { return (digits + 2) / 2; }

static_assert(packed_bytes(5) == 3 && packed_bytes(4) == 3, "packed decimal sizes");
static_assert(packed_bytes(19) == 10, "19 digits fill 10 bytes of a packed decimal");

// Most digits of a zoned decimal.
inline constexpr std::int32_t zoned_max_digits = 18;

// ---------------------------------------------------------------------
// Readers: the number at (buf, pos) of `len` digits into a host value.
// The caller's number is never changed.

// Signed 32-bit integer; fraction digits are cut (result 1); with result 2
// (and with result 3 for a digit nibble above 9) the value becomes -1.
// Readers give result 3 for such a nibble or a length below 1.
void s40glint(const unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t& value,
              std::uint8_t& res);
// Signed 16-bit integer; with result 2 the value is left unchanged.
void s40gsint(const unsigned char* buf, std::int32_t pos, std::int32_t len, std::int16_t& value,
              std::uint8_t& res);
// The 32-bit value of an 8-byte integer host variable (as s40glint).
void s40g8int(const unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t& value,
              std::uint8_t& res);
// Unsigned 32-bit integer; a negative number gives result 2; with result 2
// the value is left unchanged.
void s40gluns(const unsigned char* buf, std::int32_t pos, std::int32_t len, std::uint32_t& value,
              std::uint8_t& res);
// Unsigned 16-bit integer; with result 2 the value is left unchanged.
void s40gsuns(const unsigned char* buf, std::int32_t pos, std::int32_t len, std::uint16_t& value,
              std::uint8_t& res);
// 4-byte real: magnitudes outside 3.4E-38..3.4E38 give result 2, a nonzero
// 17th significant digit gives result 1. With result 2 the value is left
// unchanged.
void s40gsrel(const unsigned char* buf, std::int32_t pos, std::int32_t len, float& value,
              std::uint8_t& res);
// 8-byte real (16 significant digits as s40gsrel; every exponent fits).
void s40glrel(const unsigned char* buf, std::int32_t pos, std::int32_t len, double& value,
              std::uint8_t& res);
// Packed decimal of `digits` digits with `frac` fraction digits
// (packed_bytes(digits) bytes at `packed`); with result 2 the field is not
// written. A value whose kept digits are all 0 gets the positive sign.
void s40gdec(const unsigned char* buf, std::int32_t pos, std::int32_t len, unsigned char* packed,
             std::int32_t digits, std::int32_t frac, std::uint8_t& res);

// Zoned decimals of `zlen` characters with `zfrac` fraction digits; `frac`
// is the number's own fraction (accepted, not needed). With result 2 the
// digit positions are left blank.
//   s40gzone  sign in the zone of the last digit ("p".."y" negative)
//   s40glzon  sign in the zone of the first digit
//   s40gtszo  digits, then "+" or "-" (zlen counts the sign)
//   s40glszo  "+" or "-", then the digits (zlen counts the sign)
void s40gzone(const unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t frac,
              char* zoned, std::int32_t zlen, std::int32_t zfrac, std::uint8_t& res);
void s40glzon(const unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t frac,
              char* zoned, std::int32_t zlen, std::int32_t zfrac, std::uint8_t& res);
void s40gtszo(const unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t frac,
              char* zoned, std::int32_t zlen, std::int32_t zfrac, std::uint8_t& res);
void s40glszo(const unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t frac,
              char* zoned, std::int32_t zlen, std::int32_t zfrac, std::uint8_t& res);

// Bytes as upper-case hexadecimal text: `count` bytes from src at spos into
// the text field of `dlen` characters at dest/dpos; the rest of the field is
// filled with "0". A byte that does not fit gives result 1 and ends the
// conversion.
void s40gbyte(const unsigned char* src, std::int32_t spos, std::int32_t count, char* dest,
              std::int32_t dpos, std::int32_t dlen, std::uint8_t& res);

// ---------------------------------------------------------------------
// Writers: a host value into the number field at (buf, pos) of `len`
// digits and fraction `frac` (-1 floating, else `len - frac` integer
// places). A writer fills dbnum_bytes(len) bytes; with result 2 the
// integer writers and s41plrel write nothing.

void s41plint(unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t frac,
              std::int32_t value, std::uint8_t& res);
void s41psint(unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t frac,
              std::int16_t value, std::uint8_t& res);
// The 32-bit value of an 8-byte integer host variable.
void s41p8int(unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t frac,
              std::int32_t value, std::uint8_t& res);
void s41pluns(unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t frac,
              std::uint32_t value, std::uint8_t& res);
void s41psuns(unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t frac,
              std::uint16_t value, std::uint8_t& res);
// A 4-byte real passed as a double (rounded to float first), at most 8
// significant digits; after result 2 the field's content is not meaningful.
void s41psrel(unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t frac,
              double value, std::uint8_t& res);
// An 8-byte real as 16 significant digits of its exact value, rounded half
// away from 0; fewer places are rounded from those 16 digits, so that a
// decimal half stored a trace below it (2.675 at two fraction places) also
// rounds away from 0. A NaN gives result 3. A loss below a hundredth of the
// last kept place is not reported.
void s41plrel(unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t frac,
              double value, std::uint8_t& res);
// A packed decimal of `digits` digits and scale `scale` (-1 read as 0); a
// fixed field with fewer fraction places than the scale gives result 1 and
// keeps only its own fraction places; nonzero digits that a floating field
// cannot hold give result 1 as well.
void s41pdec(unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t frac,
             const unsigned char* packed, std::int32_t digits, std::int32_t scale,
             std::uint8_t& res);
// A zoned decimal of `zlen` characters (any of the four sign forms) with
// `zfrac` fraction digits.
void s41pzone(unsigned char* buf, std::int32_t pos, std::int32_t len, std::int32_t frac,
              const char* zoned, std::int32_t zlen, std::int32_t zfrac, std::uint8_t& res);

// Hexadecimal text into bytes: `slen` characters at src/spos (either case)
// become bytes from dest/dpos; `count` reports the bytes written. A
// character that is no hexadecimal digit, or an odd digit count, gives
// result 1. The destination must hold slen / 2 bytes.
void s41pbyte(unsigned char* dest, std::int32_t dpos, std::int32_t& count, const char* src,
              std::int32_t spos, std::int32_t slen, std::uint8_t& res);
void s41p1byte(unsigned char* dest, std::int32_t dpos, std::int32_t& count, const char* src,
               std::int32_t spos, std::int32_t slen, std::uint8_t& res);
