// LONG values: the values of kernel data types 11 to 14 (32-byte LONG
// descriptors) and 19, 20 (48-byte ones) travel in pieces of their own,
// input through put-value orders (message type 28) and output through
// get-value orders (message type 29), each order carrying the descriptors
// it concerns and each reply carrying them back. The exchange is fixed in
// the stand-in kernel's kernel/long_values.h; in short:
//   - a piece's position is its first byte's 1-based position in the
//     variable part of the packet that carries it;
//   - the kernel asks for more input by answering with the descriptors of
//     the values still open (mode 3) behind the count part; none: the
//     input is complete and the statement has run;
//   - a reply carries descriptors only with text length 0 or 30;
//   - a value ends with a piece in mode 2, which the runtime writes only
//     for an empty piece: a non-empty value is ended by offering an empty
//     one (the driver's closing put); a descriptor in mode 5 ends the input.
//
// The state of the exchange is the long-column area of the sqlca (areas.h),
// which the value moves fill when they record the LONG fields of an
// execute (value_moves.h): entry k of its host-variable entries belongs to
// descriptor entry k, numbered from 1 in the order the fields were met.
//
// Input. The execute sends the first LONG parameter's host value: its first
// piece in the execute order itself, behind the row, the rest in put-value
// orders of at most 8000 bytes of data each; the value stays open. The
// caller then offers each further piece, and finally an empty piece, by
// p10putlongdata (call_interface.h), which answers with the parameter that
// expects the next piece, 0 once the kernel has the whole input and has run
// the statement.
//
// Output. After an execute or fetch reply with LONG columns, every column
// that the reply holds complete and the first one that it does not are
// read into their host variables (the others wait for p10getlongdata);
// what a piece brings beyond a host variable is kept in the long-column
// buffer for the caller's next step. A truncated value raises the warning
// of the truncation (sqlwarn0, sqlwarn1) and puts the value's length into
// the indicator; without an indicator it is runtime error 73. The caller
// reads further pieces with p10getlongdata, which hands the kept bytes over
// first and asks the kernel only when they are used up.
//
// Every length and position of a reply is checked against the reply before
// anything is copied; a reply that cannot be right is runtime error 30 and
// ends the transfer.
#pragma once

#include <cstdint>

struct sqlcatype;
struct sqlxatype;
struct sqldatype;

// The record of one LONG step, held by its caller (28 bytes).
struct long_record {
  int16_t trace_number;      // row of the value trace
  int16_t next_parameter;    // 0 when the input is complete
  int16_t order_position;    // position of the current descriptor in the packet
  uint8_t more;              // 1 while more of the host value is to move
  uint8_t mode;              // value mode of the piece
  int16_t piece_position;
  int16_t piece_length;
  int32_t host_position;     // next position within the host value, from 1
  int32_t host_length;       // of the host value
  int32_t truncated_length;  // the length of a value cut at the host variable
  int16_t prefix;            // length-prefix size of the host variable: 0, 1, 2, 4
  uint8_t conversion_error;  // runtime error to report (13: truncation)
};
static_assert(sizeof(long_record) == 28);

// Longest LONG data an order carries: a piece ends before this position.
inline constexpr int32_t long_piece_room = 8000;

// Every field but the truncated length 0, then value mode 3.
void p01lvcinitrec(long_record* record);

// The descriptors in a put-value reply: when its return code is 0, its text
// length 0 or 30 and its variable part longer than 11 bytes, *count is the
// i16 at offsets 11 and 12 of the variable part and *position 11 (the count
// word's offset; the descriptors follow it); otherwise both 0.
void p01lg_lvc_maxi(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t* position, int32_t* count);

// The host value's length and length-prefix size for the current
// host-variable entry into the record (position 1, more 1); `input` 1 for
// an input value, 0 for output.
void p01lg_hostinfo(sqlcatype* sqlca, sqlxatype* sqlxa, long_record* record, uint8_t input);

