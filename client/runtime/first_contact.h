// First contact: before any statement runs, a communication area and its
// module area pass the first-contact check. The first time it meets a
// communication area it initialises the whole context (result fields,
// sender id, start of the runtime environment, virtual files, the eight
// session entries from the stored connect parameters, the runtime options,
// the mass-fetch table and the long-column area); the first time it meets a
// module area it initialises the module part. Here too: the long-column
// area's allocation, the mass-fetch reset and the halt after invalid
// runtime options.
//
// The halt finishes the runtime environment and the process goes on. From
// then on the runtime refuses every call of the process with the halt's
// runtime error (36, sqlcode -883, with the option analysis's text), so
// that nothing runs on a finished runtime environment: the first-contact
// check refuses at once, and the reset before each order (p03sqlcaareainit)
// sets the error, so that no order is sent.
#pragma once

#include <cstdint>

struct sqlcatype;
struct sqlxatype;
struct sqlca_session_entry;

// The first-contact check. Copies the module language into the image; when
// the module area lacks its eye-catcher, initialises the communication area
// (only when that lacks its own) and the module area and sets the check
// word to 0; otherwise sets it to 1 and caps sqlmfcount at 18. After a halt
// it only sets the halt's error and the check word 1.
void p01xcheck(sqlcatype* sqlca, sqlxatype* sqlxa);

// The global initialisation, once per communication area.
void p01_g_init(sqlcatype* sqlca, sqlxatype* sqlxa);
// The module initialisation, once per module area.
void p01_l_init(sqlcatype* sqlca, sqlxatype* sqlxa);

// Process start through the runtime environment with the component
// character (the runtime passes 'R'). Ends the process with exit code 1
// and a line on standard error when DBROOT is missing (and SQLADIAG unset)
// or no user name is found.
void p03sqlinit(sqlcatype* sqlca, char component);

// Operating-system kind: the runtime environment's 0 to 4 stored as 1 to 5;
// any other answer leaves *kind as it is.
void p03sqlos(int16_t* kind);

// Resets the eight session entries and presets them from the stored connect
// parameters 1, 2, ... until one has no user.
void p03gaxuserinit(sqlcatype* sqlca);
// Resets one session entry (reference 0, blanks, -1 for the unset numbers).
void p03sessionreset(sqlca_session_entry* entry);
// Copies stored entry `index` into session entry `session` (1 to 8); a
// missing file or entry leaves the session entry as it is.
void p03sqlgetuser(sqlcatype* sqlca, int16_t index, int16_t session);

// Stores `code` as the exit code and finishes the runtime environment
// without ending the process. Every later call of the runtime is refused.
void p01xhalt(uint8_t code);
// True once the runtime environment has been halted.
bool p01xhalted();
// After a halt: sets the halt's runtime error in `sqlca` and returns true;
// otherwise false and nothing changes.
bool p01xhaltcheck(sqlcatype* sqlca);

// Resets the mass-fetch table: counter 0, second word 1, every entry free
// with result-set number 0 and a zero result-set id. Reply copies already
// allocated stay allocated and stay marked as allocated.
void p01xbinit(sqlcatype* sqlca);

// Gives mass-fetch entry `entry` (1 to 18) its 8280-byte reply copy when it
// has none yet; another number or a failed allocation changes nothing.
void p01xballocate(sqlcatype* sqlca, int32_t entry);

// Gives `sqlca` a long-column area when it has none (runtime error 66 when
// that fails) and resets its head; gives the area its long-column buffer
// when it has none (runtime error 66 when that fails).
void p01elvcallocate(sqlcatype* sqlca, sqlxatype* sqlxa);

// Resets the long-column area's counters before an execute: the counts
// and current entries 0 (their saved copies too), the field last moved no
// LONG value, LONG data into the execute order, no column in progress;
// nothing without an area.
void p01dlvcinit(sqlcatype* sqlca);

// Frees the long-column area with its buffer and empties the pointer;
// nothing without an area.
void p01elvcfree(sqlcatype* sqlca);

// Prepares statement profiling on the current session after a connect
// (profile kinds 0 and 11 only): the first time for the session entry
// (its profile flag 1), the program's old rows are deleted from the
// profile table, and the flag is cleared once that has succeeded. A table
// that is not there yet has no rows to delete: its -4004 counts as done.
// The time the set-up takes does not count as the statement's client time.
// Nothing is sent on a session without a kernel connection, and an error
// that the connect left in sqlcode stays.
void p01xprofinit(sqlcatype* sqlca, sqlxatype* sqlxa);
