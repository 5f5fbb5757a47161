// Mass fetch: the first single-row FETCH of a result set becomes one order
// that asks the kernel for up to 250 rows; the reply is kept in the
// result set's entry of the mass-fetch table (areas.h), and the following
// FETCH NEXT, FIRST, LAST, PREV, SAME and POS of the same result set are
// answered from that copy without an exchange, for as long as the wanted
// row lies in it. Every answered row looks to the rest of the runtime like
// the reply to a single-row fetch: the stored reply's headers, no text, the
// row as the variable part.
//
// The statement layer calls the p12 hooks around every parse and execute
// of the call interface: before a parse (the fetch kind of a FFETCH into
// the descriptor), after it (the result set's entry), before an execute
// (whether the order goes out at all), after every execute (result-set
// bookkeeping) and after a mass order (its reply stored and its first row
// delivered). A FFETCH is a FETCH of statement kind 12 or 13.
//
// Orders and replies (execute orders):
//   request  the variable part begins with an i16 row count: 250 for a mass
//            fetch, the descriptor's sqlloop for an array fetch; the kind
//            byte of the parse id in the text is 43;
//   reply    text: the 12-byte result-set id (the parse id of the query);
//            variable part: the count part (value_moves.h), an i16 count r
//            of rows, r rows of the descriptor's row length sqloutlen, and
//            whatever follows them.
// A reply whose rows do not lie inside its variable part is refused with
// runtime error 30, as every reply that cannot be right.
//
// Positions in an entry (next, end, first row, rest) are 1-based positions
// in the stored reply's text and variable part; row numbers count from 1.
#pragma once

#include <cstdint>

struct sqlcatype;
struct sqlxatype;
struct sqldatype;
struct sqlca_mfetch_entry;

// Rows a mass order asks for.
inline constexpr int16_t mfetch_rows = 250;

// What the check before an execute decided.
inline constexpr int16_t mfetch_send_none = 0;   // the reply was built from the stored rows
inline constexpr int16_t mfetch_send_order = 1;  // send the order as usual
inline constexpr int16_t mfetch_send_store = 2;  // send it and store the reply afterwards

// The caller's record of one execute.
struct mfetch_record {
  int16_t resultset_number;
  int16_t entry;       // 1 to 18
  int32_t position;    // the row of a POS
  int16_t fetch_kind;  // cursor_statements.h
  int16_t may_send;    // 1 = the order may go to the kernel
  int16_t row_length;
  int16_t spare;
};
static_assert(sizeof(mfetch_record) == 16);

// ---- The descriptor's words ------------------------------------------------------------

// Entry number and fetch kind into the descriptor (words 24 and 26), in SQL
// modes 1 to 5; nothing without a descriptor or in mode 0.
void p12putsqlkano(sqlcatype* sqlca, sqldatype* sqlda, int16_t entry, int16_t fetch_kind);
// The same words back (0 and 0 in mode 0 or without a descriptor), and the
// row length sqloutlen (0 without a descriptor).
void p12getsqlkano(sqlcatype* sqlca, const sqldatype* sqlda, int16_t* entry, int16_t* fetch_kind,
                   int16_t* row_length);

// ---- The hooks of the statement layer ----------------------------------------------------

// Before a parse: *plain := 1 and the descriptor's words 0 and 0; for a
// FFETCH the FETCH is analysed, its fetch kind goes into the descriptor and
// *plain := 0; a POS with a literal keeps the first unsigned integer of the
// text as the module area's fetch position (0 when the text holds none).
void p12bbparsen(sqlcatype* sqlca, sqlxatype* sqlxa, sqldatype* sqlda, int16_t* plain);

// After a successful parse: a plain FETCH (parse-id kind 42) of a result
// set that a mass fetch serves raises runtime error 69; a FFETCH (*plain 0)
// gets the entry of its result set (the reply's variable part, bytes 13 to
// 24), a new one when none is in use for it (runtime error 54 when all are
// taken, and the parse id's kind becomes 43). *row_length receives the
// descriptor's row length.
void p12baparsen(sqlcatype* sqlca, sqlxatype* sqlxa, sqldatype* sqlda, int16_t plain,
                 int16_t* row_length, unsigned char* parsid);

