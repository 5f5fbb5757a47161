// A fake ODBC driver for the unit tests of the gateway's database layer.
//
// Library `lorva_fake_odbc` defines the ODBC calls that the gateway makes
// (environment, connection, connection option, statement, parameter,
// data-at-execution, result description, fetch, get data, cancel,
// transaction, row count and error calls) behind the driver's public header,
// so a test program links it in place of the driver (never both). It is no
// database: every call is logged with its arguments, answers come from a
// script, and the cases that a real driver cannot be made to show (odd
// return codes, a diagnostic already read, a failure at one chosen step) are
// a line of script away.
//
// Behaviour without a script: handles are numbered from 101 in the order of
// allocation (one number space for environments, connections and
// statements, never reused until reset()); a connect always succeeds; every
// execution takes the next queued result set (none queued: a statement
// without result columns); SQLFetch walks its rows, SQLGetData hands a value
// out piece by piece with the 01004 warning on every cut piece and
// SQL_NO_DATA_FOUND once the value is done, and a statement that needs data
// at execution goes through SQLParamData and SQLPutData. Sequence faults are
// answered as a driver would, each with its diagnostic: an unknown handle
// SQL_INVALID_HANDLE, a statement on a connection that is not open 08003, a
// fetch without a cursor 24000, a column outside the result S1002, freeing
// an environment with connections or a connection that is connected S1010.
//
// Diagnostics: one pending record per handle, replaced by the next one put
// there, cleared when any call but SQLError is made on that handle, and
// returned and cleared by SQLError (most specific handle given first).
//
// Scripts: answer() and pass() queue, per function name, what its next calls
// do. A queued SQL_SUCCESS or SQL_SUCCESS_WITH_INFO lets the call do its work
// and then return the queued code, its diagnostic (if given) taking the place
// of the call's own; any other queued code makes the call do nothing (handle
// out-arguments become 0) and return that code with the diagnostic given,
// or with none. pass() lets calls behave as without a script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/odbc/include/odbc.h"

