// Connect, release and cancel of a session (dbno 1 to 8). A session becomes
// usable in two steps: the runtime environment opens a kernel connection for
// the session's server node and database, and the runtime then sends its
// own CONNECT order with user, scrambled password, SQL mode and session
// settings, followed by SET FORMAT. Release sends COMMIT WORK RELEASE and
// closes the kernel connection; cancel interrupts the order that runs on a
// session; dropping a parse id frees a parsed statement in the kernel.
//
// The connect values come from three places, in this order of precedence:
// the runtime options for session 1 (an option connect), the CONNECT call's
// arguments and statement, and the stored connect parameters read at first
// contact.
//
// Every operation works on the order packet area's current session.
//
// A connect in the order a caller runs it (the call interface's connect):
//   current session := dbno; session values and the CONNECT statement
//   analysed (connect_statement.h); p03putconnect; p03connect;
//   p03returncodeget. p03connect sends CONNECT and SET FORMAT: two orders.
// A release: p03release, one order.
#pragma once

#include <cstdint>

struct sqlcatype;
struct sqlxatype;

// The effective connect values of the current session.
struct connect_values {
  char user[18];
  unsigned char cryptname[24];
  char serverdb[18];
  char servernode[64];
  int16_t timeout;              // -1 unset
  int32_t cachelimit;           // -1 unset
};

// The effective values (see the header comment): for session 1 after an
// option connect the session area's values where it gives them, otherwise
// the session entry's; the cache limit of the session area when it gives
// one. The session entry's isolation level is brought up to date as well:
// for session 1 the session area's initial isolation, then its option
// isolation, replace it when they are set.
void p03gconninfo(sqlcatype* sqlca, connect_values* values);

// Builds the CONNECT order of the current session: the effective values,
// message code 0 (p03messcodeget), the terminal character set name, a
// fresh plain order and the text pieces:
//   CONNECT "user(18)"[ IDENTIFIED BY :A  ]<SQLMODE piece of 20>
//   [ ISOLATION LEVEL nn ][ TIMEOUT  n(12)][ CACHELIMIT n(12)]
//   [ TERMCHAR SET name(18)]
// and the 44-byte variable part: a zero byte, the 24-byte cryptname, a
// blank and the 18-character terminal id. A blank user raises runtime error
// 23 (the order is still built).
void p03putconnect(sqlcatype* sqlca);

// Opens the kernel connection of the current session when sqlcode is not
// negative and the session has none yet (no current session entry: runtime
// error 26, or 5 as p03nosessionerror says); the outcome goes through p03lzuerror (phase 1). Only a successful
// connect stores a reference in the session entry.
void p03_sqlconnect(sqlcatype* sqlca);

// The kernel side of a connect, when sqlcode is not negative: the process
// id, the command trace, the kernel connection (p03_sqlconnect) and the
// reply processing, then the CONNECT order (built by p03putconnect) with
// its trace, its request and its receive. A CONNECT that the kernel refuses
// (a code but 0 and -8002) releases the kernel connection and leaves the
// session in state 3; one that cannot be built leaves no kernel connection
// open either.
void p03sendconnect(sqlcatype* sqlca, sqlxatype* sqlxa);

// p03sendconnect, then connect kind 2; after an accepted CONNECT (sqlcode
// and reply code 0) the session's message code from the reply, SET FORMAT
// (and SET LANGUAGE for components other than 'R'), and runtime error 52
// when the last reply's code is not 0 while sqlcode is. The caller then
// moves the last reply into the communication area (p03returncodeget).
void p03connect(sqlcatype* sqlca, sqlxatype* sqlxa);

// SET FORMAT (message type 23 in modes 3, 4 and 5, else 0) when sqlcode is
// 0: command trace, request, and receive when the session is usable.
void p03setformat(sqlcatype* sqlca, sqlxatype* sqlxa);

// SET LANGUAGE with " ENG" when sqlcode is 0 and the component is not 'R'
// (this runtime's component is 'R': it is never sent).
void p03setlanguage(sqlcatype* sqlca, sqlxatype* sqlxa);

// When sqlcode is not negative: COMMIT WORK RELEASE, request, receive when
// the session is usable, and the reply moved into the communication area
// (a commit that fails is reported). Then always p03sqlrelease.
void p03release(sqlcatype* sqlca);

// Releases the current session's kernel connection when it has one and
// maps the outcome (phase 4; no reference: runtime error 46, -807); the
// reference is empty afterwards.
void p03sqlrelease(sqlcatype* sqlca);

// Asks the kernel to cancel the order running on the current session and
// maps the outcome (phase 7; no reference: runtime error 46).
void p03cancel(sqlcatype* sqlca);

// Drops a parse id in the kernel (DROP PARSEID with the parse id as
// variable part) when sqlcode is not negative or is -8, the session has a
// reference, the kind byte is neither 1 nor 2 and the id is not all zero;
// the parse id is all zero afterwards in every case.
void p03dropparsid(sqlcatype* sqlca, sqlxatype* sqlxa, unsigned char* parsid);