// Before an execute whose input values are in the order: *send as above.
// A query that runs again (kinds 44 and 114) starts its entries anew; a
// single-row FFETCH (kind 43, sqlloop 0) is answered from its stored rows
// or becomes a mass order; an array fetch (kind 43, sqlloop above 0) gets
// its row count in front of the values.
void p12bexecute(sqlcatype* sqlca, sqlxatype* sqlxa, sqldatype* sqlda, int16_t* send,
                 mfetch_record* record, const unsigned char* parsid);

// After every execute (p01bafterexecute).
void p12baexecute(sqlcatype* sqlca, sqlxatype* sqlxa, const unsigned char* parsid);

// After an execute with send 2: a reply with rows is stored and its first
// row delivered (p01bnewmfetch); a reply of ROW NOT FOUND marks the result
// set's end in its entry, so that the rows still stored answer what lies
// before it.
void p12bgetmfetch(sqlcatype* sqlca, sqlxatype* sqlxa, sqldatype* sqlda, mfetch_record* record);

// ---- The table and the stored rows ----------------------------------------------------------

// Clears entry `entry` (1 to 18) for a new result set: in use, every number
// 0, rows available 1, the result-set id zero; gives it its reply copy when
// it has none (the copy stays absent when the allocation failed).
void p01mfentryinit(sqlcatype* sqlca, int32_t entry);

// Positions the entry for the record's fetch kind and answers
// (p01bnextrecord); the entry's last fetch kind becomes the record's. A
// SAME without a row raises runtime error 70, another kind than 1 to 8
// runtime error 27; both leave the entry as it was.
void p01bsearchnextrec(sqlcatype* sqlca, sqlxatype* sqlxa, mfetch_record* record, int32_t entry,
                       int16_t* send);

// The answer: ROW NOT FOUND (100, "ROW NOT FOUND     ") when no row is
// available; the mass order (*send 2) when the row must come from the
// kernel, or sqlcode -8 when the record may not send; otherwise the row at
// the entry's next position (*send 0).
void p01bnextrecord(sqlcatype* sqlca, sqlxatype* sqlxa, mfetch_record* record, int32_t entry,
                    int16_t* send);

// Stores the mass reply in the order packet (return code 0) in the record's
// entry and delivers its first row (for LAST and PREV its last one). A
// reply without result-set id raises runtime error 51, one of another
// result set runtime error 6; a reply without rows becomes ROW NOT FOUND.
void p01bnewmfetch(sqlcatype* sqlca, sqlxatype* sqlxa, mfetch_record* record);

// A mass order of the record's kind answered by ROW NOT FOUND: no row
// follows in that direction (for FETCH and NEXT behind the stored rows the
// result set's total is known then).
void p01bmfetchend(sqlcatype* sqlca, const mfetch_record* record);

// Result-set bookkeeping after an execute whose reply has return code 0 or
// 100: a plain FETCH (kind 42) whose reply names a result set that a mass
// fetch serves raises runtime error 69; a CLOSE (kind 40) frees the entry
// of the result set its reply names; a query (kinds 44 and 114) gives its
// entry the row count of the reply as the result set's total.
void p01bafterexecute(sqlcatype* sqlca, sqlxatype* sqlxa, const unsigned char* parsid);

// Frees the entries of a query's parse id (kinds 44 and 114) that is being
// dropped.
void p01bdrop_parsid(sqlcatype* sqlca, sqlxatype* sqlxa, const unsigned char* parsid);

// ---- Between the hooks and the table ---------------------------------------------------------

// Entry n (1 to the sqlmfcount entries in use), or nullptr.
sqlca_mfetch_entry* mfetch_entry(sqlcatype* sqlca, int32_t n);
// The entry in use whose result-set id is `id` (never a zero id), or 0.
int32_t mfetch_entry_with_id(sqlcatype* sqlca, const unsigned char* id);
// The first free entry, or 0.
int32_t mfetch_free_entry(sqlcatype* sqlca);
// Takes entry n for a new result set of `id` (p01mfentryinit, the next
// result-set number, no total, no fetch served yet); runtime error 77 and
// the entry free again when it has no reply copy.
bool mfetch_take_entry(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t n, const unsigned char* id);
// Makes the execute order in the packet a mass order for `rows` rows (the
// kind 43 in its parse id, the count in front of the values); runtime error
// 50 when the two bytes do not fit.
void mfetch_mass_order(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t rows);
// The position of a POS with a parameter: the number in the execute's
// variable part from its second byte; 1 for an empty part, 0 for one that
// holds no number.
int32_t mfetch_parameter_position(sqlcatype* sqlca);
