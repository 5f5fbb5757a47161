// The statement text scanner: the small toolkit that every analysis of a
// statement text in the runtime shares (classification, CONNECT, cursor
// statements, macros, host-variable references). A symbol scanner over a
// statement buffer, upper-casing outside quoted text, a word search outside
// string literals, and the 12-character number fields of the runtime's
// texts and trace lines.
//
// Buffers are plain byte arrays without terminator; every position is
// 1-based. Each routine reads and writes only positions up to the last
// position (or the range) it is given, whatever the text holds: a text
// without end sign or with an unclosed quote ends the scan there.
#pragma once

#include <cstdint>

// Symbol kinds handed back by the scanner.
inline constexpr int16_t symbol_other = 0;       // special character, operator, ":" alone,
                                                 // number with a malformed exponent
inline constexpr int16_t symbol_comma = 2;
inline constexpr int16_t symbol_slash = 3;
inline constexpr int16_t symbol_end = 4;         // end of the text reached, or "!"
inline constexpr int16_t symbol_equals = 5;
inline constexpr int16_t symbol_decimal = 6;     // number with a decimal point
inline constexpr int16_t symbol_exponent = 7;    // number with "E", a sign and 1 or 2 digits
inline constexpr int16_t symbol_name = 8;        // identifier, or a name in double quotes
inline constexpr int16_t symbol_open = 10;       // "("
inline constexpr int16_t symbol_minus = 12;
inline constexpr int16_t symbol_parameter = 13;  // ":" and a host-variable name, or "?"
inline constexpr int16_t symbol_plus = 15;
inline constexpr int16_t symbol_point = 16;      // a point not followed by digits
inline constexpr int16_t symbol_close = 18;      // ")"
inline constexpr int16_t symbol_semicolon = 19;
inline constexpr int16_t symbol_star = 20;
inline constexpr int16_t symbol_string = 21;     // literal in single quotes, also X'...'
inline constexpr int16_t symbol_integer = 22;    // unsigned integer

// Size of the number fields of p05int4tochr12 and its kin.
inline constexpr int number_field_size = 12;

// The scanner. Skips blanks from `start` and hands back the next symbol of
// buffer[1..last]: its position, its length, its kind and the position
// behind it. `extra` is one more character allowed in host-variable names
// after the first (the hyphen of COBOL-like languages; pass '_' for none).
// - At the end of the text (only blanks up to `last`) the kind is 4 and
//   nothing else is written.
// - A name in double quotes: position and length leave the quotes out; a
//   doubled quote inside stays doubled.
// - A literal in single quotes: position and length leave the quotes out,
//   and the literal is moved together in the buffer itself, each doubled
//   quote becoming one, so that the buffer holds the literal's value at the
//   symbol position. "X'" begins a literal too.
// - "!" is kind 4 and not consumed (next position = its position).
// - A symbol that is not complete within `last` (an unclosed quote), or that
//   ends exactly at `last`, is kind 4; position and length are handed back.
void p05cnext2symbol(unsigned char* buffer, int32_t last, int32_t start, int32_t* symbol_position,
                     int32_t* symbol_length, int16_t* kind, int32_t* next_position, char extra);

// The extra name character of a module language: the hyphen for the
// COBOL-like languages 1, 7 and 10, none ('_') for the others.
inline char name_extra(int16_t language) {
  return language == 1 || language == 7 || language == 10 ? '-' : '_';
}

// The scanner with "-" as the extra name character.
void p05next2symbol(unsigned char* buffer, int32_t last, int32_t start, int32_t* symbol_position,
                    int32_t* symbol_length, int16_t* kind, int32_t* next_position);

// The same, without handing back the next position; two names.
void p05nextsymbol(unsigned char* buffer, int32_t last, int32_t start, int32_t* symbol_position,
                   int32_t* symbol_length, int16_t* kind);
inline constexpr auto& p05next1symbol = p05nextsymbol;

// Upper-cases the letters a to z of buffer[from..to] that stand outside
// double-quoted names and single-quoted literals (a range is assumed to
// begin outside both). Nothing happens when from > to. Two names.
void p05up2casebuf(unsigned char* buffer, int32_t from, int32_t to);
inline constexpr auto& p05up1casebuf = p05up2casebuf;

// Searches the first `length` characters of the 12-character `word` in
// buffer[from..to] outside single-quoted literals. The result is the
// position of the word's second character (the word begins one before it),
// walking that position upwards from `from` as long as the word ends within
// `to`; 0 when not found. The word never begins before position 1. The
// statement layer searches "FROM " this way (length 5).
void p05searchword(const unsigned char* buffer, int32_t from, int32_t to, const char* word,
                   int32_t length, int32_t* position);

// The 12-character number field: a blank, a minus sign for a negative
// value, the decimal digits, blanks. The smallest 32-bit value fills the
// field exactly (" -2147483648"). `field` has room for 12 characters.
void p05int4tochr12(int32_t value, char* field);
inline constexpr auto& p05inttochr12 = p05int4tochr12;
void p05int2tochr12(int16_t value, char* field);

// Digits to a non-negative integer: at most 5 (respectively 10) characters
// from `position`. Once the value has reached 3276 (214748364) a further
// digit is taken only when the value is exactly that and the digit at most
// 7, otherwise it is passed over, so that the result stays within 32767
// (2147483647). The digits end at the first character that is no digit;
// a length of 0 or less gives 0.
int16_t p05chrtoint2(const unsigned char* buffer, int32_t position, int32_t length);
int32_t p05chtoint4(const unsigned char* buffer, int32_t position, int32_t length);
