// The end of a precompiled module's command, and statement texts that a
// precompiled module keeps in host variables. Both read the module's own
// tables (module_tables.h); the call interface has none.
#pragma once

#include <cstdint>

struct sqlcatype;
struct sqlxatype;

// The end of a precompiled command: with profiling the client clock is
// added up; a kernel restart (sqlcode 800) is answered by a new connect and
// reported as runtime error 45, the session keeping the new reference; a
// trace file reopened for the command (state 1) is closed again (state 9);
// in ANSI mode the SQLSTATE is set; in ORACLE and ZEPHY mode -4000 becomes
// 0, -813 becomes -1034, -804 -1007, -809 -1405, and a result 0 with both
// sqlwarn0 and sqlwarn3 set becomes -1008 (sqlwarn3 cleared, sqlwarn0 too
// when no other flag is set); ORACLE mode also clears a sqlwarn0 that no
// other flag backs and turns 100 into 1403.
void p01xcmdclose(sqlcatype* sqlca, sqlxatype* sqlxa);

// The statement text from host variable `variable` of the module's
// host-variable table into the order packet; *length is the text length.
// The variable's address by the entry's kind: 0 the stored address, 2 a
// structure member (the offset that the entry holds in place of an
// address, added to the address of the structure entry that `link`
// names), 3 the address stored behind the entry's address; any other kind, or no address, raises runtime error 24.
// An error of the copy is raised behind the command trace.
void p01xgethostvariable(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t variable, int32_t* length);

// The same for the host variable that parameter `parameter` (1 for the
// first) of the module's current statement names.
void p01xpagethostvariable(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t parameter,
                           int32_t* length);

// The copy: nothing but *length 1 when *error is already set. The text's
// length by the variable's host type in the type table: 6, 8 and 10 the
// declared length without trailing blanks; 7 up to the first zero byte
// within the declared length (within 8240 when that is 0); 15 the 16-bit
// and 20 the 8-bit length in front of the characters; any other type sets
// *error to 60 and copies nothing. A text of 8239 characters or more is
// cut to its first 60 and sets *error to 3. The characters go to the
// start of the order text with a blank behind them (the text length and
// *length become length + 1), every line feed turned into a blank.
void p01xptrgethostvariable(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t variable,
                            int32_t* length, uint8_t* error, const void* address);
