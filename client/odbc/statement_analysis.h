// What the driver reads from a statement text before the SQL runtime sees
// it. The driver never parses SQL: the first word of a text decides how it
// is run (at once, parsed and executed by parse id, or parsed as a query
// behind a cursor), a query is wrapped into a cursor declaration under the
// statement's cursor name, and the transaction words are recognised so
// that the statement functions can turn them into subtransaction
// commands. The scanner of statement_symbols.h serves the rest: the table
// name of a query, the table-type lists of the catalog functions.
//
// Also here: the two routines that write a driver line into the SQL
// runtime's trace file, and the driver's entry to the runtime's describe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/odbc/driver_records.h"

// ---- Statement kinds -----------------------------------------------------------------

// How a statement text is run.
inline constexpr int32_t order_direct = 1;     // sent at once, without parse id
inline constexpr int32_t order_prepared = 2;   // parsed once, executed by parse id
inline constexpr int32_t order_query = 3;      // declared as a cursor, parsed and described
inline constexpr int32_t order_usage = 4;      // refused by the statement functions
inline constexpr int32_t order_refused = 99;   // OPEN, FETCH, SET: refused with -3008

struct keyword_entry {
  char keyword[18];                             // upper case; empty ends the table
  int32_t order_type;
};
inline constexpr int keyword_count = 16;        // the end entry included
extern const keyword_entry keyword_tab[keyword_count];

// The statement kind of `length` bytes of text (SQL_NTS: up to the NUL):
// leading white space and "(" are passed over, the first word runs to the
// next white space, and the first keyword of keyword_tab that the word,
// upper-cased, begins with gives the kind. A word of 19 characters or more,
// or one that begins with no keyword, is direct.
void pa01anstm(const char* text, int16_t length, int32_t* order_type);

// The characters that a cursor declaration adds to a query at most, its NUL
// included: DECLARE "<18>" CURSOR FOR ... FOR UPDATE  FOR REUSE.
inline constexpr int16_t declaration_room = 67;

// Builds the text sent for the statement into a new statement-text buffer
// (the caller has freed the old one; allocated_stmt_len is the new size):
// for a query the cursor declaration under the statement's cursor name,
// with " FOR UPDATE " for an application statement whose concurrency is
// not read only and " FOR REUSE" for a cursor type that is not forward
// only; for every other kind the text itself. Either way the caller's text
// ends at a NUL within `length`. *length becomes the built text's length;
// the buffer always holds a NUL behind it. 1, or 0 when the buffer cannot
// be had (the statement then has none). `length` must lie in 0 to
// 32767 - declaration_room.
int16_t pa01mkstm(const char* text, int16_t* length, stmt_block* stmt, int32_t order_type);

// ---- Transaction words ---------------------------------------------------------------

inline constexpr int16_t trans_none = 0;
inline constexpr int16_t trans_begin = 1;      // BEGIN TRAN, SUBTRANS BEGIN
inline constexpr int16_t trans_end = 2;        // COMMIT TRAN, SUBTRANS END
inline constexpr int16_t trans_rollback = 3;   // ROLLBACK TRAN, SUBTRANS ROLLBACK
inline constexpr int16_t trans_whole = 4;      // COMMIT or ROLLBACK of the whole transaction

// The transaction kind of a NUL-terminated text by its first two symbols
// (the second cut to 4 characters, both compared whole and upper-cased).
int16_t pa01TransactionSearch(const char* text);

// ---- Table names and table types -----------------------------------------------------

// The table names behind the first unquoted FROM of a query, up to an
// unquoted WHERE, FOR, GROUP or HAVING: each symbol in double quotes (its
// first 18 characters, upper-cased unless it was quoted), a symbol that
// begins with "." as it is; a piece that would pass 62 characters is left
// out. `name` holds table_name_size bytes.
void pa30GetTableName(const char* text, char (&name)[table_name_size]);

struct table_type_entry {
  char name[20];                                // empty ends the table
  uint32_t bit;
};
inline constexpr int table_type_count = 11;     // the end entry included
extern const table_type_entry table_type_tab[table_type_count];

// The table-type bits of a list of type names separated by single quotes
// and commas (SQL_NTS: up to the NUL); each item is upper-cased in the
// caller's text, leading white space does not count, unknown names are
// passed over. Always 1.
int16_t pa01chktabtyp(char* list, int16_t length, uint32_t* mask);

// The type names of a mask, each in single quotes, separated by commas,
// into `text` of `capacity` bytes: SYSTEM TABLE brings SYSTEM along; an
// item is written only while it and the NUL fit. Always 1.
int16_t pa01mktabtyp(uint32_t mask, char* text, int16_t capacity);

// 1 when a NUL-terminated text holds "*", "%", "\" or "_" (it is a search
// pattern), else 0.
int32_t pa01escapedstr(const char* text);

// ---- Lines in the runtime's trace ----------------------------------------------------

// Writes the first 80 characters of a text as one line of the SQL
// runtime's trace file, through the runtime's writer. Nothing while no
// trace file is open (the writer would take that for a failed write).
void pa01vfwtrace(api_esq_block* esq, const char* text);

// The line "SQLCODE: <code> " and the message of the last runtime call,
// together at most 89 characters.
void pa01trsqerr(api_esq_block* esq);

// ---- Describe ------------------------------------------------------------------------

// The runtime's describe of a parsed statement's result columns into
// `sqlda` (p01adscr), and nothing else.
void sqcldsc(sqlcatype* sqlca, int16_t dbno, sqldatype* sqlda, const unsigned char* parsid);
