// The engine under the API functions: how an engine call reaches the SQL
// runtime on behalf of a statement and reads its outcome back.
//
// Every runtime entry that sends an order is called through the record of
// client/runtime/runtime_calls.h (current_runtime_calls()), never by name,
// so that the driver's tests can put the scripted runtime in its place.
// Each call takes the environment's sqlca first and the connection's `dbno`
// second; around it the statement's long-column area is swapped into the
// sqlca (pa30bpcruntime, pa30apcruntime), and after it the outcome is
// copied into the engine block (aperetg).
//
// The automatic reconnect: when a runtime call ends with 700 (the kernel
// ended the session after its command inactivity time-out and rolled the
// work back) or 70, apereconn opens the same session number again with the
// user, password, server database and node that the connection keeps. An
// engine call that may be repeated runs its runtime call in ape_attempts:
// after a reconnect it is made again, three attempts in all. COMMIT WORK,
// ROLLBACK WORK, the end and rollback of a subtransaction and the LONG
// pieces are not repeated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/odbc/driver_records.h"

// The allocation functions' count of SQLAllocEnv calls not yet matched by
// a successful SQLFreeEnv; 0 at start.
extern int16_t cross_check;

// Copies the outcome of the last runtime call from the block's sqlca:
// esq_sql_code := sqlcode; the message (the first sqlerrml characters of
// sqlerrmc, at most the field's 70, trailing blanks removed) when the code
// is not 0 and sqlerrml is not negative, empty for code 0; and the rows
// processed (sqlerrd[2]).
void aperetg(api_esq_block* esq);

// Before a runtime call for a statement: the sqlca's long-column pointer
// := the statement's area. After it: the statement's area := the pointer
// (the runtime may have replaced it).
void pa30bpcruntime(api_esq_block* esq, stmt_block* stmt);
void pa30apcruntime(api_esq_block* esq, stmt_block* stmt);

// The statement's long-column area in the sqlca for the length of a call.
class long_area_swapped {
 public:
  long_area_swapped(api_esq_block* esq, stmt_block* stmt) : esq_(esq), stmt_(stmt) {
    pa30bpcruntime(esq_, stmt_);
  }
  ~long_area_swapped() { pa30apcruntime(esq_, stmt_); }
  long_area_swapped(const long_area_swapped&) = delete;
  long_area_swapped& operator=(const long_area_swapped&) = delete;

 private:
  api_esq_block* esq_;
  stmt_block* stmt_;
};

// Drops a parse id in the kernel (sqcldrp) on the connection's session;
// the parse id is zero afterwards. The outcome is in the engine block.
void apedrprs(api_esq_block* esq, unsigned char* parsid, dbc_block* dbc, stmt_block* stmt);

// Closes the statement's cursor: CLOSE of the quoted cursor name, parsed
// and executed on the connection's session (-4000, no such cursor, counts
// as done), then COMMIT WORK under autocommit. Nothing is sent when the
// scratch descriptor cannot be had. The outcome is in the engine block.
void apeclos(api_esq_block* esq, const char* cursor_name, dbc_block* dbc, stmt_block* stmt);

// `prefix`, then the cursor name between double quotes, its own double
// quotes doubled, NUL-terminated within `size` bytes (what does not fit is
// left out); the length written.
size_t pa30cursortext(const char* prefix, const char* cursor_name, char* out, size_t size);

// ---- Fetch -------------------------------------------------------------------------------

// Fetch types; SQLFetch always fetches the next row.
inline constexpr int16_t fetch_type_next = 1;
inline constexpr int16_t fetch_type_first = 2;
inline constexpr int16_t fetch_type_last = 3;
inline constexpr int16_t fetch_type_prior = 4;
inline constexpr int16_t fetch_type_absolute = 5;
inline constexpr int16_t fetch_type_relative = 6;
inline constexpr int16_t fetch_type_bookmark = 8;

// Room for any FETCH text of an 18-character cursor name whose characters
// are all double quotes.
inline constexpr size_t fetch_text_size = 80;

// "FFETCH ", the direction word of the fetch type ("FIRST ", "LAST ",
// "PREV ", "POS(<position>) " for types 5, 6 and 8, none for next and any
// other type) and the quoted cursor name; the length written. The leading
// F asks the runtime for a mass fetch.
int16_t pa30mkfetchstr(char (&out)[fetch_text_size], const char* cursor_name, uint16_t fetch_type,
                       int32_t position);

