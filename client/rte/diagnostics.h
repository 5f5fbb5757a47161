// The diagnostic file of the runtime environment: every part of the client
// stack below the SQL runtime reports its errors and traces here, and the
// system's text for an error number.
#pragma once

#include <cstdint>

struct tm;

// One diagnostic message. Levels 6 and 7 are severe internal errors (also
// written to standard error without the prefix), 8 ordinary errors and
// warnings, 9 debugging traces (written only while the debug level is above
// 0). `msgno` is a negative message number; the format carries its own line
// end. The line goes to the file named by SQLADIAG, else to
// "$DBROOT/wrk/<user>/appldiag" once `sqlinit` has run, else to standard
// error without prefix. Never fails towards the caller. No heap use, so that
// signal catchers may call it.
void sqlrtemsg6(int32_t msgno, const char* format, ...) __attribute__((format(printf, 2, 3)));
void sqlrtemsg7(int32_t msgno, const char* format, ...) __attribute__((format(printf, 2, 3)));
void sqlrtemsg8(int32_t msgno, const char* format, ...) __attribute__((format(printf, 2, 3)));
void sqlrtemsg9(int32_t msgno, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The system's text for the current errno, or "ERRNO %d" (a static buffer,
// overwritten by the next such call) when the number has no text.
const char* sqlerrs();

// The system's text for `errnum`, or nullptr when the system's table of
// error texts has no entry for it (0, negative, beyond the table, or a gap).
const char* sql_errno_text(int errnum);

// The debug level (0 at start; nothing in the program changes it). The
// setter exists for tests and debugging sessions.
int32_t sql22_debug_level();
void sql22_set_debug_level(int32_t level);

// Signal catchers that write diagnostic messages bracket their work with
// these, so that the writer then takes the local time without the C
// library's time-zone lock (the interrupted code may hold it); it adds the
// UTC offset that the last message outside a catcher found.
void sql22_signal_enter();
void sql22_signal_leave();

// Broken-down UTC time of `seconds` since 1970 (Gregorian calendar), worked
// out without the C library, so that a signal catcher may use it. Fills
// year, month, day, hour, minute and second; the other fields are 0.
void sql22_civil_time(int64_t seconds, struct tm* out);