namespace fake_odbc {

// A diagnostic record as SQLError returns it.
struct Diagnostic {
  std::string sqlstate;  // five characters
  int32_t native = 0;
  std::string text;      // the whole message text
};

// One result column as SQLDescribeCol describes it.
struct Column {
  std::string name;
  SWORD sql_type = SQL_VARCHAR;
  UDWORD precision = 0;
  SWORD scale = 0;
  SWORD nullable = SQL_NULLABLE;
};

// One value of a row. Character and numeric columns hold their text; binary
// columns (SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY) hold the raw bytes,
// which SQLGetData hands out as upper-case hexadecimal text for SQL_C_CHAR.
// A column bound as a 32- or 16-bit integer C type gets the value's text as
// that integer, exactly its 4 or 2 bytes.
struct Value {
  std::string bytes;
  bool null = false;
  bool no_total = false;  // every piece reports SQL_NO_TOTAL as its length
};
Value text(const std::string& bytes);
Value null_value();
// A value whose pieces report SQL_NO_TOTAL.
Value unknown_length(const std::string& bytes);

// What an execution yields.
struct ResultSet {
  std::vector<Column> columns;
  std::vector<std::vector<Value>> rows;
  SDWORD row_count = -1;  // SQLRowCount's answer
};

// A bound parameter as an execution found it.
struct Param {
  UWORD number = 0;
  SWORD param_type = 0;
  SWORD c_type = 0;
  SWORD sql_type = 0;
  UDWORD column_size = 0;
  SWORD scale = 0;
  SDWORD buffer_size = 0;
  SDWORD indicator = 0;    // the length word at execution (SQL_NTS when none)
  bool null = false;       // SQL_NULL_DATA
  bool at_exec = false;    // data at execution: bytes are the SQLPutData pieces
  intptr_t token = 0;      // data at execution: the value pointer bound, which
                           // SQLParamData hands back
  std::string bytes;       // the value as read: text up to its end, 4 bytes of
                           // an integer, 1 of a bit, ...
  int32_t as_int32() const;  // the first four bytes as a native integer
};

// One call as the fake saw it.
struct Call {
  std::string function;         // e.g. "SQLExecDirect"
  std::vector<int64_t> args;    // integer arguments in ODBC order, handles included
  std::vector<std::string> texts;  // text arguments in ODBC order, exact bytes
  std::vector<Param> params;    // executions: every bound parameter as read
  std::vector<std::string> items;  // every logged argument rendered, in ODBC order
  int32_t out_handle = 0;       // allocation calls: the handle handed out
  RETCODE rc = SQL_SUCCESS;     // the code the call returned
  // The function with its integer and text arguments in ODBC order, texts in
  // double quotes; pointers to out-values and value buffers are left out:
  //   SQLSetConnectOption(102, 102, 0)
  //   SQLExecDirect(103, "drop table T", 12)
  std::string line() const;
};
// Arguments logged, beside the handle(s) that come first:
//   SQLAllocEnv()                     SQLFreeEnv(henv)
//   SQLAllocConnect(henv)             SQLFreeConnect(hdbc)
//   SQLDriverConnect(hdbc, hwnd != 0, "in", cbIn, cbOutMax, completion)
//   SQLConnect(hdbc, "dsn", cb, "uid", cb, "pwd", cb)
//   SQLSetConnectOption(hdbc, option, value)   SQLDisconnect(hdbc)
//   SQLAllocStmt(hdbc)                SQLFreeStmt(hstmt, option)
//   SQLExecDirect(hstmt, "text", cb)  SQLPrepare(hstmt, "text", cb)
//   SQLExecute(hstmt)                 SQLParamData(hstmt)
//   SQLPutData(hstmt, "bytes", cb)    SQLCancel(hstmt)
//   SQLBindParameter(hstmt, ipar, param type, C type, SQL type, column size,
//                    scale, buffer size)
//   SQLNumResultCols(hstmt)           SQLRowCount(hstmt)
//   SQLDescribeCol(hstmt, icol, cbColNameMax)
//   SQLBindCol(hstmt, icol, C type, cbValueMax)
//   SQLFetch(hstmt)                   SQLGetData(hstmt, icol, C type, cbValueMax)
//   SQLTransact(henv, hdbc, type)     SQLError(henv, hdbc, hstmt, cbErrorMsgMax)
// A text given with SQL_NTS is logged up to its zero byte, any other up to
// its count (zero bytes included).

// Forgets every handle, call, script and queued result.
void reset();

// ---- Script --------------------------------------------------------------------

// The next unscripted call of `function` returns rc (see above).
void answer(const std::string& function, RETCODE rc);
void answer(const std::string& function, RETCODE rc, const Diagnostic& diagnostic);
// The next `calls` unscripted calls of `function` behave as without a script;
// an answer() queued after them applies to the call after them.
void pass(const std::string& function, size_t calls = 1);
// Forgets every answer, pass, action and result set still queued, so that a test
// that runs the same calls under several scripts starts each one clean.
void clear_script();
// The next call of `function` runs `action` first (what the world does
// while the caller waits for the driver: a file removed, say), then goes on
// as scripted.
void before(const std::string& function, std::function<void()> action);
// Queues the result set of a later execution (SQLExecDirect, SQLExecute or
// the SQLParamData that executes), in order.
void queue_result(const ResultSet& result);
// Puts a pending diagnostic on a handle, replacing the one there.
void set_diagnostic(int32_t handle, const Diagnostic& diagnostic);
// True while the handle holds a pending diagnostic.
bool has_diagnostic(int32_t handle);

// ---- What the fake saw ---------------------------------------------------------

const std::vector<Call>& calls();
// The calls of one function, in order.
std::vector<Call> calls(const std::string& function);
size_t count(const std::string& function);
// The line() of every call, in order; of one function only.
std::vector<std::string> lines();
std::vector<std::string> lines(const std::string& function);

// Live handles of each kind, and whether a connection is connected.
size_t environments();
size_t connections();
size_t statements();
bool connected(HDBC hdbc);
// The autocommit setting of a connection (1 until switched off).
UDWORD autocommit(HDBC hdbc);

}  // namespace fake_odbc