// Moves the statement's cursor by one FETCH into the current column sqlda,
// whose entries the row set-up has pointed at the value buffer. The text
// is parsed at the first fetch of an open cursor (*state not 4), for a
// fetch type other than next (into a parse id of its own) and whenever the
// statement has no FETCH parse id; otherwise the stored FETCH parse id is
// executed again. The parse keeps the column entries as they are. A plain
// FETCH (no mass fetch) for a query of kind 45, for two or more LONG
// columns, and when the runtime refuses one more mass fetch (-705) at the
// parse. -8 at the execute: parsed and executed again, three executions
// at most. 700 or 70: the session is opened again and the code is 700
// (the cursor went with the old session), nothing is repeated. The call
// goes as an internal order. 1 with the outcome in the engine block (0 a
// row, 100 no more rows, else the failure), or 0 when no scratch
// descriptor could be had (nothing more is sent).
int16_t apefetc(api_esq_block* esq, dbc_block* dbc, stmt_block* stmt, const uint16_t* state,
                int16_t fetch_type, int32_t position);

// ---- Connect, reconnect and disconnect -----------------------------------------------

inline constexpr int engine_attempts = 3;       // runtime calls of one engine call at most
inline constexpr int32_t code_timeout = 700;    // command inactivity time-out
inline constexpr int32_t code_timeout_70 = 70;  // the other code that ends the session
inline constexpr int32_t code_connection_down = -807;
inline constexpr int32_t code_set_format = -9808;  // the SET FORMAT after the connect failed

// Opens the connection's session `dbno` with the CONNECT statement of its
// SQL mode and isolation: user and password (each at most 18 characters
// as the connect uses them, apustoup), server database (18) and node (63),
// lengths by the ODBC convention. 0 when an argument does not fit, with
// nothing sent; else 1 with the outcome in the engine block. On success
// the connection keeps the four values for the reconnect (the user as the
// runtime used it, trailing blanks removed).
int16_t apeconn(api_esq_block* esq, const unsigned char* serverdb, int16_t serverdb_length,
                const unsigned char* servernode, int16_t servernode_length,
                const unsigned char* userid, int16_t userid_length,
                const unsigned char* password, int16_t password_length, dbc_block* dbc);

// The reconnect check after a runtime call: only when the sqlca holds 700
// or 70 the session is opened again with the kept values; 1 when that
// succeeded (every statement of the connection then carries its reconnect
// flag). An open subtransaction nesting is over either way. The sqlca
// holds the reconnection's outcome afterwards; the caller copies it.
int16_t apereconn(api_esq_block* esq, dbc_block* dbc);

// apereconn that leaves the outcome of the call before it (code, message,
// counts) in the sqlca, for the callers that report the time-out itself.
int16_t apereconn_keeping(api_esq_block* esq, dbc_block* dbc);

// Makes `call` (a runtime call on the connection's session) and the
// reconnect check after it, again after a reconnect, three attempts in
// all. A third attempt that meets 700 or 70 leaves that code in the sqlca:
// the check still opens the session for the next call, but the caller
// reports the time-out, never the reconnection's 0.
template <class Call>
void ape_attempts(api_esq_block* esq, dbc_block* dbc, Call&& call) {
  for (int attempt = 1; attempt <= engine_attempts; ++attempt) {
    call();
    if (attempt == engine_attempts) {
      apereconn_keeping(esq, dbc);
    } else if (apereconn(esq, dbc) != 1) {
      break;
    }
  }
}

// ROLLBACK WORK when autocommit is off, then the release of the session
// (-807 and 700 count as done: the session is gone either way). A failed
// rollback leaves the session open and its outcome in the engine block.
void apedisc(api_esq_block* esq, dbc_block* dbc);

// Asks the kernel to cancel the order running on the connection's session.
void apecancel(api_esq_block* esq, dbc_block* dbc);

// "CONNECT ? IDENTIFIED BY ? SQLMODE <mode> ISOLATION LEVEL <n>" for the
// connection's SQL mode and isolation (1, 2, 4, 8 give 0 to 3; another
// isolation gives no ISOLATION LEVEL clause, the session's default); the
// result is its length.
inline constexpr size_t connect_statement_size = 80;
int16_t pa30MakeConnStr(char (&out)[connect_statement_size], const dbc_block* dbc);
// "DB2", "ANSI", "ORACLE", "ZEPHY" for the modes 2 to 5, "CORVAN" for any other.
const char* pa30SQLModeStr(int16_t sqlmode);

// Zeroes a password's bytes (a write the compiler keeps).
void wipe_secret(char* text, size_t size);

// A NUL behind the last non-blank byte of the field of `size` bytes; a
// field without one becomes empty.
void pa08rmspace(char* text, size_t size);

// ---- Transactions ------------------------------------------------------------------------------

// COMMIT WORK or ROLLBACK WORK on the connection's session, the reconnect
// check after it (the statement is not sent again), the outcome into the
// engine block. A COMMIT WORK that met 700 or 70 keeps that code: the
// kernel rolled the work back. A ROLLBACK WORK after a successful
// reconnect is done.
void apecomm(api_esq_block* esq, dbc_block* dbc);
void aperoll(api_esq_block* esq, dbc_block* dbc);

