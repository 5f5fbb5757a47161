// Values between the SQL runtime and the application through a
// statement's value buffers: a described sqlda fills a bind array and
// sizes the value buffer; a row is set up so that every sqlvar points into
// the value buffer (or a LONG buffer) with the host type of the type maps;
// the values of a fetched row, or the output parameters of an execution,
// move into the application's buffers (with NULL, pieces and LONG values);
// the application's input values move into the parameter value buffer.
//
// Value buffer of a row: the entries in order, each non-LONG entry taking
// its esq_len bytes and, when nullable, a 4-byte indicator word right
// behind its value; a LONG entry takes no value bytes (its value lives in
// its LONG buffer) but keeps its indicator word here. Values and
// indicators lie at any offset, so they are read and written with memcpy.
// Entries that are not nullable use the sqlvar's own hostindicator.
//
// The routines write ENTER and EXIT entries with their arguments and
// their api_retcode to the API trace; values go there only masked.
//
// How the statement functions use them:
//   prepare / direct execution:  apgpopu (column and parameter sqlda into
//       their bind arrays, grown to the counts first), a value buffer of the
//       size reported, apmalong for the LONG buffers;
//   execution with parameters:   apgset (iotype 0) on the parameter sqlda,
//       apgput, the runtime's execute, apgmove for output parameters;
//   fetch:                        apgset (iotype 1) on the column sqlda, the
//       runtime's fetch, apgmove, apgmovel, apgunset;
//   get data:                     apmsmap, or apgmovel for one LONG column.
#pragma once

#include <cstdint>

#include "client/odbc/api_retcode.h"
#include "client/odbc/driver_records.h"

// Combines the result of one value into the result of several: 0 stops
// (and stays), otherwise the larger code wins.
inline void combine_result(api_retcode& combined, api_retcode r) {
  if (combined == API_NOT_OK) return;
  if (r == API_NOT_OK || r > combined) combined = r;
}

// ---- Description and row set-up ---------------------------------------------------------

// Fills `count` entries from the first `count` sqlvar entries (the array
// must hold that many): the description side, with the value address, the
// indicator address, last_data, moved_len and the NULL flag cleared, so
// that nothing points into a value buffer of an earlier description.
// *size_ptr receives the value-buffer size reached. 0 at a coltype the
// driver does not know, else 1.
api_retcode apgpopu(sqldatype* sqlda, attr_array* entries, uint16_t count, uint32_t* size_ptr,
                    const stmt_block* stmt);

// The value-buffer size of `count` described entries.
int32_t apgbsiz(const attr_array* entries, uint16_t count);

// Sets up one row in `buffer` of `buffer_size` bytes: every entry's value
// address and indicator word, and its sqlvar's host type, host length,
// storage size and addresses. 0 when an entry's type has no host type, a
// LONG entry has no LONG buffer, or the buffer is too small (nothing is
// written behind it). iotype is only traced.
api_retcode apgset(sqldatype* sqlda, attr_array* entries, uint16_t count, void* buffer,
                   uint32_t buffer_size, int16_t iotype);

// Unlocks the LONG buffers that apgset locked.
void apgunset(attr_array* entries, uint16_t count);

// Locks the entry's LONG buffer and gives its address: 1, or 0 when the
// entry has none.
api_retcode pa04gglad(void** address, const attr_array* entry);

// ---- Output ---------------------------------------------------------------------------------

// Moves the bound non-LONG output values of a row (entries whose esq_io is
// not 0, bound with fParamType 2 or 4) into the application's buffers and
// length words; `special` names the result set (catalog kinds map their
// type columns). The combined result.
api_retcode apgmove(attr_array* entries, uint16_t number_cols, const uint16_t* special);

// Moves the bound LONG output values of columns icol (0: from 1) to last,
// reading further pieces of a value while the application's buffer takes
// them; a column not yet begun while another is in progress is read from
// its start. The combined result of the columns (a failed piece read stops
// with 0).
api_retcode apgmovel(env_block* env, dbc_block* dbc, stmt_block* stmt, attr_array* entries,
                     uint16_t icol, int16_t last);

// One value of entry icol (from 1, of `count` entries) into an application
// buffer, continuing from the entry's moved_len. NULL gives used -1 (and an
// empty text for a character C type).
api_retcode apmsmap(attr_array* entries, uint16_t count, uint16_t icol, const uint16_t* special,
                    int16_t c_type, void* c_data_ptr, int32_t c_data_max_len,
                    int32_t* c_data_used_ptr);

