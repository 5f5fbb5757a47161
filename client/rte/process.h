// The process layer of the runtime environment: start and finish of the
// runtime environment of a client process, the process-wide values the
// other parts read (installation root, default server database, user name),
// small questions about the process (system kind, process id, clock, date
// and time) and the exit code.
#pragma once

#include <cstdint>

// ---- Process values (valid after sqlinit) --------------------------------

// 0 until the first sqlinit, then 1 for the rest of the process.
extern int32_t sql01_initialized;
// Exit code of a terminating sqlfinish; 0 after the first sqlinit.
extern uint8_t sql01_return_value;
// DBROOT as read by the latest sqlinit, or nullptr when it was not set.
extern const char* sql01_dbroot;
// Default server database: SERVERDB, else DBNAME, else nullptr.
extern const char* sql01_dbname;
// Login name of the effective user (heap copy), nullptr after sqlfinish.
extern char* sql01_username;
// The caller's component name without trailing blanks (zero-ended).
extern char sql01_component[64 + 1];
// Heap copy (malloc) of the option text SQLOPT, made by the option
// analysis; sqlfinish frees it and sets it to nullptr.
extern char* sql01_opt_string;
// Seconds of the system clock at the first sqlinit.
extern int64_t sql02_start_time;

// ---- Hooks -----------------------------------------------------------------
// The process layer reaches the clock, the session table and the virtual
// files only through these slots. Each is empty (nullptr) or names a
// procedure without arguments. They are constant-initialised, so a module
// may fill them from a static initialiser, before main runs.

using sql01_hook = void (*)();

extern sql01_hook sql01_init_time;    // clock start; called once, first sqlinit
extern sql01_hook sql01_init_com;     // session table set-up; once, after the clock
extern sql01_hook sql01_finish_com;   // release every open session; every sqlfinish, first
extern sql01_hook sql01_finish_file;  // virtual files' finish; every sqlfinish, second

// Fills the session-table slots (either may be nullptr to leave it empty).
// Must happen before the first sqlinit to take part in the set-up.
void sql01_register_session_hooks(sql01_hook init_com, sql01_hook finish_com);
// Fills the virtual-files slot; the virtual files register at their set-up.
void sql01_register_file_finish(sql01_hook finish_file);

// ---- Operations -------------------------------------------------------------

// Starts the runtime environment. `component` is a 64-character blank-padded
// field; `cancel_address` names the caller's cancel byte or is nullptr (then
// SIGINT is left alone). Ends the process with exit code 1 after one line on
// standard error when DBROOT is missing (and SQLADIAG unset), no user name is
// found for the effective user id, or no memory is left for the user name.
void sqlinit(const char* component, uint8_t* cancel_address);

// Ends the runtime environment: releases the sessions, finishes the virtual
// files, restores SIGINT when sqlinit took it. A nonzero `terminate` then
// ends the process with the stored exit code (normal exit) and does not
// return; with 0 the option text and user name are freed and it returns.
void sqlfinish(uint8_t terminate);

// Stores the kind of this operating system: always 0.
void sqlos(uint8_t* kind);

// Stores the process id in *id and returns it.
int32_t sqluid(int32_t* id);

// Stores the exit code for a later terminating sqlfinish.
void sqlresult(uint8_t code);

// Suspends the process for that many seconds (nothing for 0 or less).
void sqlsleep(int16_t seconds);

// Seconds since the first sqlinit and the microseconds part of the clock.
void sqlclock(int32_t* seconds, int32_t* microseconds);

// Starts the clock: sql02_start_time becomes the current seconds. It fills
// the sql01_init_time slot.
void sql02_init_time();

// Local date as YYYYMMDD and time as 00HHMMSS; 8 digits each, unterminated.
void sqldattime(char* date, char* time);

// A hook for a dump of the runtime environment's state; does nothing.
void sqldumprte();
