// Text routines of the driver's value movement: the text move between
// character fields, the database's date, time and timestamp texts and the
// ODBC structures, integers and reals read from text, packed decimals as
// text, the varying-string accessors, the type classes of ODBC SQL types and
// the NULL test of an indicator word.
//
// The database's texts are YYYY-MM-DD (10 characters), HH:MM:SS (8) and
// YYYY-MM-DD HH:MM:SS.ffffff (26). Formats are ODBC 2.x type codes. Results
// are api_retcode values. Texts given without a length are NUL-terminated,
// and no routine reads behind their NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "client/odbc/api_retcode.h"

// ---- Text move ----------------------------------------------------------------------

// Moves a text into the field `out` of `out_length` bytes. With in_length
// SQL_NTS, or in_format SQL_VARCHAR, the text ends at its NUL (at most
// in_length bytes are looked at for SQL_VARCHAR) and in_length counts that
// NUL; otherwise in_length bytes are the text.
//  - out_length 0 or below: nothing is written; used is the text's length
//    (for out formats SQL_VARCHAR and SQL_CHAR without the NUL); result 2.
//  - a text shorter than the field: SQL_CHAR: the text, blanks up to
//    out_length - 2 and a NUL at out_length - 1 (used: in_length);
//    SQL_VARCHAR: the text less trailing blanks and a NUL (used: their
//    count); other formats: the bytes, and a NUL for SQL_LONGVARCHAR (used:
//    in_length). Result 1.
//  - otherwise out_length - 1 characters and a NUL: result 1 with used
//    out_length - 1 when only blanks were left out, else result 2 with used
//    the text's length.
api_retcode apgstst(const char* in, int32_t in_length, int16_t in_format, char* out,
                    int32_t out_length, int16_t out_format, int32_t& used);

// ---- Dates, times and timestamps --------------------------------------------------

// Text checks: 1 for a valid text, 7 (API_NOT_DATE) otherwise. Each text
// must have the layout that the fixed-position reads after the check rely
// on, followed by the end of the text or a blank:
//  - date: four digits, "-", two digits, "-", two digits; month 1 to 12,
//    day 1 to 31;
//  - time: two digits, ":", two, ":", two; hour below 24, minute and second
//    below 60;
//  - timestamp: a date that ends the text, or a date, a blank and a time
//    that ends the text or is followed by a blank, or by a point and one to
//    six fraction digits.
api_retcode apgchdt(const char* text);
api_retcode apgchtm(const char* text);
api_retcode apgchts(const char* text);

// The check of a date (SQL_DATE), time (SQL_TIME) or timestamp
// (SQL_TIMESTAMP) text of the given SQL type; 7 for other types.
api_retcode date_text_check(int16_t sql_type, const char* text);

// Fills the ODBC structure of out_format (SQL_C_DATE, SQL_C_TIME,
// SQL_C_TIMESTAMP) from a checked text of in_format (SQL_DATE, SQL_TIME,
// SQL_TIMESTAMP); used: 6 or 16.
//  - a date from a date or a timestamp (2 when the timestamp's time or
//    fraction is not all zero);
//  - a time from a time or a timestamp (its time from position 11; 2 when
//    its date or fraction is not all zero);
//  - a timestamp from a date (time and fraction 0), a time (today's local
//    date) or a timestamp (the fraction's digits as they are written).
// Fields missing from a short text are 0. Any other pair, or a null out,
// gives 0 and writes nothing.
api_retcode apgstdt(const char* in, int16_t in_format, void* out, int16_t out_format,
                    uint32_t& used);

// Bytes of the ODBC structures.
inline constexpr uint32_t date_struct_size = 6;
inline constexpr uint32_t time_struct_size = 6;
inline constexpr uint32_t timestamp_struct_size = 16;

// Characters of the database's texts.
inline constexpr std::size_t date_text_length = 10;
inline constexpr std::size_t time_text_length = 8;
inline constexpr std::size_t timestamp_text_length = 26;

// Size of the ODBC structure of a C type, or of the database's text of an
// SQL type (9, 10, 11); 0 for other types.
uint32_t date_struct_bytes(int16_t c_type);
std::size_t date_text_bytes(int16_t sql_type);

// Today's local date as "YYYY-MM-DD".
void today_text(char (&text)[40]);

// ---- Numbers from text ------------------------------------------------------------

// At most 253 characters of the text (up to its NUL) are judged by aptchsl
// for the C type; with its result 1 or 2 the value (inside the type's range)
// is stored in 1, 2 or 4 bytes at out. The check's result is the result.
api_retcode apgsti1(const char* text, uint32_t length, void* out, int16_t c_type);
api_retcode apgsti2(const char* text, uint32_t length, void* out, int16_t c_type);
api_retcode apgsti4(const char* text, uint32_t length, void* out, int16_t c_type);
// The same with aptchfd; a 4-byte float for SQL_C_FLOAT, else an 8-byte double.
api_retcode apgstfd(const char* text, uint32_t length, void* out, int16_t c_type);

// ---- Packed decimals ------------------------------------------------------------

// The packed decimal of `length` digits (in) and `scale` as text (at least
// 20 bytes): at most 19 characters and a NUL; length receives the text's
// length (0 when it did not fit). Results: 1; 2 fraction digits rounded
// away; 5 the text does not fit in 19 characters (an empty text); 6 the
// packed field is not a number.
api_retcode apgpkst(const unsigned char* packed, int16_t scale, int32_t& length, char* text);

// A text (up to its NUL) into a packed decimal of `length` digits and
// `scale`: 1; 2 fraction digits rounded away; 5 the value does not fit; 6
// the text is no number.
api_retcode apgstpk(const char* text, int16_t scale, uint32_t length, unsigned char* packed);

// ---- Varying strings ------------------------------------------------------------
// Values of ODBC SQL types -4 to -1 start with an unsigned 16-bit length,
// the bytes follow. The length word need not be aligned.

inline unsigned char* apgvstraddr(void* p) { return static_cast<unsigned char*>(p) + 2; }
inline const unsigned char* apgvstraddr(const void* p) {
  return static_cast<const unsigned char*>(p) + 2;
}
inline void apgsvstrl(void* p, uint16_t length) {
  if (p != nullptr) std::memcpy(p, &length, sizeof length);
}
inline uint16_t apggvstrl(const void* p) {
  uint16_t length;
  std::memcpy(&length, p, sizeof length);
  return length;
}

// ---- Type classes of ODBC SQL types --------------------------------------------

inline bool apgislong(int16_t t) { return t == -4 || t == -1; }   // LONG values
inline bool apgisvstr(int16_t t) { return t >= -4 && t <= -1; }   // varying strings
inline bool apgischar(int16_t t) { return t == 1 || t == 12 || t == -1; }
inline bool apgisbin(int16_t t) { return t >= -4 && t <= -2; }
inline bool apgisnum(int16_t t) { return t >= 2 && t <= 8; }
inline bool apgistime(int16_t t) { return t >= 9 && t <= 11; }

// True when the indicator word (32-bit, any alignment) is given and marks a
// NULL value (-1) or an exception value (-2), which the driver treats as NULL.
inline bool apgisindi(const void* indicator) {
  if (indicator == nullptr) return false;
  int32_t v;
  std::memcpy(&v, indicator, sizeof v);
  return v == -1 || v == -2;
}
