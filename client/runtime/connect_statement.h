// The analysis of a CONNECT statement and the two session operations of
// precompiled modules around it.
//
// Before the runtime builds its own CONNECT order (session_connect.h) it
// analyses the statement text the caller handed over: user and password,
// the SQL mode, the isolation level, the time-out, the cache limit and, in
// the ORACLE and ZEPHY modes, the database name of an AT or USING clause.
// The results go into the session entry of the current session, the
// session area and the communication area. The call interface (the ODBC
// driver, module language 9) passes user and password as the call's
// arguments and writes "CONNECT ? IDENTIFIED BY ? SQLMODE %s ISOLATION
// LEVEL %d"; precompiled modules take them from host variables or write
// them as words.
//
// The statement, as the scanner sees it after upper-casing outside quotes:
//   CONNECT user-part [IDENTIFIED BY password] [SQLMODE mode]
//     [LOCK NORMAL|EXPLICIT|IMPLICIT | ISOLATION LEVEL n] [TIMEOUT n]
//     [CACHELIMIT n] [AT name] [USING string]
// with the clauses in this order. Errors are runtime errors written behind
// the command trace (p08trruntimeerror): 4 for any fault of syntax, 71 for
// a session that is connected, 74 for a second, different SQL mode, 36 for
// a host variable of an unusable type. An error does not stop the analysis;
// the values taken before it stay in the session entry.
//
// In ORACLE and ZEPHY mode the AT and USING clauses set the connect kind 4
// and enter the module's table of database names (database_names.h); in
// other modes they are refused (runtime error 4).
#pragma once

#include <cstdint>

struct sqlcatype;
struct sqlxatype;

inline constexpr int connect_parameter_width = 40;

// Analyses the statement text of the order packet for the current session;
// does nothing when sqlcode is set. A text whose first word is not CONNECT
// is only upper-cased outside its quoted parts. Afterwards the text ends
// before the isolation clause, and the isolation level (when the session
// area gives an override) and the time-out follow in a fixed form.
void p08analyzeconnectstatm(sqlcatype* sqlca, sqlxatype* sqlxa);

// Module languages other than 9: the value of the current statement's next
// host variable as 40 characters, blank-padded; *counter counts the
// statement's host variables from its first one and is advanced past the
// one taken. Fixed character types 6, 8 and 10 give their declared length,
// C strings (7) up to their zero byte, types 15 and 20 the length in their
// first two bytes or first byte; any other type raises runtime error 36
// and copies nothing.
void p08getconparameter(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t* counter, char* value);

// Connect preparation of a precompiled CONNECT statement, when sqlcode is
// 0: in ORACLE and ZEPHY mode the session of the statement's database name
// is chosen first (p08bsetupsession); a current session number above 8
// raises runtime error 5; otherwise the analysis, the mark 3 in the
// statement's table entry (word 2) and a plain message type.
void p08nextsession(sqlcatype* sqlca, sqlxatype* sqlxa);

// After a precompiled statement whose parse id is of kind 10 (COMMIT or
// ROLLBACK ... RELEASE), when sqlcode is 0: releases the current session's
// kernel connection, in ORACLE and ZEPHY mode resets the connect kind, and
// leaves no session current.
void p08relsess(sqlcatype* sqlca, sqlxatype* sqlxa);
