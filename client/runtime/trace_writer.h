// The runtime trace's one writer and the building of its lines. Every trace
// line of the runtime (and the driver's own lines in the same file) is
// built in the trace area's 80-character line and written by
// p08vfwritetrace as one record of the trace file.
#pragma once

#include <cstdint>

struct sqlcatype;
struct sqlxatype;

inline constexpr int32_t trace_line_width = 80;

// Trace kinds of the module area.
inline constexpr int16_t trace_off = 1;
inline constexpr int16_t trace_short = 2;
inline constexpr int16_t trace_long = 3;

// Writes the current line (its length, at most 80 characters) as one
// record of the trace file and empties it. A failed write raises runtime
// error 59 without the reply processing, with the runtime environment's
// 40-character text at message positions 25 to 64 (sqlerrml 65), switches
// the trace off for good (both trace kinds 1, file number 0) and stores the
// exit code 7.
void p08vfwritetrace(sqlcatype* sqlca, sqlxatype* sqlxa);

// The writer's failure with the runtime environment's 40-character text:
// runtime error 59, the trace off for good, exit code 7. Also for the lines
// written into a trace file by other means (the slow-statement trace's
// copy).
void trace_write_failed(sqlcatype* sqlca, sqlxatype* sqlxa, const char* errtext);

// Whether a trace file is open: a trace area with a file number.
bool trace_open(const sqlcatype* sqlca);

// Appends `n` characters to the current line, as many as fit in its 80.
void trace_append(sqlcatype* sqlca, const char* text, int32_t n);
// Appends a zero-terminated text.
void trace_append(sqlcatype* sqlca, const char* text);
// Appends `value` as a field of `width` characters: a blank and the
// digits (and sign), left-aligned, blank-padded, cut to the width.
void trace_append_number(sqlcatype* sqlca, int32_t value, int32_t width);
// Empties the current line.
void trace_clear(sqlcatype* sqlca);

// With the trace on (a trace kind above 1 and a trace file open), the
// line of an invalid value: "HOST-VARIABLE : "
// (side 1), "KERN-VARIABLE : " (side 2) or 16 blanks, then data type,
// length and, when it is not 0, fraction; when `side` equals `hex_side`,
// also the line "HEX-VALUE     : " with the first bytes at `value` (at
// most 20, and no more than the `readable` bytes there) as hexadecimal
// digits.
void p03invaliderr(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t side, int16_t hex_side,
                   const void* value, int16_t data_type, int32_t length, int16_t frac,
                   int32_t readable);
