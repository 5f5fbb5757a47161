// What the statement functions share: SQLPrepare and SQLExecDirect
// (prepare_and_direct.cpp), SQLExecute (statement_execute.cpp), the
// cursor-name calls (cursor_names.cpp), SQLFetch and SQLGetData
// (fetch_and_get_data.cpp), SQLParamData and SQLPutData
// (data_at_execution.cpp).
//
// A statement keeps the text that it sends in its statement-text buffer,
// always NUL-terminated: the application's text, or for a query the cursor
// declaration around it. Prepare parses it (or, for a direct statement,
// only stores it), execute sends it again at every execution.
#pragma once

#include <cstdint>

#include "client/odbc/api_retcode.h"
#include "client/odbc/diagnostics.h"
#include "client/odbc/driver_records.h"
#include "client/odbc/include/odbc.h"

// SQL_SUCCESS or SQL_SUCCESS_WITH_INFO.
inline bool succeeded(RETCODE rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// SQL_ERROR with the diagnostic `key` on the statement, carrying the
// engine block's code and text when one is given.
inline RETCODE refuse(HSTMT hstmt, uint16_t key, const api_esq_block* esq = nullptr) {
  apmster(0, 0, hstmt, key, esq);
  return SQL_ERROR;
}

// The statement, its connection and its environment, locked for the length
// of an API call; every lock is given back when the object goes, on every
// path out of the call.
class statement_lock {
 public:
  explicit statement_lock(HSTMT hstmt) : hstmt_(hstmt) {
    apmlocp(&hstmt_, &stmt, &hdbc_, &dbc, &henv_, &env);
  }
  ~statement_lock() { release(); }
  // Gives the locks back early, before a call that takes them again.
  void release() {
    if (held_) apmunlp(hstmt_, hdbc_, henv_);
    held_ = false;
  }
  statement_lock(const statement_lock&) = delete;
  statement_lock& operator=(const statement_lock&) = delete;

  stmt_block* stmt = nullptr;
  dbc_block* dbc = nullptr;
  env_block* env = nullptr;

 private:
  HSTMT hstmt_;
  HDBC hdbc_ = 0;
  HENV henv_ = 0;
  bool held_ = true;
};

// Traces a text argument with its length as far as the length may be
// trusted before it is checked: SQL_NTS up to the NUL, a positive length
// that many bytes, any other length as an empty text.
void trace_text_argument(const char* name, const void* text, int32_t length);

// The statement's stored text, "" when it has none.
const char* stmt_text_of(const stmt_block* stmt);

// SQLPrepare of a statement whose result set is of the kind `special`
// (special_application, or the catalog function's own): traced as
// SQLPrepare. SQLPrepare and SQLExecDirect themselves give every text the
// application's kind, so that no catalog result patches the columns of a
// statement that comes after it on the same handle.
RETCODE prepare_of_kind(HSTMT hstmt, UCHAR* szSqlStr, SDWORD cbSqlStr, int16_t special);

// The longest application text: with the cursor declaration around it, a
// statement must stay within the runtime's 16-bit lengths.
inline constexpr int32_t statement_text_max = 32767 - 67;

// ---- Subtransactions of the direct statement path -----------------------------------

// The text sent for a transaction statement of `kind` (statement_analysis.h):
// "SUBTRANS BEGIN" (which saves the connection's autocommit when no
// subtransaction is open, and switches it off), "SUBTRANS END",
// "SUBTRANS ROLLBACK"; the text itself for the other kinds. The texts are
// constants; *length becomes the length of the one returned.
const char* pa10BeginSubtrans(int16_t kind, dbc_block* dbc, const char* text, int16_t* length);

// After the statement of `kind` with the ODBC return code rc: with
// SQL_SUCCESS a begin opens one nesting level, an end or rollback closes one
// (autocommit comes back when the last one closes), a COMMIT or ROLLBACK
// of the whole transaction brings autocommit back; with any other code a
// begin brings autocommit back and the rest changes nothing.
void pa10EndSubtrans(int16_t kind, dbc_block* dbc, RETCODE rc);

// ---- Execution ------------------------------------------------------------------------

// Sends the statement's stored text once (a direct statement at once,
// the others by parse id) and records the outcome on the statement: 0, or
// SQL_ERROR with the diagnostic on the statement. The kernel's 100 (no row
// found) is no error. number_rows := the rows processed.
int16_t pa10execute(env_block* env, dbc_block* dbc, stmt_block* stmt, HSTMT hstmt);

// Sends the bound LONG parameter values of a statement just executed: the
// first value's first piece went with the execute, the rest of it and the
// later values go piece by piece through the runtime's LONG put, and an
// empty piece ends the last one (number_rows then holds the rows the
// kernel's statement processed). API_OK, or the failed move of a piece
// (API_NOT_OK for a piece that would take nothing); a failed send leaves
// its outcome in the engine block. Nothing more is sent after a failure.
api_retcode pa10PutLongData(env_block* env, dbc_block* dbc, stmt_block* stmt, HSTMT hstmt);

// Ends the statement's wait for data at execution: a LONG value begun in
// its own subtransaction gets SUBTRANS ROLLBACK when `roll_back` says so
// (after a reconnect the subtransaction went with the old session), the
// parameter row that the execution set up is given back, and no parameter
// waits any more. Nothing for a statement that waits for nothing.
void pa10EndDataAtExec(env_block* env, dbc_block* dbc, stmt_block* stmt, bool roll_back);

// ---- Cursor declarations --------------------------------------------------------------

// The position behind the FOR of a cursor declaration around a SELECT
// (DECLARE, the quoted name, CURSOR, FOR, then a symbol SELECT in any
// case), or nullptr for any other text.
const char* pa10gSelectSearch(const char* text);

// The next symbol of a NUL-terminated text: white space is passed over, a
// symbol runs to the next white space, one that begins with a double quote
// to the next single double quote (a doubled one stays inside, and so do
// blanks). The position behind it, or nullptr when none is left. With a
// buffer the symbol (without its quotes) is copied, cut to size - 1
// characters, with a NUL. `flag` is not touched.
const char* pa10NextSymbol(const char* position, int16_t* flag, char* symbol, uint32_t size);
