// Statement macros and the editing of the statement text in the order
// packet that every rewrite of a statement shares.
//
// Before a statement leaves the runtime its text may be rewritten in place:
// a macro reference ("%" and a number) is replaced by the value set for it,
// host-variable references are expanded, cursor names quoted. All of it works
// on the text of the current order packet: 1-based positions, the text's
// 16-bit length, and the variable part that lies directly behind the text
// and moves with it. Text and variable part together never grow past 8240
// bytes: an enlargement that would pass them is refused with runtime error
// 50 "SQL STATEMENT TOO LONG" before any byte is moved, and the text stays
// as it was. Every rewrite here does nothing once sqlcode is set.
#pragma once

#include <cstdint>

struct sqlcatype;
struct sqlxatype;
struct sqlca_packet_area;

inline constexpr int macro_value_size = 30;

// The next substitution point of the text at or after `start`: ":" followed
// by a character other than "=" and blank (a host variable), "%" followed by
// a digit (a macro), or "?" (a parameter marker). Quoted parts are passed
// over (single or double quotes; a doubled single quote inside single
// quotes is one character). On the way, tabs, carriage returns and line
// feeds outside quoted parts become blanks. *position is 0 when there is no
// point up to the text's end, or when sqlcode is set; otherwise *character
// is the point's character.
void p08suchenextsubchar(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t start, int32_t* position,
                         char* character);

// Replaces the text from `from` up to (not including) `to` by a gap of
// `new_length` blanks. A longer gap moves the rest of the text and the
// variable part to the right and grows the text length; a shorter one moves
// nothing (the rest of the old range stays blank). Runtime error 50 when
// text and variable part would pass 8240 bytes (or the range lies outside
// the text); nothing changes then.
void p08addspacevarpart(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t from, int32_t to,
                        int32_t new_length);

// The number of a macro reference: the digits behind the "%" at
// `percent_position` (within the text) and the position behind them. A
// number with more digits than any macro has stays above 128.
void p08_get_macro_number(const sqlca_packet_area* area, int32_t percent_position,
                          int32_t* number, int32_t* after);

// Replaces the macro reference at `percent_position` by its value; *end is
// the position behind the value written. `value` receives the value's first
// 30 characters, blank-padded. Runtime error 21 "MISSING MACRO PARAMETER
// INITIALIZATION" for a macro that is not set (also a number outside 1 to
// 128, or a host-variable macro of a module that has no such variable) and
// runtime error 50 when the value (with its doubled double quotes) does not
// fit; in both cases the text keeps the reference unchanged.
// A macro of length 1 to 30 is its characters; a length -k is the value of
// host variable k of a precompiled module: a C string up to its zero byte
// within the declared length (30 when that is 0), any other type its
// declared length without trailing blanks, written whole into the text.
void p08macrosubstitution(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t* end,
                          int32_t percent_position, char* value);

// Writes *length characters into the text from `position` (over a gap the
// caller made), each double quote twice: the text first grows by one
// position for it, and *length by one.
void p08putmacroline(sqlcatype* sqlca, sqlxatype* sqlxa, const char* characters,
                     int32_t position, int32_t* length);

// p08putmacroline for the first *length (at most 18) characters of an
// 18-character name.
void p08putname(sqlcatype* sqlca, sqlxatype* sqlxa, const char* name, int32_t position,
                int32_t* length);

// ---- Helpers of the rewrites ----------------------------------------------------------

struct order_packet;

// The order packet whose text the rewrites edit, or nullptr when the areas
// are not set up.
order_packet* statement_packet(sqlcatype* sqlca);

// The text length of the packet, taken as 0 to 8240.
int32_t statement_length(const order_packet* packet);

// True when the text may grow by `growth` bytes: text, variable part and
// growth together within 8240 bytes.
bool statement_fits(const order_packet* packet, int64_t growth);

// Writes n bytes over the text from `position`; the range lies inside the
// text (a range outside it ends the process as every bounded move does).
void statement_put(order_packet* packet, int32_t position, const char* bytes, int32_t n);

// Opens n positions at `position` (p08addspacevarpart) and writes the bytes
// into them; false when sqlcode is set or was set by the refusal.
bool statement_insert(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t position, const char* bytes,
                      int32_t n);

// One symbol of the text as the scanner hands it back. At the text's end
// (kind 4 with nothing else handed back) position and next are the
// position behind the text and the length 0.
struct text_symbol {
  int32_t position;
  int32_t length;
  int16_t kind;
  int32_t next;
};
text_symbol statement_symbol(order_packet* packet, int32_t start, char extra = '-');

// True when the symbol is the word (upper case, not in double quotes), and,
// with `blank_after`, a blank follows it.
bool statement_keyword(const order_packet* packet, const text_symbol& symbol, const char* word,
                       bool blank_after);
