// Conversions between the application's C values and the database's values
// as the SQL runtime leaves them in a column's or parameter's buffer.
//
// Database forms by ODBC SQL type: character types (1, 12, -1) text bytes,
// which may end early at a NUL; binary types (-2, -3, -4) bytes; NUMERIC (2)
// and DECIMAL (3) decimal text; SMALLINT (5) a 16-bit, INTEGER (4) a 32-bit
// integer; REAL (7) a float; FLOAT (6) and DOUBLE (8) a double; BIT (-7)
// one byte; DATE (9), TIME (10) and TIMESTAMP (11) the texts YYYY-MM-DD,
// HH:MM:SS and YYYY-MM-DD HH:MM:SS.ffffff. C values are the ODBC 2.x C
// types. Integers and structures are read and written with memcpy in
// exactly their own width: neither buffer needs to be aligned.
//
// Every conversion between a C number and a database value goes through
// decimal text (number_text_analysis.h). Results are api_retcode values,
// which the diagnostics map: 1 success; 2 01004 (data cut); 3 no data;
// 5 22003 (out of range); 6 22005 (not a number); 7 22008 (not a date);
// 8 07006 (types do not convert); 10 S1090 (a length that cannot hold the
// value); 0 S1000.
//
// No converter reads more than the lengths it is given, nor writes more
// than the buffer length it is given. A fixed-size target (an integer, a
// float, a double, a date structure) whose buffer length is below its size
// gives 10 and is not written: the caller that follows ODBC and ignores the
// application's buffer length for fixed-size C types passes the type's size.
#pragma once

#include <cstdint>

#include "client/odbc/api_retcode.h"

// ---- Database values to C types ----------------------------------------------------
//
// Arguments: the value and its length; moved, the bytes of the value already
// delivered (0 before the first delivery: character and binary values move
// piece by piece, numbers and dates set it to the size delivered so that a
// second request gives 3); the column's SQL type; the application buffer,
// its length (cbValueMax) and C type (never SQL_C_DEFAULT); used, the length
// for pcbValue. The caller deals with NULL values and empty values.

// Binary columns: SQL_C_CHAR as hexadecimal text in pieces, SQL_C_BINARY
// and SQL_C_BIT as raw bytes in pieces; numbers and dates 8; others 0.
api_retcode apfbinary(const void* value, uint32_t value_length, uint32_t& moved, int16_t sql_type,
                      void* out, uint32_t out_length, int16_t c_type, uint32_t& used);

// Character columns (an SQL_CHAR value comes as SQL_VARCHAR): SQL_C_CHAR by
// the text move in pieces; numbers read by the range checks; dates checked
// and filled by the target's own type; SQL_C_BINARY and SQL_C_BIT as raw
// bytes in pieces; others 0.
api_retcode apfchar(const void* value, uint32_t value_length, uint32_t& moved, int16_t sql_type,
                    void* out, uint32_t out_length, int16_t c_type, uint32_t& used);

// Numeric and bit columns, with the column's scale.
api_retcode apfnumeric(const void* value, uint32_t value_length, int16_t scale, uint32_t& moved,
                       int16_t sql_type, void* out, uint32_t out_length, int16_t c_type,
                       uint32_t& used);

// Date, time and timestamp columns.
api_retcode apfdate(const void* value, uint32_t value_length, uint32_t& moved, int16_t sql_type,
                    void* out, uint32_t out_length, int16_t c_type, uint32_t& used);

// `count` bytes from src (1-based position spos) as upper-case hexadecimal
// text at dest (1-based dpos) in a field of dest_length characters: two
// characters per byte while two more fit (else trunc := 1 and the rest is
// left), the rest of the field "0".
void apfgbyte(const void* src, int32_t spos, int32_t count, char* dest, int32_t dpos,
              int32_t dest_length, uint8_t& trunc);

// ---- C values to database values ----------------------------------------------------
//
// Arguments: the C value, its length (SQL_NTS, as a uint32_t, for a
// NUL-terminated text where a row allows it; 0 for fixed-size C types,
// whose own size is read) and C type; the parameter's buffer, its length
// (the room left in it), the column's scale and SQL type; used, the bytes of
// the buffer filled, which the caller adds to its write position. A refused
// or failed conversion leaves the buffer as it was.

// C text into character, binary, numeric, bit and date parameters.
api_retcode aptchar(const void* c_value, uint32_t c_length, int16_t c_type, void* col,
                    uint32_t col_length, uint16_t scale, int16_t sql_type, uint32_t& used);

// C binary and bit bytes (c_length of them).
api_retcode aptbinary(const void* c_value, uint32_t c_length, int16_t c_type, void* col,
                      uint32_t col_length, uint16_t scale, int16_t sql_type, uint32_t& used);

// C numbers, and C text into numeric, character and bit parameters (an
// empty text gives 6).
api_retcode aptnumeric(const void* c_value, uint32_t c_length, int16_t c_type, void* col,
                       uint32_t col_length, uint16_t scale, int16_t sql_type, uint32_t& used);

// C date, time and timestamp structures, and C text, into character, date,
// time and timestamp parameters.
api_retcode aptdate(const void* c_value, uint32_t c_length, int16_t c_type, void* col,
                    uint32_t col_length, uint16_t scale, int16_t sql_type, uint32_t& used);

// Refuses every parameter: 8 for character, binary, numeric, date, time and
// timestamp types, 0 for SQL_REAL and others; writes nothing.
api_retcode aptbit(const void* c_value, uint32_t c_length, int16_t c_type, void* col,
                   uint32_t col_length, uint16_t scale, int16_t sql_type, uint32_t& used);

// Hexadecimal text (text_length characters, or SQL_NTS as a uint32_t) into
// bytes: 2 with only 2 x dest_length digits converted when more bytes are
// needed than dest_length; 6 (nothing written) for a character that is no
// hexadecimal digit or an odd digit count. dest_length is replaced by the
// bytes written.
api_retcode apthx2by(const char* text, uint32_t text_length, int16_t text_format, void* dest,
                     uint32_t& dest_length, int16_t dest_format);
