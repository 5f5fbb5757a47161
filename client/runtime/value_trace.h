// The value trace: with the long trace on (trace kinds 3 and 5), every
// value that the parameter input and result output move is written to the
// runtime trace. A value line is a label, the field number ("%4.0d"), ": ",
// the 32-character name, ": " and the value; values too long for the
// 80-character line continue on lines that begin " ...   : ". The value of
// a password column, and of a parameter bound to one, is shown as "?"
// (trace_secrets.h).
#pragma once

#include <cstdint>

#include "client/runtime/descriptor_area.h"

struct sqlcatype;
struct sqlxatype;

// Label kinds.
inline constexpr int16_t trace_label_input = 0;    // "INPUT  : "
inline constexpr int16_t trace_label_output = 1;   // "OUTPUT : "
inline constexpr int16_t trace_label_write = 2;    // "WRITE  : "
inline constexpr int16_t trace_label_readwrite = 3;// "READWRT: "
inline constexpr int16_t trace_label_rowno = 4;    // "ROWNO****", number only
inline constexpr int16_t trace_label_result = 5;   // "RESULT : "
inline constexpr int16_t trace_label_longvar = 6;  // "LONGVAR: "
inline constexpr int16_t trace_label_arrcnt = 7;   // "ARR-CNT**", number only

inline constexpr int32_t trace_name_width = 32;
inline constexpr char trace_continuation[] = " ...   : ";

// Whether the value trace is written: trace kind 3 or 5 and a trace area.
bool value_trace_on(const sqlcatype* sqlca, const sqlxatype* sqlxa);

// Starts a value line in `line` (80 characters) with the label and the
// number and, for the kinds that carry one, the 32-character name;
// *length becomes the line's length.
void p04trvinit(const char* name, int16_t number, char* line, int16_t* length, int16_t label);

// The line "ROWNO****" with the row number, written at once.
void p04trloop(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t row);
// The line "ARR-CNT**" with the row count, written at once.
void trace_array_count(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t rows);

// Appends the value of `field` (its defined byte first) to the current
// line, writing and continuing it as needed; `data_end` is the first byte
// behind the packet data that the field may show.
void p04trvwrite(sqlcatype* sqlca, sqlxatype* sqlxa, const colinfotype& info,
                 const unsigned char* field, const unsigned char* data_end);
// p04trvwrite of the field at 1-based `position` of `buffer`.
void p04ptrvwrite(sqlcatype* sqlca, sqlxatype* sqlxa, const colinfotype& info,
                  const unsigned char* buffer, int32_t position, const unsigned char* data_end);

// Appends `text` to the current line; when it does not fit, the line is
// written and the text continues behind " ...   : ".
void trace_append_folded(sqlcatype* sqlca, sqlxatype* sqlxa, const char* text);

// The word of a conversion result (" TRUNCATED", " OVERFLOW", ...), empty
// for 0.
const char* conversion_result_word(uint8_t result);
