// Number texts of the driver's conversions: every conversion between a C
// number and a database value goes through decimal text. A database number
// reaches the driver as text, a C number whose range matters is printed
// first, and a C text that must become a number is analysed first. These
// routines normalise and analyse such a text, judge it against the range of
// a target type, copy it with a scale into a character field, print a double
// as text, check and rewrite a free number text, and adapt the decimal
// separator.
//
// A number text is a NUL-terminated 8-bit text: an optional sign, digits, an
// optional point with fraction digits and an optional exponent part (the
// letter e or E and a signed decimal integer). The routines that take a
// `char*` rewrite the text in place and never make it longer; callers pass
// writable copies.
//
// Formats are ODBC 2.x type codes (C and SQL types share the codes that
// matter here). Results are api_retcode values: 1 ok, 2 digits or fraction
// lost, 5 out of range, 6 not a number.
//
// Every routine writes ENTER and EXIT entries to the API trace; the texts and
// values it works on appear there only in the masked form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/odbc/api_retcode.h"

// Normalises the text in place and analyses it:
//  - from the first e (else E) on, the exponent part is set aside;
//  - a leading "+" is dropped, a leading "-" stays and sets the sign flag;
//  - behind the sign, blanks and then leading zeros go (never the last
//    character); trailing blanks go, and trailing zeros when there is a
//    point (never the first character); a point that ends the text goes
//    unless it is alone; "-", "." and ".0" become "0" with sign flag 0;
//  - the exponent part follows again, its letter as E.
// right_digits (and sign_digits) receive L, the characters before the point
// (all of them without a point, a leading minus counted); left_digits F, the
// characters after the point; exponent X, the exponent's value (0 without an
// exponent part). "+0012.500" becomes "12.5" (L 2, F 1); "-0.50" becomes
// "-.5" (L 1, F 1, sign 1); "1.5e3" becomes "1.5E3" (X 3).
void aptanly(char* text, int16_t& right_digits, int16_t& left_digits, int16_t& sign_digits,
             int16_t& sign, int16_t& exponent);

// The exponent of a text: 0 without e or E; otherwise the letter becomes E
// and the exponent is the decimal integer behind it as strtol reads it, the
// whole of it, kept in 16 bits by saturation (-32768..32767), never wrapped.
void apdexp(char* text, int16_t& exponent);

// Integer range check for the formats -28, -26, -18, -17, -16, -15, -6, 4
// and 5 (other formats, the bit type -7 among them, get the signed 32-bit
// range). The text is normalised in place (aptanly) and judged by the value
// it denotes, exponent included: 5 when the value is outside the type's
// range, 2 when fraction digits are lost, else 1. Without an exponent part
// the judgement is textual: a longer integer part than the limit's, or one
// as long that compares greater byte by byte (fraction included, so
// "32767.5" is 5 for format 5), is out of range; a text that starts with "-"
// is out of range for an unsigned format unless it has no integer digit
// ("-.5" gives 2). Characters are not checked to be digits ("abc" gives 1);
// number_text_integer reads what the check judged.
api_retcode aptchsl(char* text, int16_t format);

// Floating-point range check: formats 6 and 8 have 15 digits and the range
// of a double (2.2250738585072014e-308 to 1.7976931348623157e308), any other
// format 7 digits and 3.4e-38 to 3.4e38. The text is normalised in place.
// T, the magnitude of the decimal exponent of the value (exponent part and
// position of the first digit; 0 for a zero), above the greatest exponent
// gives 5; at the greatest exponent the value is compared with the largest
// (positive exponent) or smallest (negative exponent) magnitude. A text that
// strtod reads as infinity or NaN, or with a range error, gives 5. Otherwise
// 2 when L + F exceeds the digit count, else 1.
api_retcode aptchfd(char* text, int16_t format);

// Copies the number text `in` (normalised in place; leading blanks skipped)
// into the character field `out` of `out_length` bytes with at most `scale`
// fraction digits. The integer part, the kept fraction digits (with their
// point) and, when the exponent is not 0, the exponent part are written and
// a NUL ends them; for out_format 1 (SQL_CHAR) blanks fill the field to
// out_length - 1 characters. used: the characters written (out_length - 1
// for SQL_CHAR), plus the fraction digits lost when the result is 2. Results: 1;
// 2 fraction digits cut; 5 the field is too short (nothing written); 6 an
// empty text (nothing written). The scale counts fraction digits of the
// value: a text with an exponent whose value has more fraction digits than
// the scale is written without exponent, cut at the scale: "1.23456E3"
// with scale 1 gives "1234.5" and result 2, while "1.2345E3" is copied
// whole. A text whose integer part would be empty after the cut becomes
// "0". in_format is only traced.
api_retcode aptnm2ch(char* in, int16_t in_format, char* out, uint32_t out_length, uint16_t scale,
                     int16_t out_format, uint32_t& used);

// Bytes that aptchst and pa08flt need in the text they write.
inline constexpr std::size_t number_text_print_size = 32;

// Checks a free number text and rewrites it in place as pa08flt prints its
// value with 15 digits (the buffer holds at least number_text_print_size
// bytes). 6 for a text without a number, with anything but blanks behind
// the number, or with a range error; 5 for infinity or NaN, and for a text
// of more than 18 digits whose exponent is 20 or more (the text is then left
// as it is); 2 for more than 18 digits with a smaller exponent; else 1.
api_retcode aptchst(char* text);

// Prints a double as the driver's number text into `dest` (at least
// number_text_print_size bytes), rounded to 7 significant digits for format
// 7 and to 15 for any other, as snprintf's "%.*e" rounds:
//  - exactly 0 gives "0.00000000000000000";
//  - a decimal point position D (digits before the point) above the digit
//    count N or below 1 - N gives the exponent form "d.ddde+XX";
//  - otherwise the fixed form without leading zero and with trailing zeros:
//    12.5 at 7 digits is "12.50000", 0.05 at 15 is ".0500000000000000".
// Infinity and NaN give the C library's texts ("inf", "-inf", "nan"); the
// converters refuse them before they print.
void pa08flt(char* dest, double value, int16_t format);

// Replaces the first "." within `length` bytes of the text by the decimal
// separator of the C library's number formatting (found on the first call,
// "." in the "C" locale that the process keeps). Always 1.
api_retcode pa04checkseprt(char* text, uint32_t length);

// ---- Readers for the converters ---------------------------------------------------

// aptchsl on the text, then, with result 1 or 2, the value it judged, cut
// toward zero and inside the format's range (so that its low bits are the
// value for every integer target). With 5 the value is left unchanged.
api_retcode number_text_integer(char* text, int16_t format, int64_t& value);

// aptchfd on the text, then, with result 1 or 2, the value as strtod reads
// it (finite, inside the format's range). With 5 the value is left unchanged.
api_retcode number_text_real(char* text, int16_t format, double& value);

// A finite double into an integer format, through its text (pa08flt's, in
// `text`): aptchsl judges the text; with 1 the double is cut toward zero,
// with 2 the value is read from the text. The double itself is checked
// against the range as well, so that no cast leaves it: 5 otherwise.
api_retcode number_real_to_integer(double value, char* text, int16_t format, int64_t& out);

// The range of an integer format as aptchsl judges it.
void integer_format_range(int16_t format, int64_t& lowest, int64_t& highest);