// A value of kernel type esq_type to a C type: apgstys, then apgstoc.
api_retcode apgetoc(int16_t esq_type, void* esq_ptr, int32_t esq_len, uint16_t esq_scale,
                    int32_t* moved_len_ptr, int16_t fCtype, void* c_ptr, int32_t c_len,
                    int32_t* c_used_ptr);

// The dispatch of one value of an ODBC SQL type to its converter. A
// varying string's bytes follow its length word (never more than its slot
// holds) and get a NUL behind them. The used length (SQL_NO_TOTAL for a
// cut LONG value) is stored with results 1 and 2. Length words may lie at
// any alignment.
api_retcode apgstoc(int16_t sql_type, void* sql_ptr, int32_t sql_len, uint16_t sql_scale,
                    int32_t* moved_len_ptr, int16_t fCtype, void* c_ptr, int32_t c_len,
                    int32_t* c_used_ptr);

// ---- LONG pieces ---------------------------------------------------------------------------
//
// Where apgmovel reads the pieces of a LONG value after the first one. The
// source reads the next piece of `*column` into that entry's LONG buffer
// (behind its length word, which apgmovel has set to 0 before the call)
// and leaves in *column a number above 0 while more of the value follows,
// 0 or below when it is complete; it answers 1, or 0 when the read failed
// (apgmovel then fails with 0, API_NOT_OK). And it tells the long-column
// area's column in progress (0 none). The default source is the LONG
// engine call (apegetl, pa30longcolumn), which leaves a failed read's
// outcome in the engine block; tests script their own.
struct long_piece_source {
  int16_t (*column_in_progress)(const stmt_block* stmt);
  int16_t (*read_piece)(api_esq_block* esq, dbc_block* dbc, stmt_block* stmt, attr_array* entries,
                        int16_t* column);
};
// nullptr restores the default.
void set_long_piece_source(const long_piece_source* source);

// ---- Input ------------------------------------------------------------------------------

// Moves the bound input values (entries whose esq_io is not 1) into the
// parameter value buffer: NULL and data at execution by the length word,
// every other value converted. 9 (07001) for an input parameter without an
// input binding, 11 (23000) for NULL into a parameter that is not
// nullable, 4 when data at execution is pending; the combined result.
api_retcode apgput(attr_array* entries, uint16_t number_parms);

// The next data-at-execution parameter behind the statement's cursor
// (from the first when it is -1) that is not output only, is bound, has a
// length word of SQL_DATA_AT_EXEC or -100 and below, is not NULL, and is
// not LONG (nolong 1) or is LONG (nolong 0): the cursor becomes its index
// and its rgbValue goes to *prgbValue (when given); none: the cursor -1.
// Always 1.
int16_t pa04gparm(attr_array* entries, stmt_block* stmt, void** prgbValue, uint8_t nolong);

// One input value of kernel type esq_type: apgstys, SQL_C_DEFAULT by the
// bound SQL type fSqlType, then apgctos. cbColDef and ibScale are traced.
api_retcode apgctoe(int16_t esq_type, void* esq_ptr, int32_t esq_len, uint16_t esq_scale,
                    int32_t* moved_len_ptr, int16_t fCtype, void* c_ptr, uint32_t cbColDef,
                    int16_t ibScale, int32_t* c_used_ptr, int16_t fSqlType);

// The dispatch of one input value to its converter, appended behind what
// was moved of the value already; the room is what the runtime reads at
// its host length (for a varying string: its capacity behind the length
// word), and the length word of a varying string becomes moved_len.
api_retcode apgctos(int16_t sql_type, void* sql_ptr, int32_t sql_len, uint16_t sql_scale,
                    int32_t* moved_len_ptr, int16_t fCtype, void* c_ptr, int32_t* c_len_ptr);

// The length of an input value by its length word (nullptr: none).
// Without a value: 0 for a length word holding 0, else -1. Without a
// length word or with SQL_NTS: the text's length. -5: default_length.
// Otherwise the length word's value.
int32_t PA04CLEN(const int32_t* length_word, const void* value, int32_t default_length);

// Replaces a text by the first quoted string in it (so the escapes
// {d '...'}, {t '...'} and {ts '...'} by their literal), in place; a text
// without a closed quoted string stays.
void pa04gpatchdate(char* text);
// Replaces every comma by a point, in place.
void pa04gpatchnumber(char* text);

// ---- Trace ---------------------------------------------------------------------------------

// Writes the C value of every bound input parameter (fParamType 1) by its
// C type, masked: SQL_C_CHAR as a counted text, the integer and floating
// types as numbers, SQL_C_BINARY as a dump; values at execution and other
// C types write nothing.
void apdtrval(const attr_array* entries, uint16_t count);