// After the input value moves of an execute that recorded LONG input
// fields (sqlcode 0): sends the execute order with the first LONG value's
// first piece, and that value's further pieces, as put-value orders; then
// leaves the order packet as an execute reply with return code 0, which the
// statement layer does not send again (the long-column area's completion
// byte is 1) and whose processing finds the kernel's row count kept.
void p01lilvconerecord(sqlcatype* sqlca, sqlxatype* sqlxa, const unsigned char* parsid);

// One input step of the call interface: the host value of LONG input entry
// *number (from 1) into put-value orders; an empty host value ends the
// value. When the entry's host length is 0 (nothing of it offered) and
// `also` names a later entry, that entry's host value follows in the same
// order. *flag is 1 while the order is being built.
void p01lpodbcdata(sqlcatype* sqlca, sqlxatype* sqlxa, long_record* record, int16_t* number,
                   int16_t also, uint8_t* flag);

// After an execute or fetch reply with LONG output columns (sqlcode 0):
// the columns it holds complete and the first it does not go into their
// host variables; a truncation sets sqlwarn0 and sqlwarn1.
void p01loutputlvc(sqlcatype* sqlca, sqlxatype* sqlxa);

// One output step of the call interface for LONG output entry `n` (from 1):
// the bytes kept for it first, then pieces from the kernel, into its host
// variable.
void p01lgodbcdata(sqlcatype* sqlca, sqlxatype* sqlxa, long_record* record, int16_t n);

// Reads output entry `n` into its host variable (`first` 1: afresh, 0: a
// continuation behind what the record's host position says is there).
void p01l_onecol_getlvc(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t n, int16_t* trace_number,
                        uint8_t first, long_record* record);

// The call interface's steps behind p10putlongdata and p10getlongdata, on
// a long-column area with LONG input (or output) recorded; *number is the
// descriptor entry (parameter or column number, from 1) of `sqlda`, whose
// host variable the step takes.
// Put: offers that parameter's host value (an empty one ends the value);
// when another value is open, that one ends first, with nothing more of
// it. *number becomes the parameter that expects the next piece, 0 once
// the kernel has the whole input (or after an error).
void long_put_step(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t* number, sqldatype* sqlda);
// Get: reads the next piece of that column into its host variable; a
// column in progress before stops. *number stays while data remain,
// becomes -number when the column is complete and another LONG column
// follows (which starts: its first piece is read into its host variable),
// 0 after the last.
void long_get_step(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t* number, sqldatype* sqlda);

// Copies the counts and current entries of the long-column area into their
// saved copies, and back.
void p01lsavecounters(sqlcatype* sqlca);
void p01lrestorecounters(sqlcatype* sqlca);

// ---- Trace lines (trace kinds 3 and 5 only) --------------------------------------------

// "HOSTVAR LENGTH :  " and the host length; with a value length of 0 or
// more, "      LONGVAR LENGTH :  " and that length.
void p01ltrhostlen(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t host_length, int32_t value_length);
// "INPUT  : " (kind 0), "OUTPUT : " (1) or "------ : ", then "LONG VARCHAR
// FROM TO POSITION :     ", the first position, a hyphen and the last;
// nothing for a count of 0 or less.
void p01ltrfromto(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t kind, int32_t first,
                  int32_t count);
// "VALUE  :FIRST PART" (a piece longer than 20 bytes) or "VALUE  :", a
// colon at position 48 and the piece's first bytes from position 49, or
// "?" there for a value the trace hides (a password's).
void p01lvalfirstfromto(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t datatype,
                        const unsigned char* piece, int32_t length, uint8_t hidden);
// "VALUE LENGTH   :  " and the length.
void p01ltrvaluelength(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t length);
// "WARNING: TRUNCATED ***** MAX LENGTH    :   " and the length.
void p01ltrtrunc(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t length);
// For label kind 4 a line of nine hyphens and the row's line; otherwise the
// value label line of `name` (32 characters) and `number`.
void p01lvaltraceinit(sqlcatype* sqlca, sqlxatype* sqlxa, const char* name, int16_t number,
                      int16_t label);
// Appends `value` right-aligned in 5 digits below 100000, 7 below
// 10000000, else 10, and three blanks.
void p01lputchr12(sqlcatype* sqlca, int32_t value);
