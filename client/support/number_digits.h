// Unpacked database numbers: sign, exponent and plain decimal digits. The
// readers, writers and text routines of the database number work on this
// form, so that the ten's complement, normalisation and digit shifts of the
// stored form live in one place (number_digits.cpp).
#pragma once

#include <cstdint>

namespace number_digits {

// Digits kept of one number; longer numbers keep their first digits and
// remember whether a nonzero digit followed.
inline constexpr std::int32_t max_digits = 80;

enum class Kind : std::uint8_t { zero, positive, negative, undefined, invalid };

struct Decimal {
  Kind kind = Kind::zero;
  std::int32_t exp = 0;    // value = 0.d[0] d[1] ... times 10 to the power exp
  std::int32_t count = 0;  // significant digits; d[count - 1] != 0 (0 for zero)
  bool lost = false;       // nonzero digits after max_digits were not kept
  std::uint8_t d[max_digits] = {};
};

// Exponent range of the format.
inline constexpr std::int32_t min_exp = -63;
inline constexpr std::int32_t max_exp = 63;

// Reads the number of `len` digits at buf[pos - 1] (characteristic and
// (len + 1) / 2 mantissa bytes, the spare nibble included). A length below
// 1 or a digit nibble above 9 gives Kind::invalid; an all-zero mantissa the
// zero number. The result is normalised.
void unpack(const unsigned char* buf, std::int32_t pos, std::int32_t len, Decimal& out);

// Removes leading and trailing zero digits (adjusting the exponent) and
// turns an empty digit string into the zero number.
void normalise(Decimal& v);

// Writes the zero number of `len` digits.
void put_zero(unsigned char* buf, std::int32_t pos, std::int32_t len);

// Writes v (positive, negative or zero, exponent in min_exp..max_exp) as a
// number of `len` digits: the characteristic, the first `len` digits
// (complemented for a negative value) and zero bytes to the end. Returns
// true when nonzero digits after the len-th were dropped.
bool pack(const Decimal& v, unsigned char* buf, std::int32_t pos, std::int32_t len);

// Digits of an unsigned magnitude (most significant first); returns the
// count (0 for 0).
std::int32_t magnitude_digits(std::uint64_t mag, std::uint8_t* out);

}  // namespace number_digits
