// The statement layer: one call-interface request becomes the orders the
// kernel needs. The statement goes into a fresh order (macros replaced,
// the statement classified), and the request/receive pairs of a plain
// statement, a parse, a describe, an execute (with the values of input and
// output host variables) and the re-parse of an array command run on the
// order interface, their replies read into the `sqlca` and the descriptor.
//
// Every exchange sends only while sqlcode is 0 (the order interface sends
// nothing once it is set); its trace lines and time trace still run.
#pragma once

#include <cstdint>

struct sqlcatype;
struct sqlxatype;
struct sqldatype;
struct loop_record;

// Statement kinds of the call interface's module area (word 4).
inline constexpr int16_t stmt_not_a_word = 0;
inline constexpr int16_t stmt_plain = 1;
inline constexpr int16_t stmt_connect = 2;
inline constexpr int16_t stmt_release = 9;        // COMMIT/ROLLBACK [WORK] RELEASE
inline constexpr int16_t stmt_describe = 10;      // DESCRIBE
inline constexpr int16_t stmt_fetch = 11;         // FETCH, also after DESCRIBE
inline constexpr int16_t stmt_ffetch = 12;        // FFETCH: a mass fetch asked for
inline constexpr int16_t stmt_ffetch_found = 13;  // FFETCH with its FETCH found
inline constexpr int16_t stmt_command = 16;       // an operating-system command

// Parse-id kinds (byte 10 of a parse id) the statement layer looks at.
inline constexpr uint8_t parsid_kind_no_execute = 1;
inline constexpr uint8_t parsid_kind_use_statement = 2;
inline constexpr uint8_t parsid_kind_release = 10;
inline constexpr uint8_t parsid_kind_refused1 = 30;
inline constexpr uint8_t parsid_kind_refused2 = 41;
inline constexpr uint8_t parsid_kind_mass = 43;
inline constexpr uint8_t parsid_kind_query = 44;
inline constexpr uint8_t parsid_kind_query_plain = 45;
inline constexpr uint8_t parsid_kind_array = 70;
inline constexpr uint8_t parsid_kind_query_array = 114;
inline constexpr uint8_t parsid_kind_query_array_plain = 115;

// ---- The statement text --------------------------------------------------------------

// Puts a statement into a fresh order of `message_type`: language 9, the
// statement SQL mode from velnomode, the text and an end sign "!" behind
// it (the request turns it into a blank), macros replaced and the
// statement classified (not for statement kind 16). A length below 1 is
// the text up to its first "!" outside single quotes (or its first zero
// byte, the end of a C string). A statement of 8240 characters or more,
// which leaves no room for the end sign, is refused with runtime error 3
// (-706) and nothing of it is copied. An execute without trace (message
// type 2, trace kind 1) copies nothing. *kind_position receives the
// position behind a FETCH's cursor name (0 otherwise).
void p11getsqcstm(sqlcatype* sqlca, int16_t message_type, int32_t length, const char* text,
                  int32_t* kind_position);

// The position (from 1) of the first "!" outside single quotes in text
// positions 1 to 8239, 0 when there is none. A doubled quote inside quotes
// is a quote of the text. The search ends at a zero byte too: *length is
// then the zero byte's position, so that a C string ends there.
void p11searchendsign(sqlcatype* sqlca, int32_t* length, const char* text);

// Replaces every macro reference ("%" and a number) of the order's text by
// its value, from position 1; stops when none is left, when sqlcode is set
// or when sqlwarn0 is no longer blank.
void p11_macro_substitution(sqlcatype* sqlca);

// Classifies the order's text and sets the statement kind of the module
// area (the table in the .cpp file); not for statement kind 16.
void p11_comtype_to_xakano(sqlcatype* sqlca, int32_t* kind_position);

// Completes a FETCH text with its INTO list, when sqlcode is 0: for kind
// 13 the first non-blank character becomes 'M'; from `position` " INTO "
// and one marker per result column (":A" for the first, ",:A" for each
// further one), each in a 6-character slot, then the end sign. The count
// is the descriptor's sqld in modes 1 and 2, the number found of the sqlxd
// in modes 4 and 5 (within its capacity), and 0 in other modes. A list
// that does not fit raises runtime error 50.
void p11fetchdescribe(sqlcatype* sqlca, const sqldatype* sqlda, int32_t position);

