// The descriptor area: how statement parameters and result columns travel
// between a caller (the ODBC driver) and the SQL runtime.
//
// An `sqldatype` is a 36-byte header followed by `sqlmax` entries
// (`sqlvartype`). The header keeps its byte image (little-endian integers at
// the offsets pinned below); the entries are native structs with real
// pointers, read only by this process's driver and runtime, so their size is
// `sizeof(sqlvartype)`: allocate `sqlda_size(sqlmax)` bytes and reach the
// entries through `sqlda_entries`.
//
// The kernel describes each parameter or column by an 8-byte short field
// info; every entry keeps its decoded form, `colinfo`, with the converters
// chosen for the entry's host-variable type (host_converters.h).
//
// Bounds. A converter writes into the caller's storage at `hostvaraddr`.
// The host length (`collength` at the time of the move) says how much the
// value may take, but for some host types the Part's rules write more than
// the host length describes, or a caller sizes its storage apart from the
// host length (the driver's byte columns have a slot of n + 3 bytes and a
// host length of n + 5; double-byte columns hold two bytes per character).
// So every entry also carries `hostvarsize`: the bytes of storage behind
// `hostvaraddr` for one row. No converter ever writes (or reads) more than
// that, whatever host length it is given; a value that does not fit is cut
// and reported as truncated. 0 means "as much as the host length and the
// host type say", which is the caller's promise that the storage is that
// large.
#pragma once

#include <cstddef>
#include <cstdint>

struct sqlcatype;
struct sqlxatype;

// ---- Kernel data types (`coltype`) -------------------------------------------------

inline constexpr int16_t dtype_fixed = 0;        // fixed-point number
inline constexpr int16_t dtype_float = 1;        // floating-point number
inline constexpr int16_t dtype_char = 2;         // character
inline constexpr int16_t dtype_byte = 3;         // byte character
inline constexpr int16_t dtype_date = 4;
inline constexpr int16_t dtype_time = 5;
inline constexpr int16_t dtype_varying = 6;      // bytes that fill the rest of the data part
inline constexpr int16_t dtype_float2 = 7;       // floating point, stored as 1
inline constexpr int16_t dtype_timestamp = 8;
inline constexpr int16_t dtype_graphic = 9;      // double-byte character
inline constexpr int16_t dtype_vargraphic = 10;  // double-byte character
inline constexpr int16_t dtype_long_char = 11;
inline constexpr int16_t dtype_long_byte = 12;
inline constexpr int16_t dtype_long_other1 = 13;
inline constexpr int16_t dtype_long_other2 = 14;
inline constexpr int16_t dtype_smallint = 15;
inline constexpr int16_t dtype_integer = 16;
inline constexpr int16_t dtype_char2 = 17;       // character, second kind
inline constexpr int16_t dtype_escape = 18;      // escape character field
inline constexpr int16_t dtype_long2_char = 19;  // LONG, second form
inline constexpr int16_t dtype_long2_byte = 20;
inline constexpr int16_t dtype_boolean = 23;     // one byte 0 or 1

// ---- Host-variable types (`hostvartype`) -----------------------------------------

inline constexpr int16_t htype_int2 = 0;         // signed 16-bit integer
inline constexpr int16_t htype_int4 = 1;         // signed 32-bit integer
inline constexpr int16_t htype_float4 = 2;       // 32-bit floating point
inline constexpr int16_t htype_float8 = 3;       // 64-bit floating point
inline constexpr int16_t htype_packed = 4;       // packed decimal: digits, fraction
inline constexpr int16_t htype_zoned = 5;        // zoned, sign in the last digit
inline constexpr int16_t htype_char = 6;         // fixed-length characters, blank-padded
inline constexpr int16_t htype_charc = 7;        // characters ended by a zero byte
inline constexpr int16_t htype_none = 14;        // no converter chosen yet
inline constexpr int16_t htype_varchar = 15;     // 2-byte length, then the characters
inline constexpr int16_t htype_uns2 = 16;        // unsigned 16-bit (8-bit for length 1)
inline constexpr int16_t htype_uns4 = 17;        // unsigned 32-bit
inline constexpr int16_t htype_varchar1 = 20;    // 1-byte length, then the characters
inline constexpr int16_t htype_lzoned = 22;      // zoned, sign in the first digit
inline constexpr int16_t htype_lszoned = 23;     // zoned, separate leading sign
inline constexpr int16_t htype_tszoned = 24;     // zoned, separate trailing sign
inline constexpr int16_t htype_number_text = 25; // a number written as characters
inline constexpr int16_t htype_hex = 26;         // byte values as hexadecimal characters
inline constexpr int16_t htype_ansi_charc = 28;  // 7 under ANSI rules
inline constexpr int16_t htype_float8b = 29;     // 64-bit floating point, second code
inline constexpr int16_t htype_ansi_char = 31;   // 6 under ANSI rules
inline constexpr int16_t htype_char_input = 32;  // fixed-length characters, input only
inline constexpr int16_t htype_int8 = 33;        // 8-byte kind, 32-bit value
inline constexpr int16_t htype_varchar4 = 35;    // 4-byte length, then the characters

