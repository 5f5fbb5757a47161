// Statement profiling: with the runtime option R (or Z, which counts only
// the client's own processor time), the runtime counts how often each
// statement of a program runs and how many client milliseconds it takes,
// and keeps the figures in the database itself, in the table SYSPROFILE:
//
//   USERNAME CHAR(18), PROGNAME CHAR(18), MODNAME CHAR(18),
//   LANGUAGE CHAR(12), LINENO FIXED(7), PARSEID CHAR(12) BYTE   (the key)
//   STMBEGIN CHAR(40), RUNDATE DATE, RUNCOUNT FIXED(10), SECONDS FIXED(12,3)
//
// One row per program, module, language, source line and parse id. The
// orders that keep the table are plain statements of message type 23,
// sent straight on the session's reference, past the order interface and
// its trace: after a connect the program's old rows are deleted, after
// every profiled statement its row is updated, or inserted when it is not
// there yet, the table being created when it is missing too.
//
// Every value written between single quotes has its single quotes doubled
// (user, program and module names as well as the statement's beginning),
// so that no name can end the literal early and change the statement.
//
// The orders use the communication area's order packet; the reply of the
// statement being profiled has been read by then. The callers turn the
// last reply into runtime errors (p03sysproferror, order_interface.h).
#pragma once

#include <cstdint>

struct sqlcatype;
struct sqlxatype;
struct order_packet;

inline constexpr int profile_statement_size = 40;  // the statement's beginning
inline constexpr int profile_name_size = 18;       // user, program and module names

// Deletes the rows of (user, program, language): the DELETE order, its
// request and receive. *result is the runtime environment's result byte
// (0 = the reply is in the packet).
void p16init(int32_t reference, const char* sender_id, order_packet* packet, const char* user,
             const char* program, int16_t language, uint8_t* result);

// Records one run of a statement: UPDATE of its row; when the kernel
// refuses that, INSERT with RUNCOUNT 1; when that is refused too, CREATE
// TABLE and the INSERT once more. *result is that of the last exchange; a
// failure of the runtime environment ends the sequence there. The reply's
// return code stays in the packet for the caller.
void p16prof(int32_t reference, const char* sender_id, order_packet* packet, const char* user,
             const char* program, const char* module, int16_t language, int32_t line,
             const unsigned char* parsid, const char* statement, int32_t milliseconds,
             uint8_t* result);

// The texts, each into the packet's text with its text length; every one
// ends with a blank that the length includes. p16key appends the key part
// that UPDATE and INSERT share.
void p16del(order_packet* packet, const char* user, const char* program, int16_t language);
void p16upd(order_packet* packet, const char* user, const char* program, const char* module,
            int16_t language, int32_t line, const unsigned char* parsid, int32_t milliseconds);
void p16ins(order_packet* packet, const char* user, const char* program, const char* module,
            int16_t language, int32_t line, const unsigned char* parsid, const char* statement,
            int32_t milliseconds);
void p16cre(order_packet* packet);
void p16key(order_packet* packet, const char* user, const char* program, const char* module,
            int16_t language, int32_t line, const unsigned char* parsid);

// Copies the first `length` (0 to 36) characters of a 36-character literal
// into `text` from the 1-based `position`.
void p16strcpy(unsigned char* text, int16_t position, int16_t length, const char* literal);

// The order header of a profiling order: message type 23, message code 0,
// swap kind 2, the sender id; lengths, return code and error position 0.
void p16packetinit(const char* sender_id, order_packet* packet);

// Request and, when that succeeded, receive on the session `reference`. A
// reply whose lengths pass the bytes received counts as a broken
// connection (result 1), so that nothing of it is read.
void p16exe(int32_t reference, order_packet* packet, uint8_t* result);

// The end of a profiled statement for the current session: records the
// run (under the parse id, or under the statement's first 12 characters
// when the parse id is all zero bytes) with the session's user, the module
// area's program name, `module` (18 characters) and language, `line` and
// the client milliseconds, and reports the outcome through
// p03sysproferror. Nothing is sent on a session without a kernel
// connection, and an error that the statement itself left in sqlcode is
// not replaced by the outcome of its profiling.
void p16record(sqlcatype* sqlca, sqlxatype* sqlxa, const char* module, int32_t line,
               const char* statement, const unsigned char* parsid);
