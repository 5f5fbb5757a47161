// Cursor statements: the analysis of FETCH statements (their fetch kind,
// cursor name and descriptor clause), the rewrite of a declared cursor's
// SELECT into DECLARE ... CURSOR FOR, and the quoting of the cursor name of
// a CLOSE. Each works on the statement text of the current order packet,
// and every enlargement of it is refused past 8240 bytes as the macros'
// rewrites are (macros.h).
#pragma once

#include <cstdint>

struct sqlcatype;
struct sqlxatype;

inline constexpr int cursor_name_size = 18;

// Fetch kinds (the call interface's module area, word 88).
inline constexpr int16_t fetch_none = 0;
inline constexpr int16_t fetch_plain = 1;      // FETCH without direction
inline constexpr int16_t fetch_first = 2;
inline constexpr int16_t fetch_next = 3;
inline constexpr int16_t fetch_last = 4;
inline constexpr int16_t fetch_prev = 5;
inline constexpr int16_t fetch_same = 6;
inline constexpr int16_t fetch_pos = 7;
inline constexpr int16_t fetch_pos_parameter = 8;  // POS with a parameter in its parentheses

// Analyses a FETCH statement. Upper-cases the text outside quoted parts and
// sets the fetch kind in the call interface's module area inside `sqlca`,
// whatever the module. The first word must be FETCH and a blank (or MFETCH
// and a blank for the call interface); then an optional direction (FIRST,
// NEXT, LAST, PREV, SAME, or POS with its parenthesised position), then the
// cursor name unless INTO or USING follows. A "%" there that no double
// quote precedes is a macro and is replaced first (in a precompiled module
// the statement entry's cursor_macro word becomes 0). The cursor name gets
// the name's first 18 characters (a doubled double quote taken once),
// blank-padded; a name without double quotes is put into them in the text.
// *position is the position of the symbol behind the cursor name (0 when
// the text is no FETCH); *descriptor is 1 when that symbol is USING or INTO
// and DESCRIPTOR follows.
void p08searchfetch(sqlcatype* sqlca, sqlxatype* sqlxa, char* cursor_name, uint8_t* descriptor,
                    int32_t* position);

// Rewrites the statement of a precompiled module's declared cursor (its
// cursor-table entry): a mass-fetch cursor whose first parameter entry is
// of kind 0 gets an "M" before its first non-blank character; a cursor of
// kind 3 or 11 whose text is a SELECT (an opening parenthesis may come
// first) gets DECLARE, its 18-character name in double quotes and CURSOR FOR
// (CURSOR WITH HOLD FOR) inserted before it, a name that begins with "%"
// being a macro when the statement entry's cursor_macro word is 0.
// *position is 1, or the position of the cursor name inserted.
void p08_declare_search(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t* position);

// A text that begins with "CLOSE " or "close " and names a cursor (any name
// but COLUMN or column): the characters before and behind the name become
// double quotes, the text ends with the closing one and "!" follows.
// *position is 1, or 6 (the position behind CLOSE).
void p08_close_search(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t* position);