// ---- Defined bytes of a field --------------------------------------------------------

inline constexpr unsigned char defined_number = 0;     // numbers, booleans, byte values
inline constexpr unsigned char defined_char = ' ';     // other character values
inline constexpr unsigned char defined_null = 255;
inline constexpr unsigned char defined_exception = 254;
inline constexpr unsigned char defined_long_desc = 252;  // LONG descriptor of long kind 2

// ---- The decoded field description ---------------------------------------------------

struct colinfotype;

// What a converter may touch besides the host length: the bytes of the
// field behind its defined byte, and the caller's storage (0 = not given:
// the host length and type bound it).
struct value_room {
  int32_t field;
  int32_t host;
};

// A value converter: (colinfo, field with its defined byte first, host
// address, the field length, host length, host length as 16 bits (digits
// for packed and zoned decimals), host fraction, room) -> conversion result.
using p04to_function = uint8_t(const colinfotype& info, unsigned char* field, const void* host,
                               int32_t collength, int32_t host_length, int16_t host_length16,
                               int16_t host_frac, const value_room& room);
using p04from_function = uint8_t(const colinfotype& info, const unsigned char* field, void* host,
                                 int32_t collength, int32_t host_length, int16_t host_length16,
                                 int16_t host_frac, const value_room& room);
// Indicator converters: an integer indicator value into an indicator
// variable of a numeric host type, and back.
using p04toindi_function = uint8_t(int32_t value, void* indicator, int16_t length, int16_t frac);
using p04fromindi_function = uint8_t(int32_t* value, const void* indicator, int16_t length,
                                     int16_t frac);
using p04to_converter = p04to_function*;
using p04from_converter = p04from_function*;
using p04to_indicator = p04toindi_function*;
using p04from_indicator = p04fromindi_function*;

// The runtime's decoded copy of a short field info, with the current
// converter choice.
struct colinfotype {
  int16_t coltype;              // kernel data type; 7 is stored as 1
  int16_t colmode;              // 0 value required, 1 NULL allowed (2 stored as 0)
  int16_t colio;                // 0 input, 1 output, 2 both
  int16_t fill;
  int32_t collength;            // characters, digits or bytes
  int16_t colfrac;              // fraction digits; -1 floating point
  int16_t bufpos;               // position in the row, from 0
  int16_t iolength;             // bytes of the field, defined byte included
  uint8_t number_class;         // 1 for types 0, 1, 15, 16, 23
  uint8_t long_kind;            // 0 ordinary, 1 types 11 to 14, 2 types 19 and 20
  int16_t converter_type;       // host type the value converters were chosen for
  int16_t indicator_type;       // host type the indicator converters were chosen for
  p04to_converter to_value;
  p04from_converter from_value;
  p04to_indicator to_indicator;
  p04from_indicator from_indicator;
};

// ---- The descriptor ---------------------------------------------------------------------

struct sqlvartype {
  char colname[18];             // column or parameter name, blank-padded
  int16_t colio;                // 0 input, 1 output, 2 input and output
  int16_t colmode;              // 0 NOT NULL, 1 NULL allowed
  int16_t coltype;              // kernel data type
  int32_t collength;            // length; the user may set the host length here
  int16_t colfrac;              // fraction; the user may overwrite it
  int16_t hostvartype;          // host-variable type, -1 not set
  int16_t hostcolsize;          // bytes between two elements of an array host variable
  int32_t hostindicator;        // an indicator kept inside the entry
  void* hostvaraddr;            // host variable (first element); nullptr none
  int32_t* hostindaddr;         // indicators, one i32 per row; nullptr none
  int32_t hostvarsize;          // bytes of storage per row at hostvaraddr; 0 not given
  colinfotype colinfo;
};

// The 36-byte header.
struct sqldatype {
  char sqldaid[8];              // 0: "SQLDA   ", written by the allocator, never checked
  int32_t sqlmax;               // 8: entries that follow
  int16_t sqln;                 // 12: entries the last parse or describe described (or needed)
  int16_t sqld;                 // 14: of those, entries whose colio is not 0
  int32_t sqlloop;              // 16: rows of an array call; 0 a single row
  int32_t sqloffset;            // 20: first row (from 0) of the next array call
  int16_t sqlmfentry;           // 24: mass-fetch entry / described statement number
  int16_t sqlfetchkind;         // 26: fetch kind / descriptor number
  int16_t sqlstmtmode;          // 28: SQL mode the statement was parsed under
  char sqlfill30[2];            // 30
  int16_t sqlinlen;             // 32: largest end of an input field in a row
  int16_t sqloutlen;            // 34: the same for output fields: one result row
};
static_assert(sizeof(sqldatype) == 36);
static_assert(offsetof(sqldatype, sqlmax) == 8);
static_assert(offsetof(sqldatype, sqln) == 12);
static_assert(offsetof(sqldatype, sqld) == 14);
static_assert(offsetof(sqldatype, sqlloop) == 16);
static_assert(offsetof(sqldatype, sqloffset) == 20);
static_assert(offsetof(sqldatype, sqlmfentry) == 24);
static_assert(offsetof(sqldatype, sqlfetchkind) == 26);
static_assert(offsetof(sqldatype, sqlstmtmode) == 28);
static_assert(offsetof(sqldatype, sqlinlen) == 32);
static_assert(offsetof(sqldatype, sqloutlen) == 34);

