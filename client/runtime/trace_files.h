// The runtime trace files: whether a trace file is open and under which
// name, its opening, closing and switching, the result and time lines
// written after each statement, and the slow-statement trace. The lines
// themselves go out through the one trace writer (trace_writer.h); the
// command trace of each order is command_trace.h.
//
// The trace is switched on by the runtime options (runtime_options.h: file
// name F, trace kind T, X or O, switch count Y, slow-statement seconds L)
// or by a caller that fills the trace area's name and kind before the
// first call (the driver's profile). The trace check at the
// start of every call opens the file; a file that cannot be opened raises
// runtime error 58 once and the trace stays off for the rest of the
// process.
//
// Trace files are virtual files of the runtime environment: text files,
// never written through a symbolic link and created not writable by
// others.
//
// The slow-statement trace: with a threshold of L seconds every statement
// is traced into the scratch file "SQLTMP.pct" first, and only the lines of
// a statement that took more than L seconds are copied into the real trace
// file.
//
// The switch: with a switch count of Y, after every Y statements the trace
// moves between a name ending in ".pct" and the same name ending in
// ".prot", each opened anew (emptied).
#pragma once

#include <cstdint>

struct sqlcatype;
struct sqlxatype;

// ---- The clock of the date and time lines ----------------------------------------------

// The runtime environment's local date (YYYYMMDD) and time (00HHMMSS), 8
// characters each and unterminated; the start and end of each order are
// taken through it. Tests put a clock of their own in its place; nullptr
// restores the runtime environment's (sqldattime).
using trace_clock = void (*)(char* date, char* time);
void p01xset_clock(trace_clock clock);
void p01xdattime(char* date, char* time);

// ---- The trace file -------------------------------------------------------------------

// Trace file states of the order packet area: from the first contact on 2;
// a precompiled command's end closes a file in state 1 and sets 9, and the
// next trace check opens it again for appending and sets 1.
inline constexpr int16_t trace_file_reopened = 1;
inline constexpr int16_t trace_file_kept_open = 2;
inline constexpr int16_t trace_file_closed_after_command = 9;

// At the start of every call-interface entry: the module language into the
// image, the result fields reset, a trace file closed after the last
// command opened again for appending, the module's trace kind from the
// trace area or the options, the trace file opened when none is and the
// kind is not 1 (the slow-statement trace set up first); a failed open
// leaves runtime error 58 and switches the trace off for good (file number
// 0, both trace kinds 1). With profiling the client clock is started.
void p01xtracefilecheck(sqlcatype* sqlca, sqlxatype* sqlxa);

// When sqlcode is not negative: opens the trace file named in the trace
// area (for overwriting; for appending when the trace file state is 9).
// A failure raises runtime error 58 (sqlcode -815) with the runtime
// environment's 40-character text at message positions 26 to 65 (sqlerrml
// 65) and stores the exit code 7.
void p01xvfopentrace(sqlcatype* sqlca);

// Closes the trace file when one is open; its file number becomes 0.
void p01xvfclosetrace(sqlcatype* sqlca);

// At the finish of a communication area: closes the trace file and, with
// the slow-statement trace, the real trace file; both file numbers 0.
void p01xfinishtrace(sqlcatype* sqlca);

// ---- After each statement -----------------------------------------------------------

// With the trace kind not 1 and a trace file open: the lines of the result
// table name, the row count (third sqlerrd, when not 0) and the error
// position (sixth sqlerrd, when not 0 for an error); with date and time
// lines on the seconds of the statement (fifth sqlerrd), its line when not
// 0, in ANSI mode the SQLSTATE line, the start and the end line; then the
// slow-statement trace's copy, or the count towards the next switch of the
// trace file.
void p01xtimetrace(sqlcatype* sqlca, sqlxatype* sqlxa);

// Counts a statement towards the next switch of the trace file: at the
// switch count the trace moves to the other name (".pct" and ".prot"),
// opened for overwriting. A name with neither ending, or a ".pct" name
// without room for ".prot" in its 64 characters, ends the switching; a
// file that cannot be opened raises runtime error 58 and ends the trace.
void trace_count_statement(sqlcatype* sqlca, sqlxatype* sqlxa);

// The ten-character forms of the runtime environment's date "YYYY-MM-DD"
// and time "00HH:MM:SS", blank-filled to 18 characters.
void p01x_p_date(const char* date, char* text);
void p01x_p_time(const char* time, char* text);

// The fifth sqlerrd: 0, or the seconds between the trace area's start and
// end time when both lie on the same date and the seconds exceed the
// slow-statement threshold.
void p01x_p_second(sqlcatype* sqlca);

// In ANSI mode: sqlcode 250, 300 and 320 become negative; sqlstate becomes
// the SQLSTATE of sqlcode ("00000", "01004" when sqlwarn1 is set, else
// "01003" when sqlwarn2 is set, for a result that is no error) followed by a
// zero byte.
void p01xsqlstateget(sqlcatype* sqlca);

// ---- The slow-statement trace --------------------------------------------------------

// With a positive threshold and the trace not yet set up: the trace
// area's name becomes the real trace file's, which is opened for
// overwriting, and the trace goes to the scratch file "SQLTMP.pct". A real
// trace file that cannot be opened raises runtime error 58 as the open
// does.
void p01xmaxsectrinit(sqlcatype* sqlca);

// After each statement, with the slow-statement trace set up: the scratch
// file is closed, its lines are copied into the real trace file when the
// statement was slow (fifth sqlerrd above 0), and it is opened again for
// overwriting, which empties it.
void p01xwrtrmaxsec(sqlcatype* sqlca, sqlxatype* sqlxa);

// Opens the scratch file for reading; a failure raises runtime error 58
// with its text and stores the exit code 7.
void p01xopentrmaxsec(sqlcatype* sqlca);

// Copies every line of the scratch file into the real trace file and
// closes the scratch file again. A failed write into the real trace file
// is the writer's failure (runtime error 59, trace off).
void p01xcopy_trmaxsec(sqlcatype* sqlca, sqlxatype* sqlxa);