// COMMIT WORK for the autocommit of the statement functions: 1 when it
// succeeded (an open subtransaction nesting is over), else 0 with the
// outcome in the engine block (a time-out, too). The sqlca's own code is
// put back afterwards.
int16_t pa30commit(api_esq_block* esq, dbc_block* dbc);

// The subtransaction statements of the data-at-execution path; the sqlca's
// own code is put back afterwards. SUBTRANS BEGIN is repeated after a
// reconnect (ape_attempts) and gives 1, its outcome in the engine block.
// SUBTRANS END and SUBTRANS ROLLBACK are sent once; after a reconnect the
// time-out stays, since the subtransaction went with the old session.
// SUBTRANS END gives 1 with its outcome in the engine block; SUBTRANS
// ROLLBACK 0 with its outcome when it failed, else 1 with the engine block
// unchanged.
int16_t pa30SubtransBegin(api_esq_block* esq, dbc_block* dbc);
int16_t pa30SubtransEnd(api_esq_block* esq, dbc_block* dbc);
int16_t pa30SubtransRollback(api_esq_block* esq, dbc_block* dbc);

// ---- Prepare and execute ------------------------------------------------------------------
//
// Each works on the statement's session, swaps its long-column area into
// the sqlca around the runtime call, makes the call again after a
// reconnect (three attempts in all; a third that meets 700 or 70 reports
// that code) and copies the outcome into the engine block. The parse and
// the execute send a catalog statement (`special` not 1) as an internal
// order. Texts are `length` bytes followed by a NUL.

// The parse of a text into `parsid`, with the current parameter sqlda: 0
// without one (nothing sent), else 1.
int16_t apeprep(api_esq_block* esq, const char* text, int16_t length, unsigned char* parsid,
                dbc_block* dbc, stmt_block* stmt);

// The text as a direct statement; always 1.
int16_t apeimme(api_esq_block* esq, const char* text, int16_t length, dbc_block* dbc,
                stmt_block* stmt);

// The describe of a parsed statement's result columns into the current
// column sqlda: 0 without one (nothing sent), else 1.
int16_t apedesc(api_esq_block* esq, const unsigned char* parsid, dbc_block* dbc,
                stmt_block* stmt);

// The execute by parse id with the current parameter sqlda: 0 without one
// (nothing sent), else 1. An execute that the kernel answers with -8 (it
// knows the parse id no more), or one after which the session was opened
// again, is repeated after the text is parsed again into the same parse id
// (the entries of the parameter sqlda kept around the parse); three
// executions at most, the last one's outcome stands. The statement's
// table_name becomes the table names of a query whose parse id says it has
// a result table name (kind 45), else empty.
int16_t apeexec(api_esq_block* esq, const char* text, int16_t length, unsigned char* parsid,
                dbc_block* dbc, stmt_block* stmt);

// Copies the source's sqln entries and its sqln into the target (no more
// entries than the target holds).
void pa30varcp(sqldatype* target, const sqldatype* source);

// 1 when each of b's sqln entries has the coltype of a's entry at its
// place, else 0 (also when a holds fewer entries).
int16_t pa30varcheck(const sqldatype* a, const sqldatype* b);

// ---- LONG pieces ---------------------------------------------------------------------------
//
// One piece of a LONG value each, through the runtime's LONG calls on the
// statement's session with its parse id and long-column area. Neither is
// sent again after a reconnect: a piece that met 700 or 70 reports the
// time-out (700), since the value went with the old session.

// The piece of parameter *number (from 1) that its LONG buffer holds (an
// empty one ends the value), with the current parameter sqlda. *number
// comes back naming the parameter that expects the next piece, 0 when the
// kernel has all LONG input. Always 1, the outcome in the engine block.
int16_t apeput1l(api_esq_block* esq, dbc_block* dbc, stmt_block* stmt, attr_array* entries,
                 int16_t* number);

// The next piece of column *column (from 1) into its LONG buffer, with
// the current column sqlda: nothing when no LONG column is pending in the
// long-column area (*column := -*column) or the column is not LONG or is
// NULL. *column comes back above 0 while more of the value follows, else
// the column's last_data flag is set. Always 1; the outcome stays in the
// sqlca for the caller.
int16_t apegetl(api_esq_block* esq, dbc_block* dbc, stmt_block* stmt, attr_array* entries,
                int16_t* column);

// The column whose LONG value the long-column area has in progress (the
// runtime's column number, from 1), 0 when none.
int16_t pa30longcolumn(const stmt_block* stmt);
