// Parameter input and result output: the values of a statement's input
// parameters move from the caller's host variables into the data part of
// an execute order, and the values of its output columns move from the
// reply's data part into the host variables, with the indicators and the
// row count; for one row or for an array of rows, several to a packet.
//
// Data part of an execute order or reply (the order packet's variable
// part, right behind the text, whose first 12 bytes are the parse id):
//   count field   11 bytes  request: array calls unless the parse id's kind
//                           byte is '+': a defined byte (0, or 255 for no
//                           value) and an 18-digit database number;
//                           reply: when its first byte is 1: the byte 1 and
//                           the number of rows as an 18-digit number
//   row count     i16       array calls only: rows in this packet; negative
//                           in a request when further packets follow
//   rows                    each field at its bufpos within the row
// Without an array, the single row's fields lie at their bufpos from the
// start of the data part in a request, and behind the count field in a
// reply.
//
// Bounds: a field whose description would put it outside the packet's 8240
// bytes of text and data is not written (runtime error 50 for input); an
// output field that the reply does not hold whole is not read (warning 32);
// a reply never makes more rows go into the host arrays than the caller's
// sqlloop rows (from sqloffset) hold.
#pragma once

#include <cstdint>

#include "client/runtime/descriptor_area.h"
#include "client/runtime/value_trace.h"

struct sqlcatype;
struct sqlxatype;

// The caller's record of one execute, set up by the statement layer before
// the first pass with every field 0 except done = 1 (p04loopinit).
struct loop_record {
  int32_t fetch_group;          // rows per group of a mass fetch (output; 1 without array)
  int32_t rows;                 // input: index behind the last row to send;
                                // output: rows asked for
  int32_t count_value;          // input: count field of a continuation packet (0 none);
                                // output: rows received so far
  int16_t done;                 // 1 when no further pass is needed
  int32_t row;                  // index of the next row
  int32_t output_start;         // first row of a precompiled module's array output
  int16_t continuing;           // input: 1 after the first pass; output: cleared to
                                // ask for another reply
  int16_t output_started;       // output: 1 after the first reply
  int16_t input_row_length;     // bytes of one input row, from the first row
  int16_t output_row_length;    // bytes of one output row
  uint8_t input_error;          // first conversion error of the input (runtime error)
  uint8_t output_error;         // first conversion error of the output
};

// Clears the record for an execute: everything 0, done 1; the fetch group
// stays.
void p04loopinit(loop_record* loop);

// One host variable of a field move.
struct host_variable {
  void* address;                // nullptr: none (runtime error 24)
  int16_t type;                 // host-variable type
  int32_t length;               // host length (0 = not given)
  int16_t length16;             // the same as 16 bits; digits for decimals
  int16_t frac;                 // host fraction
  int32_t room;                 // bytes of storage at address; 0 = not given
};

// Bytes of the count field and the row count word.
inline constexpr int32_t count_field_size = 11;
inline constexpr int32_t row_count_word_size = 2;
// Room that an output reply is tested against for one more row.
inline constexpr int32_t reply_row_room = 8000;

// Input values of one pass from the descriptor's entries 1 to sqln into the
// execute order in the order packet area (whose text holds the parse id).
// An entry's indicators are an array of one i32 per row at hostindaddr,
// except when hostindaddr names the entry's own hostindicator, which then
// serves every row (it is no array).
void p04sqldin(sqlcatype* sqlca, sqlxatype* sqlxa, sqldatype* sqlda, loop_record* loop);

// Output values of one reply into the descriptor's host variables and
// indicators; the row count into sqlerrd[2]; a reply without rows becomes
// ROW NOT FOUND (100).
void p04sqldout(sqlcatype* sqlca, sqlxatype* sqlxa, sqldatype* sqlda, loop_record* loop);

// ---- The passes over any dialect's entries ----------------------------------------------

// One entry of a descriptor for one row, as the passes see it whatever the
// dialect: its field description, its host variable with the bytes it may
// take, and its indicator.
struct value_field {
  colinfotype* info = nullptr;  // nullptr: the entry takes no part
  int16_t colio = 0;            // 0 input, 1 output, 2 both
  host_variable host{};
  void* indicator = nullptr;    // the row's indicator variable; nullptr none
  int16_t indicator_type = htype_int4;  // htype_int4: 32 bits; htype_int2: 16 bits
  int32_t input_indicator = 0;  // input without an indicator variable: its value
  uint8_t error = 0;            // the entry's host type maps to none: this error, no move
  char name[trace_name_width] = {};  // the trace name
};

