// Host-variable converters: one value between a caller's host variable and
// one field of the order packet's data part, in the kernel's form that the
// field's colinfo describes. One converter per host-variable type and
// direction, and a pair per numeric type for indicator variables. They are
// chosen lazily per field and kept in its colinfo; the value moves
// (value_moves.h) call them through it and turn their results into runtime
// errors and warnings. Converters raise nothing themselves.
//
// Every converter keeps to its room (descriptor_area.h): it writes no byte
// of the field behind `room.field` value bytes and no byte of the host
// storage behind `room.host` bytes (when that is given), whatever the
// lengths of the description and the host length say. A value cut by the
// room is reported as truncated (result 1); a fixed-size host type whose
// storage is smaller than the type gives result 3 and writes nothing.
#pragma once

#include <cstdint>

#include "client/runtime/descriptor_area.h"

// Conversion results.
inline constexpr uint8_t conv_ok = 0;
inline constexpr uint8_t conv_truncated = 1;      // characters or digits lost
inline constexpr uint8_t conv_overflow = 2;       // the value does not fit
inline constexpr uint8_t conv_invalid = 3;        // invalid value, or no converter
inline constexpr uint8_t conv_incompatible = 4;   // host type and field type do not meet
inline constexpr uint8_t conv_no_address = 5;     // host-variable address 0
inline constexpr uint8_t conv_bad_escape = 6;     // escape field value too long
inline constexpr uint8_t conv_unterminated = 7;   // C string without its zero byte

// ---- Choice -----------------------------------------------------------------------------

// The into-the-packet converter for `host_type` (the default one for a
// type without it), stored in `info` with the type.
void p04newto(colinfotype* info, int16_t host_type);
// The out-of-the-packet converter.
void p04newfrom(colinfotype* info, int16_t host_type);
// The indicator converters for an indicator of `host_type`.
void p04newtoindi(colinfotype* info, int16_t host_type);
void p04newfromindi(colinfotype* info, int16_t host_type);

// Writes `value` into the indicator variable at `indicator` of
// `host_type`, choosing the to-indicator converter (and for an
// input/output field the from-indicator converter too) when the type
// differs from the one in `info`.
uint8_t p04col1toindi(colinfotype* info, int32_t value, void* indicator, int16_t host_type,
                      int16_t length, int16_t frac);

// The default converters: result 3, nothing touched.
p04to_function p04defaultto;
p04from_function p04defaultfrom;
p04toindi_function p04dftoindi;
p04fromindi_function p04dffromindi;

// ---- Checks ------------------------------------------------------------------------------

// 5 for address 0; in modes 2 and 3, 4 for a number field other than a
// boolean; else 0.
uint8_t p04compchar(const colinfotype& info, const void* host);
// Every defined byte is accepted for character output: 0.
uint8_t p04defchar(const colinfotype& info, unsigned char defined);
// 5 for address 0; in modes 2 and 3, 4 for a field outside the number
// class; in the others, 4 for a field of neither the number class nor
// type 2 or 17; else 0.
uint8_t p04compnum(const colinfotype& info, const void* host);
// Modes 2 and 3: 4 unless the defined byte is 0; others: 4 unless 0 or a blank.
uint8_t p04defnum(unsigned char defined);

// ---- Value converters ------------------------------------------------------------------
// Arguments as p04to_function and p04from_function.

// Numbers.
p04to_function p04int2to;
p04to_function p04int4to;
p04to_function p04int8to;
p04to_function p04uns2to;
p04to_function p04uns4to;
p04to_function p04flo4to;
p04to_function p04flo8to;
p04to_function p04decto;
p04to_function p04zonto;
p04to_function p04numbto;
p04from_function p04int2from;
p04from_function p04int4from;
p04from_function p04int8from;
p04from_function p04uns2from;
p04from_function p04uns4from;
p04from_function p04flo4from;
p04from_function p04flo8from;
p04from_function p04decfrom;
p04from_function p04zonfrom;
p04from_function p04lzonfrom;
p04from_function p04lszonfrom;
p04from_function p04tszonfrom;
p04from_function p04numbfrom;

// Characters.
p04to_function p04charto;
p04to_function p04charcto;
p04to_function p04varcharto;
p04to_function p04varchar1to;
p04to_function p04varchar4to;
p04from_function p04charfrom;
p04from_function p04charcfrom;
p04from_function p04ansicharfrom;
p04from_function p04ansicharcfrom;
p04from_function p04varcharfrom;
p04from_function p04varchar1from;
p04from_function p04varchar4from;

// Bytes as hexadecimal characters.
p04to_function p04byteto;
p04from_function p04bytefrom;

// Number column into characters: the number text `text` of `textlen`
// characters (as s42gstr wrote it) into `host` of capacity `capacity`
// (0 = as long as the text), with the exponent form turned into plain
// digits where they fit. `*placed` receives the length handed back.
// Result 0, 1 (cut) or 3 (a negative number into one character).
uint8_t p04ofltchr(const char* text, int32_t textlen, char* host, int32_t capacity,
                   int32_t* placed);

// ---- Indicator converters --------------------------------------------------------------

p04toindi_function p04toint2;
p04toindi_function p04toint4;
p04toindi_function p04toflo4;
p04toindi_function p04toflo8;
p04toindi_function p04todec;
p04toindi_function p04tozon;
p04toindi_function p04tolzon;
p04toindi_function p04tolszon;
p04toindi_function p04totszon;
p04fromindi_function p04fromint2;
p04fromindi_function p04fromint4;
p04fromindi_function p04fromflo4;
p04fromindi_function p04fromflo8;
p04fromindi_function p04fromdec;
p04fromindi_function p04fromzon;