// Rewrites a DECLARE CURSOR text for an array command (parse-id kinds 44
// and 45 only): the SELECT behind DECLARE "name" CURSOR FOR becomes
// name(SELECT ...) FROM, with the name in front and a ")" before FROM.
// *cursor_name receives the name (18 characters), *declared 1 when the
// text was a DECLARE.
void p11declarecommand(sqlcatype* sqlca, uint8_t parsid_kind, char* cursor_name,
                       uint8_t* declared);

// ---- The exchanges -------------------------------------------------------------------

// Connect: the kernel connection and CONNECT order, the reply, time trace.
void p11connect(sqlcatype* sqlca);

// A plain statement: command trace, request, receive, row count and result
// table name, the reply into the sqlca, time trace; after a successful
// COMMIT/ROLLBACK ... RELEASE the session is released.
void p11statement(sqlcatype* sqlca);

// A parse: the parse id into `parsid` (runtime error 62 for kind 2), the
// parameters' or columns' descriptions into `sqlda` (none when it is
// null). `again` marks a repeated parse in the trace.
void p11parse(sqlcatype* sqlca, sqldatype* sqlda, unsigned char* parsid, uint8_t again);

// DESCRIBE of a FETCH's result table (statement kinds 11 and 13 only): the
// columns with their names into `sqlda`.
void p11describe(sqlcatype* sqlca, sqldatype* sqlda, unsigned char* parsid, uint8_t again);

// Executes `parsid` (not for parse-id kind 1) with the input values of
// `sqlda`, as many passes as its rows need, and moves the output values of
// each reply into it. After a successful execute of kind 10 the session
// is released. `first` marks the first execute of a statement (its
// command trace).
void p11execute(sqlcatype* sqlca, sqldatype* sqlda, const unsigned char* parsid, uint8_t again,
                uint8_t* first);

// Parses the statement again as an array command (not for parse-id kinds
// 43, 70, 114 and 115): the new parse id replaces `parsid`; *first := 0.
void p11checkarraycommand(sqlcatype* sqlca, int16_t dbno, int32_t length, const char* text,
                          sqldatype* sqlda, unsigned char* parsid, uint8_t* first);

// Row count and result table name of the reply: kind 0 plain, 1 parse, 2
// execute, 12 array.
void p11resultnget(sqlcatype* sqlca, int16_t kind);

// Fills `sqlda` from a parse or describe reply with a text part, in the
// dialect of the SQL mode (modes 1 and 3 the runtime's own); with names
// for statement kinds 11 and 13.
void p11_shortfield_parameter_put(sqlcatype* sqlca, sqldatype* sqlda, uint8_t again);

// Input values into the order (the descriptor's address recorded in the
// module area) and output values out of the reply, in the dialect of the
// SQL mode (foreign_descriptors.h).
void p11_isqcda_parameter_put(sqlcatype* sqlca, sqldatype* sqlda, loop_record* loop);
void p11_osqcda_parameter_put(sqlcatype* sqlca, sqldatype* sqlda, loop_record* loop);

// Prepares the loop record for an execute (the fetch group kept).
void p11initlooprec(loop_record* loop);

// ---- Trace lines ----------------------------------------------------------------------

// The 18-character label of an exchange: kind 1 parse, 2 execute, 3
// describe, 4 array parse, 5 put LONG, 6 get LONG; the AGAIN form when
// `again` is set. Only with the trace on.
void p11againtrace(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t kind, uint8_t again);
// "PARSEID: INPUT :  " (kind 1), "PARSEID: OUTPUT:  " (2) or
// "PARSEID:       :  " and the parse id as 24 hexadecimal digits.
void p11pparsidtrace(sqlcatype* sqlca, sqlxatype* sqlxa, const unsigned char* parsid,
                     int16_t kind);
// With a trace file open: a line of one blank and the 18 characters.
void p11trace(sqlcatype* sqlca, const char* text);
