// The command trace: with the runtime trace on, every command the runtime
// sends is written to the trace file before it goes out: a separator line,
// for a connect the session's connect values, otherwise the statement text
// folded into lines of at most 80 characters. All trace lines of the
// runtime, and those the ODBC driver adds to the same file, go out through
// one writer that writes the trace area's current line as one record
// (p08vfwritetrace, trace_writer.h).
//
// The trace is on when the module area's trace kind is not 1 and a trace
// file is open; every operation here does nothing otherwise. Opening,
// closing and switching the trace file belong to the trace files.
//
// A password never reaches the trace: a statement text is written only up
// to an IDENTIFIED BY that a literal password follows, or to the PASSWORD
// keyword of a statement that sets a password (CREATE USER, ALTER USER,
// ALTER PASSWORD), and " ?" stands for the rest. The variable part of an order (a
// CONNECT's cryptname among it) is never written.
#pragma once

#include <cstdint>

struct sqlcatype;
struct sqlxatype;

// True when the trace is on for the module area.
bool command_trace_on(const sqlcatype* sqlca, const sqlxatype* sqlxa);

// Appends the first `length` characters of `text` (at most 18) to the
// current line when the length is above 0; with `write` set, then writes
// the line. A length of -1 with `write` writes a line of one blank.
void p08puttracename(sqlcatype* sqlca, sqlxatype* sqlxa, const char* text, int16_t length,
                     uint8_t write);

// Writes one whole line of `length` characters (1 to 80), from position 1.
void trace_put_line(sqlcatype* sqlca, sqlxatype* sqlxa, const char* text, int32_t length);

// The trace of the command about to be sent: a separator line (not before
// SET FORMAT); for a connect the lines of its session, SQL mode, server
// database, server node and cache limit; for every other command the
// statement text, behind "S" and the session digit for sessions above 1.
void p08cmdtrace(sqlcatype* sqlca, sqlxatype* sqlxa);

// Writes the statement text of the order packet, continuing the current
// line, folded into lines of at most 80 characters: a line that would pass
// the width ends behind the last ")", blank, ",", ".", "=", ">" or "*"
// within it. Trailing blanks and "!" are left out.
void p08varparttrace(sqlcatype* sqlca, sqlxatype* sqlxa);

// The lengths of a field from its 8-byte short field info: length, fraction
// and io length from bytes 3, 4 and 5; byte 3 zero: the io length is the
// 16-bit word in bytes 4 and 5 and the length one less; double-byte types
// 9 and 10 count two bytes a character; LONG types 11 to 14 have no
// fraction and an io length of length + 1.
void p08gsflength(const unsigned char* short_field_info, int32_t* length, int32_t* fraction,
                  int32_t* io_length);
