// Cursor names and the row count: SQLSetCursorName, SQLGetCursorName and
// SQLRowCount.
//
// The cursor name is part of the declaration that wraps every query, so a
// new name on a prepared query prepares the query again under it. The name
// stands between double quotes in DECLARE, FETCH and CLOSE: a name that
// holds a double quote is refused, since it would end the quoted name
// early.
#include <cctype>
#include <cstring>
#include <string>

#include "client/odbc/api_function_names.h"
#include "client/odbc/api_trace.h"
#include "client/odbc/diagnostics.h"
#include "client/odbc/statement_functions.h"

namespace {

// The cast matters where char is signed: isspace is undefined for negative values other than EOF,
// and a byte above 127 would be one.
bool white(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Only the symbol is folded, so word has to be given in upper case. Both strings must end
// together: "select" matches "SELECT", while "selects" leaves an s over and does not.
bool symbol_is(const char* symbol, const char* word) {
  for (; *symbol != '\0' && *word != '\0'; ++symbol, ++word) {
    if (std::toupper(static_cast<unsigned char>(*symbol)) != *word) return false;
  }
  return *symbol == '\0' && *word == '\0';
}

RETCODE set_cursor_name(HSTMT hstmt, UCHAR* szCursor, SWORD cbCursor) {
  if (apmstfc(0, 0, hstmt, SQL_API_SQLSETCURSORNAME) != stfc_ok) return SQL_INVALID_HANDLE;
  apmrter(0, 0, hstmt);
  statement_lock lock(hstmt);
  stmt_block* stmt = lock.stmt;
  if (szCursor == nullptr) return refuse(hstmt, key_S1009);
  if (cbCursor < 0 && cbCursor != SQL_NTS) return refuse(hstmt, key_S1090);
  // In these states the cursor has been opened under the present name, so the name cannot change
  // beneath it.
  if (stmt->state == stmt_executed || stmt->state == stmt_positioned) {
    return refuse(hstmt, key_24000);
  }
  // The name is built in a local buffer first, so a refused one leaves the statement's present
  // name untouched.
  char name[cursor_name_size];
  if (apmwtos(szCursor, cbCursor, name, sizeof name) != 1 || std::strchr(name, '"') != nullptr) {
    return refuse(hstmt, key_34000);
  }
  std::memcpy(stmt->cursor_name, name, sizeof name);
  // Only a prepared statement with result columns has a declaration to renew. For the others
  // storing the name is enough.
  if (stmt->state != stmt_prepared || stmt->number_cols == 0) return SQL_SUCCESS;
  const char* query = pa10gSelectSearch(stmt_text_of(stmt));
  // A text that is not a declaration around a SELECT is not prepared again; the new name stays
  // stored and the call succeeds.
  if (query == nullptr) return SQL_SUCCESS;
  while (white(*query)) ++query;
  // The query as the application gave it: what the driver appended to
  // the declaration is appended again by the new one.
  std::string text(query);
  // With 60 characters and a declared_tail of 15, the first 45 remain. The comparison keeps the
  // unsigned subtraction from wrapping when the tail is longer than the text, which then becomes
  // empty.
  text.resize(text.size() >= stmt->declared_tail ? text.size() - stmt->declared_tail : 0);
  env_block* env = lock.env;
  // Declared again as what it is: a catalog query stays one.
  const int16_t special = stmt->special;
  // prepare_of_kind is given the handle, not the lock, so the lock is let go first. What is needed
  // afterwards (text, env, special) was copied out above; stmt is not used again.
  lock.release();
  const RETCODE rc = prepare_of_kind(hstmt, reinterpret_cast<UCHAR*>(text.data()),
                                     static_cast<SDWORD>(text.size()), special);
  // The warning is put on the statement from the engine block. Errors and plain success are
  // returned as they came.
  if (rc == SQL_SUCCESS_WITH_INFO) apmster(0, 0, hstmt, key_S1000, &env->esq);
  return rc;
}

RETCODE get_cursor_name(HSTMT hstmt, UCHAR* szCursor, SWORD cbCursorMax, SWORD* pcbCursor) {
  if (apmstfc(0, 0, hstmt, SQL_API_SQLGETCURSORNAME) != stfc_ok) return SQL_INVALID_HANDLE;
  apmrter(0, 0, hstmt);
  const stmt_block* stmt = stmt_of(hstmt);
  // A size of zero passes, so a caller may ask for the length alone.
  if (cbCursorMax < 0) return refuse(hstmt, key_S1090);
  uint16_t length = 0;
  const int16_t fit = apmstow(stmt->cursor_name, szCursor, cbCursorMax, &length);
  // The length is handed back whether or not the name fitted, before the warning about a cut name
  // is decided.
  if (pcbCursor != nullptr) *pcbCursor = static_cast<SWORD>(length);
  if (fit == 1) return SQL_SUCCESS;
  apmster(0, 0, hstmt, key_01004, nullptr);
  return SQL_SUCCESS_WITH_INFO;
}

RETCODE row_count(HSTMT hstmt, SDWORD* pcrow) {
  if (apmstfc(0, 0, hstmt, SQL_API_SQLROWCOUNT) != stfc_ok) return SQL_INVALID_HANDLE;
  apmrter(0, 0, hstmt);
  const stmt_block* stmt = stmt_of(hstmt);
  // The count is available only after an execution; in any other state number_rows is not
  // reported.
  if (stmt->state != stmt_executed && stmt->state != stmt_positioned) {
    return refuse(hstmt, key_S1010);
  }
  if (pcrow != nullptr) *pcrow = static_cast<SDWORD>(stmt->number_rows);
  return SQL_SUCCESS;
}

}  // namespace

// Reads one symbol and returns the position right behind it, so that calls can be chained by
// passing the result back in. Null means that no symbol was left, or that position was null
// already. Outside quotes only white space or the end of the text closes a symbol.
const char* pa10NextSymbol(const char* position, int16_t* /*flag*/, char* symbol, uint32_t size) {
  if (position == nullptr) return nullptr;
  const char* p = position;
  while (*p != '\0' && white(*p)) ++p;
  const char* start = p;
  const char* end = p;
  const char* after = p;
  // A quoted symbol is copied without its outer quotes and may hold white space. A doubled quote
  // inside does not end it and stays doubled: "a""b" yields a""b.
  if (*p == '"') {
    start = end = p + 1;
    while (*end != '\0' && !(end[0] == '"' && end[1] != '"')) end += end[0] == '"' ? 2 : 1;
    // If the closing quote is missing, the symbol runs to the end of the text and the position
    // stays on the terminator, not beyond it.
    after = *end == '"' ? end + 1 : end;
  } else {
    while (*end != '\0' && !white(*end)) ++end;
    after = end;
  }
  // This holds only when nothing but white space was left. An empty quoted symbol moves the
  // position by two and so still counts as found.
  if (after == p) return nullptr;
  if (symbol != nullptr && size > 0) {
    size_t n = static_cast<size_t>(end - start);
    // A symbol too long for the buffer is cut without notice: SELECT in 4 bytes becomes SEL. The
    // returned position still lies behind the whole symbol.
    if (n > size - 1) n = size - 1;
    std::memcpy(symbol, start, n);
    symbol[n] = '\0';
  }
  return after;
}

const char* pa10gSelectSearch(const char* text) {
  char symbol[cursor_name_size + 1];
  int16_t flag = 0;
  const char* p = pa10NextSymbol(text, &flag, symbol, sizeof symbol);
  if (p == nullptr || !symbol_is(symbol, "DECLARE")) return nullptr;
  // Skips three symbols whatever they say. In DECLARE "C" CURSOR FOR SELECT they are the name,
  // CURSOR and FOR. The null buffer means they are passed over without being copied.
  for (int i = 0; i < 3 && p != nullptr; ++i) p = pa10NextSymbol(p, &flag, nullptr, 0);
  if (p == nullptr) return nullptr;
  // The result is p, the position before SELECT and not behind it, so it still starts with the
  // white space that set_cursor_name strips.
  return pa10NextSymbol(p, &flag, symbol, sizeof symbol) != nullptr && symbol_is(symbol, "SELECT")
             ? p
             : nullptr;
}

RETCODE SQLSetCursorName(HSTMT hstmt, UCHAR* szCursor, SWORD cbCursor) {
  apd_enter(PA10_FN_SQLSETCURSORNAME);
  apd_value<apdk_handle>("hstmt", hstmt);
  trace_text_argument("szCursor", szCursor, cbCursor);
  apd_value<apdk_sword>("cbCursor", cbCursor);
  const RETCODE rc = set_cursor_name(hstmt, szCursor, cbCursor);
  apd_exit(PA10_FN_SQLSETCURSORNAME);
  apd_retcode(rc);
  return rc;
}

RETCODE SQLGetCursorName(HSTMT hstmt, UCHAR* szCursor, SWORD cbCursorMax, SWORD* pcbCursor) {
  apd_enter(PA10_FN_SQLGETCURSORNAME);
  apd_value<apdk_handle>("hstmt", hstmt);
  apd_value<apdk_address>("szCursor", szCursor);
  apd_value<apdk_sword>("cbCursorMax", cbCursorMax);
  apd_value<apdk_address>("pcbCursor", pcbCursor);
  const RETCODE rc = get_cursor_name(hstmt, szCursor, cbCursorMax, pcbCursor);
  apd_exit(PA10_FN_SQLGETCURSORNAME);
  apd_retcode(rc);
  // After a refusal the output arguments may never have been written, so they are traced only when
  // the name was delivered.
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
    // With a size of zero there is no room even for a terminator, so the buffer must not be read
    // as a string.
    apd_text("szCursor", szCursor != nullptr && cbCursorMax > 0
                             ? reinterpret_cast<const char*>(szCursor)
                             : nullptr);
    apd_value_at<apdk_sword>("*pcbCursor", pcbCursor);
  }
  return rc;
}

RETCODE SQLRowCount(HSTMT hstmt, SDWORD* pcrow) {
  apd_enter(PA10_FN_SQLROWCOUNT);
  apd_value<apdk_handle>("hstmt", hstmt);
  apd_value<apdk_address>("pcrow", pcrow);
  const RETCODE rc = row_count(hstmt, pcrow);
  apd_exit(PA10_FN_SQLROWCOUNT);
  apd_retcode(rc);
  // Only a success has stored a count behind pcrow.
  if (rc == SQL_SUCCESS) apd_value_at<apdk_sdword>("*pcrow", pcrow);
  return rc;
}