// A dialect's entries: the sqlda-style header they follow (sqlloop,
// sqloffset, the maximum lengths), and the field of entry i (from 0) for
// a row of a pass in one direction.
struct value_entries {
  sqldatype* head = nullptr;
  void* descriptor = nullptr;
  int32_t count = 0;            // entries 1 to count
  void (*field)(sqlcatype* sqlca, void* descriptor, int32_t entry, int32_t row, bool output,
                value_field* f) = nullptr;
  bool single_row = false;      // never an array, whatever sqlloop says
  bool oracle = false;          // the ORACLE and ZEPHY rules (p04oradin, p04oradout)
};

// The passes of p04sqldin and p04sqldout over a dialect's entries. With
// `oracle`: without an array the parse id kind 43 always becomes 42; a
// reply whose total row count the rows received so far already reach, or
// that has no rows, ends the fetch with ROW NOT FOUND; sqlerrd[2] holds
// the reply's total row count; and a reply that had room for one more row
// but brought fewer than asked for ends the fetch after its rows.
void p04entriesin(sqlcatype* sqlca, sqlxatype* sqlxa, const value_entries& entries,
                  loop_record* loop);
void p04entriesout(sqlcatype* sqlca, sqlxatype* sqlxa, const value_entries& entries,
                   loop_record* loop);

// One input field: the host variable (with its indicator value) into the
// field at text length + row offset + bufpos of the order packet. `name`
// is the field's 32-character trace name; `error` holds the field's
// runtime error number (0 = none yet) and receives the first one.
void p04coltobuf(sqlcatype* sqlca, sqlxatype* sqlxa, colinfotype* info, const char* name,
                 const host_variable& host, int32_t indicator, int32_t row_offset,
                 int16_t field_number, uint8_t* error);

// One output field: the field at text length + row offset + bufpos of the
// reply into the host variable; *indicator receives -1 (NULL or invalid),
// -2 (exception value or overflow), the field length (truncated) or 0.
void p04colfrombuf(sqlcatype* sqlca, sqlxatype* sqlxa, colinfotype* info, const char* name,
                   const host_variable& host, int32_t* indicator, int32_t row_offset,
                   int16_t field_number, uint8_t* error);

// The row count of a data part of `length` bytes: 0 for an empty one
// (bytes used 0), 1 when its first byte is not 1 (bytes used 0), otherwise
// the 18-digit number behind the byte 1 (bytes used 11; -1 when it cannot
// be read).
int32_t p04rescount(const unsigned char* data, int32_t length, int32_t* used);
// p04rescount of the data at 1-based `position` of `buffer`.
int32_t p04prescount(const unsigned char* buffer, int32_t position, int32_t length,
                     int32_t* used);

// Raises runtime error `error` while a row is being converted: the order
// packet's lengths, return code, error position and first 70 bytes of text
// and data, and with the long trace the current trace line, survive it.
void p04err(sqlcatype* sqlca, sqlxatype* sqlxa, uint8_t error);

// With the trace on, writes the two lines of an invalid value: the host
// variable (its type, length and fraction) and the kernel field (data
// type, length, fraction), followed on the side of `direction` (1 input:
// the host variable, 2 output: the field) by up to 20 of the `readable`
// bytes at `value` in hexadecimal; the current trace line survives.
void p04invaliderr(sqlcatype* sqlca, sqlxatype* sqlxa, const void* value,
                   const colinfotype& info, int16_t host_type, int32_t host_length,
                   int16_t host_frac, int16_t direction, int32_t readable);

// LONG fields: a field of long kind 1 or 2 is recorded in the long-column
// area instead of being converted: a descriptor entry and a host-variable
// entry (the host variable, the field's colinfo, number and 1-based
// position `data_position` in the data part; row, indicator, indicator
// type and whether the trace hides the value are the caller's to complete). Input writes the template descriptor
// into the field. Both return the long kind when the field was taken as a
// LONG value, else 0 (and mark the area's field as no LONG value). Without
// a long-column area, or with all its entries in use, a LONG field raises
// runtime error 66.
uint8_t p04longin(sqlcatype* sqlca, sqlxatype* sqlxa, colinfotype* info, unsigned char* field,
                  const host_variable& host, int32_t data_position, int16_t field_number);
uint8_t p04longout(sqlcatype* sqlca, sqlxatype* sqlxa, colinfotype* info,
                   const unsigned char* field, const host_variable& host, int32_t data_position,
                   int16_t field_number);
