// Operating-system commands: sqlexec runs one command line through the
// system's command shell, waiting for it or starting it in the background.
// The SQL runtime's EXEC command reaches the system through it and hands the
// shell's wait status back to its own caller.
#pragma once

#include <cstdint>

// Modes of sqlexec (any other value behaves like sql_exec_sync).
constexpr uint8_t sql_exec_async = 0;      // started in the background
constexpr uint8_t sql_exec_sync = 1;       // the caller waits for the shell
constexpr uint8_t sql_exec_sync_same = 2;  // refused

// Result bytes of sqlexec.
constexpr uint8_t sql_exec_ok = 0;
constexpr uint8_t sql_exec_failed = 1;
constexpr uint8_t sql_exec_not_supported = 6;

// Runs the command text of `command` (a 512-character blank-padded field;
// the text is the field without its trailing blanks) through the shell.
// Mode 0 starts it in the background (" &" is appended unless the text
// already ends with "&"; a field of blanks runs the empty command in either
// mode) and returns as soon as the shell has started it;
// mode 2 is refused with result 6; every other mode waits for the shell.
// While the shell runs, SIGCHLD has its default action; the previous
// disposition is restored afterwards. `result` is 0 ok, 1 failure, 6 mode
// not supported; `errtext` (40 characters, blank-padded) holds the reason of
// a failure, blanks otherwise; `status` is the shell's wait status (a
// command that exits with code 3 gives 3 * 256), 0 when nothing was run.
void sqlexec(const char* command, uint8_t mode, uint8_t* result, char* errtext, uint16_t* status);