inline constexpr char sqlda_id[] = "SQLDA   ";

// The entries begin at the first offset behind the header that suits them.
inline constexpr size_t sqlda_entries_offset =
    (sizeof(sqldatype) + alignof(sqlvartype) - 1) / alignof(sqlvartype) * alignof(sqlvartype);

// Bytes of a descriptor with room for `sqlmax` entries (0 for a negative count).
constexpr size_t sqlda_size(int32_t sqlmax) {
  return sqlda_entries_offset + (sqlmax > 0 ? static_cast<size_t>(sqlmax) : 0) * sizeof(sqlvartype);
}

// Entry 0 (the first); the descriptor holds sqlmax of them.
inline sqlvartype* sqlda_entries(sqldatype* sqlda) {
  return reinterpret_cast<sqlvartype*>(reinterpret_cast<unsigned char*>(sqlda) +
                                       sqlda_entries_offset);
}
inline const sqlvartype* sqlda_entries(const sqldatype* sqlda) {
  return reinterpret_cast<const sqlvartype*>(reinterpret_cast<const unsigned char*>(sqlda) +
                                             sqlda_entries_offset);
}

// Prepares `sqlda_size(sqlmax)` bytes at `sqlda` as the allocator does:
// zero bytes, the eye-catcher, the capacity, sqld 0.
void sqlda_init(sqldatype* sqlda, int32_t sqlmax);

// ---- Short field infos ------------------------------------------------------------------

inline constexpr int32_t short_field_info_size = 8;
inline constexpr int32_t named_field_info_size = 24;  // 18-character name and bytes 2 to 7

// The SQL mode of the packet being converted; the converters read it.
extern int16_t dbmode;
void p04mode(int16_t mode);

// Sets both maximum lengths (input and output row ends) to 0.
void p04init(int16_t* inlen, int16_t* outlen);

// Long kind of a data type: 1 for 11 to 14, 2 for 19 and 20, else 0.
uint8_t p04islong(const unsigned char* sfi);
// 1 when the field's data type is of the byte class (3, 6, 9, 10, 12, 23).
uint8_t p04isbyte(const colinfotype& info);

// The lengths of a short field info: returns iolength, and the decoded
// collength and colfrac.
int16_t p04length(const unsigned char* sfi, int32_t* collength, int16_t* colfrac);

// Decodes a short field info into `info` with the default converters and
// raises the maximum lengths by the field's end; returns iolength.
int16_t p04decode(const unsigned char* sfi, int16_t* inlen, int16_t* outlen, colinfotype* info);
// p04decode of the short field info at 1-based `position` of `buffer`.
int16_t p04pdecode(const unsigned char* buffer, int16_t position, int16_t* inlen,
                   int16_t* outlen, colinfotype* info);

// Decodes a short field info into the entry's colinfo and copies colio,
// colmode, coltype, collength and colfrac into its public part; with
// `init_host` set also resets the host fields (no address, no type, the
// indicator pointing at the entry's own hostindicator).
void p04sftosql(sqlvartype* var, int16_t* inlen, int16_t* outlen, const unsigned char* sfi,
                uint8_t init_host);

// Characters of a number of `digits` digits and `frac` fraction written as
// text.
int16_t p04declen(int16_t digits, int16_t frac);

// The field list of the parse or describe reply in the order packet area:
// its count and its first field (8-byte short field infos, or with names
// 24-byte named fields, behind the i16 count). A list that passes the
// reply's text, or a negative count, raises runtime error 30 (a kernel
// reply that cannot be right) and gives false.
bool p04replyfields(sqlcatype* sqlca, sqlxatype* sqlxa, uint8_t with_names, int32_t* count,
                    const unsigned char** fields);
// The short field info of a named field: every described column an output
// column that allows NULL (mode 1, io 1), the rest from the field.
void p04namedsfi(const unsigned char* named_field, unsigned char* sfi);
// "COLUMN" and the number in decimal digits into `name` (column_name_size
// bytes); returns the name's length.
inline constexpr int32_t column_name_size = 18;
int32_t p04columnname(int32_t number, char* name);

// Fills `sqlda` from the parse or describe reply in the order packet area:
// returns sqloutlen, or 0 after runtime error 55 (too small a descriptor;
// sqln then holds the count needed, sqld 0, no entry changed). A reply whose
// field list passes its text, or whose count is negative, changes nothing
// and raises runtime error 30 (a kernel reply that cannot be right).
int16_t p04sqldsfi(sqlcatype* sqlca, sqlxatype* sqlxa, sqldatype* sqlda, uint8_t with_names,
                   uint8_t keep_host);
