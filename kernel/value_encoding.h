// The kernel's own encoders and decoders of values in their packet forms,
// written apart from the client's support routines so that a fault in one
// side's codec cannot hide behind the same fault on the other side: the
// database number, and the field of every kernel type (column_types.h)
// with its defined byte.
//
// Database number: a characteristic byte (0x80 zero; 0xC0 + e for a
// positive number 0.d1d2... * 10^e; 0x40 - e for a negative one, whose
// digits are stored as their ten's complement; 0x00 no value), then two
// decimal digits per byte, high nibble first; n digits take (n + 1) / 2 + 1
// bytes. The first digit of a number other than zero is not 0; every
// nibble after the last digit is 0.
//
// Defined byte of a field: 0x20 before character, date and time values,
// 0x00 before numbers, booleans, bytes and LONG descriptors, 0xFF for
// NULL, 0xFE for a value the kernel cannot give in the field's type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/column_types.h"

// Bytes of a database number of `digits` digits.
constexpr size_t number_bytes(int digits) { return static_cast<size_t>((digits + 1) / 2 + 1); }

// A decimal number: 0.d1 d2 ... * 10^exponent, the digits without leading
// or trailing zeros (none for zero).
struct DecimalNumber {
  bool negative = false;
  std::string digits;  // '1'..'9' first, '0'..'9' then; empty for zero
  int exponent = 0;
  bool operator==(const DecimalNumber&) const = default;
};

DecimalNumber decimal_from_integer(int64_t v);
// The shortest decimal that reads back as `v`; false for an infinity or NaN.
bool decimal_from_double(double v, DecimalNumber* out);
// A decimal literal (blanks around it, a sign, digits with one point, an
// exponent "e" or "E"); false for any other text.
bool decimal_from_text(std::string_view text, DecimalNumber* out);
// As a literal without exponent ("-0.05", "12300").
std::string decimal_to_text(const DecimalNumber& d);
// The value when it is an integer within 64 bits.
bool decimal_to_integer(const DecimalNumber& d, int64_t* out);
// Rounds half away from zero to `fraction` digits behind the point, or,
// with `fraction` below 0, to `digits` significant digits. False when the
// result needs more than `digits` digits (with a fraction: more than
// `digits - fraction` before the point).
bool decimal_round(DecimalNumber* d, int digits, int fraction);

// Writes `d` as a database number of `digits` digits (1 to 38) into
// number_bytes(digits) bytes at `out`. False, with nothing written, when d
// has more digits or its exponent lies outside -63..63.
bool encode_number(const DecimalNumber& d, int digits, uint8_t* out);
// The same for an integer, which must have at most `digits` digits.
bool encode_integer_number(int64_t value, int digits, uint8_t* out);

enum class NumberFault {
  kNone,
  kUndefined,   // characteristic 0x00
  kDigit,       // a nibble above 9
  kNotNormal,   // a first digit 0, a zero with digits, a nibble past the digits
};
// Reads the database number of `digits` digits at `in`.
NumberFault decode_number(const uint8_t* in, int digits, DecimalNumber* out);

// The count part of a reply's variable part: the byte 1, then the count as
// a database number of 18 digits.
constexpr size_t kCountPartSize = 1 + number_bytes(18);
void encode_count_part(int64_t count, uint8_t out[kCountPartSize]);

// A value between a field and the SQL engine.
struct FieldValue {
  enum class Kind : uint8_t { kNull, kInteger, kReal, kText, kBlob };
  Kind kind = Kind::kNull;
  int64_t integer = 0;
  double real = 0;
  std::string bytes;  // kText and kBlob
};

enum : uint8_t {
  kDefinedChar = 0x20,
  kDefinedOther = 0x00,
  kDefinedNull = 0xFF,
  kDefinedException = 0xFE,
};

enum class FieldFault {
  kNone,
  kDefinedByte,  // a defined byte the type does not take
  kNumber,       // a malformed database number (see NumberFault)
  kDigit,        // a nibble above 9
  kOutOfRange,   // a number beyond the type's digits or range
  kBoolean,      // a boolean other than 0 or 1
  kDate,
  kTime,
  kTimestamp,
  kLong,         // a LONG value, which goes in pieces of its own
};
const char* field_fault_text(FieldFault f);

// Reads the field of type `t` (field_length(t) bytes at `field`) into the
// value to store: character values without their trailing blanks, bytes
// without their trailing zero bytes, numbers as integers where they are
// whole (else as reals within 15 digits, else as decimal text), dates and
// times as their text.
FieldFault decode_field(const ColumnType& t, const uint8_t* field, FieldValue* out);

// Writes `v` into the field of type `t` (field_length(t) bytes at
// `field`); a value that does not fit the type gets the exception byte.
void encode_field(const ColumnType& t, const FieldValue& v, uint8_t* field);
