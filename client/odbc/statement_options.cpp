// The statement option checker, and SQLSetStmtOption and
// SQLGetStmtOption over a statement's fourteen option words.
#include "client/odbc/statement_options.h"

#include <cstring>

#include "client/odbc/api_function_names.h"
#include "client/odbc/api_trace.h"
#include "client/odbc/diagnostics.h"
#include "client/odbc/driver_records.h"

// Validates a statement option with its value and keeps accepted ones in an array of option words.
// pa11setstmtopt first asks whether the statement's state permits the change, then lets check pick
// the word, the value to store and the diagnostic key. SQLSetStmtOption passes it the statement's
// own words and turns the key into a return code; SQLGetStmtOption reads the same words back and
// works out the options that have none. Both entry points only trace their arguments and result
// around a helper that does the work.
int32_t pa07blockmodus = 1;

namespace {

// Asked by both setting and reading, so the two refuse SQL_ASYNC_ENABLE under the same condition.
// With the initial 1 even switching it off, value 0, is refused.
bool async_offered() { return pa07blockmodus == 2 || pa07blockmodus == 4; }

// The key for the option and value; *word and *value name what to store
// (word -1: nothing).
uint16_t check(uint16_t fOption, uint32_t vParam, const dbc_block* dbc, int* word,
               uint32_t* value) {
  *word = -1;
  *value = vParam;
  // Returns key_00000 so that a case can accept and leave in one expression. It only picks the
  // word; the value is already vParam unless a case replaces it.
  const auto store = [&](int w) {
    *word = w;
    return key_00000;
  };
  // vParam is unsigned, so a caller's -1 arrives as 4294967295 and fails this test.
  const bool flag = vParam <= 1;
  switch (fOption) {
    case SQL_QUERY_TIMEOUT:
      return store(opt_query_timeout);
    case SQL_MAX_ROWS:
      return store(opt_max_rows);
    case SQL_MAX_LENGTH:
      return store(opt_max_length);
    case SQL_BIND_TYPE:
      return store(opt_bind_type);
    case SQL_KEYSET_SIZE:
      return store(opt_keyset_size);
    case SQL_NOSCAN:
      return flag ? store(opt_noscan) : key_S1009;
    case SQL_ASYNC_ENABLE:
      if (!async_offered()) return key_S1C00;
      return flag ? store(opt_async_enable) : key_S1009;
    case SQL_CURSOR_TYPE:
      if (vParam > SQL_CURSOR_STATIC) return key_S1C00;
      if (vParam == SQL_CURSOR_FORWARD_ONLY ||
          (dbc != nullptr && dbc->sqlmode == SQL_SQLMODE_CORVAN)) {
        return store(opt_cursor_type);
      }
      // A scrollable type is replaced, not refused: outside SQL_SQLMODE_CORVAN, or without a
      // connection block, a request for 2 stores 0 and yields 01S02. The value must be overwritten
      // here, or the word would keep the 2.
      store(opt_cursor_type);
      *value = SQL_CURSOR_FORWARD_ONLY;
      return key_01S02;
    case SQL_CONCURRENCY:
      // The lower bound matters too: 0 is below SQL_CONCUR_READ_ONLY (1) and is refused.
      return vParam >= SQL_CONCUR_READ_ONLY && vParam <= SQL_CONCUR_VALUES
                 ? store(opt_concurrency)
                 : key_S1C00;
    case SQL_ROWSET_SIZE:
      return vParam != 0 ? store(opt_rowset_size) : key_S1009;
    case SQL_SIMULATE_CURSOR:
      // This option has no word, so it leaves *word at -1 and reading it gives a constant 0. Thus
      // 0 is accepted, 1 and 2 are answered with 01S02, and 3 is refused.
      if (vParam == 0) return key_00000;
      return vParam <= 2 ? key_01S02 : key_S1C00;
    case SQL_RETRIEVE_DATA:
      return flag ? store(opt_retrieve_data) : key_S1C00;
    case SQL_USE_BOOKMARKS:
      return flag ? store(opt_use_bookmarks) : key_S1C00;
    case SQL_PREPARE_UNANALYSED:
      return flag ? store(opt_prepare_unanalysed) : key_S1009;
    default:
      return key_S1092;
  }
}

}  // namespace

uint16_t pa11setstmtopt(uint16_t fOption, uint32_t vParam, int32_t* options, int16_t state,
                        const dbc_block* dbc) {
  apd_enter("pa11setstmtopt");
  apd_value<apdk_uword>("fOption", fOption);
  apd_value<apdk_udword>("vParam", vParam);
  apd_value<apdk_sword>("state", state);
  uint16_t key = key_00000;
  const bool cursor_shaping = fOption == SQL_CURSOR_TYPE || fOption == SQL_CONCURRENCY ||
                              fOption == SQL_SIMULATE_CURSOR || fOption == SQL_USE_BOOKMARKS;
  // These four may change only while no execution stands. Other options pass in every state, so
  // SQL_MAX_ROWS can still be set on an executed statement.
  if (state != stmt_allocated && state != stmt_prepared && cursor_shaping) {
    key = state == stmt_executed ? key_S1011 : key_24000;
  } else {
    int word = -1;
    uint32_t value = 0;
    key = check(fOption, vParam, dbc, &word, &value);
    // The test is on the word, not on the key, because 01S02 for the cursor type comes with a
    // value to store. A refusal leaves word at -1 and so keeps the old setting; without an options
    // array the call only checks.
    if (word >= 0 && options != nullptr) options[word] = static_cast<int32_t>(value);
  }
  apd_exit("pa11setstmtopt");
  apd_value<apdk_uword>("sqlkey", key);
  return key;
}

namespace {

RETCODE set_stmt_option(HSTMT hstmt, UWORD fOption, UDWORD vParam) {
  // The handle is checked first, since the block from stmt_of is used without a null test.
  if (apmstfc(0, 0, hstmt, SQL_API_SQLSETSTMTOPTION) != stfc_ok) return SQL_INVALID_HANDLE;
  apmrter(0, 0, hstmt);
  stmt_block* stmt = stmt_of(hstmt);
  const uint16_t key = pa11setstmtopt(fOption, vParam, stmt->options,
                                      static_cast<int16_t>(stmt->state),
                                      dbc_of(stmt->parent_hdbc));
  if (key == key_00000) return SQL_SUCCESS;
  // The 01S02 warning is recorded like an error; only the return code tells them apart.
  apmster(0, 0, hstmt, key, nullptr);
  return key == key_01S02 ? SQL_SUCCESS_WITH_INFO : SQL_ERROR;
}

// The word of an option that SQLGetStmtOption reads as it is, or -1.
int option_word(UWORD fOption) {
  // An option added to check with a word needs its case here too, or reading it ends in S1092.
  switch (fOption) {
    case SQL_QUERY_TIMEOUT:
      return opt_query_timeout;
    case SQL_MAX_ROWS:
      return opt_max_rows;
    case SQL_NOSCAN:
      return opt_noscan;
    case SQL_MAX_LENGTH:
      return opt_max_length;
    case SQL_BIND_TYPE:
      return opt_bind_type;
    case SQL_CURSOR_TYPE:
      return opt_cursor_type;
    case SQL_CONCURRENCY:
      return opt_concurrency;
    case SQL_KEYSET_SIZE:
      return opt_keyset_size;
    case SQL_ROWSET_SIZE:
      return opt_rowset_size;
    case SQL_RETRIEVE_DATA:
      return opt_retrieve_data;
    case SQL_USE_BOOKMARKS:
      return opt_use_bookmarks;
    case SQL_PREPARE_UNANALYSED:
      return opt_prepare_unanalysed;
    case SQL_ASYNC_ENABLE:
      return opt_async_enable;
    default:
      return -1;
  }
}

RETCODE get_stmt_option(HSTMT hstmt, UWORD fOption, PTR pvParam) {
  if (apmstfc(0, 0, hstmt, SQL_API_SQLGETSTMTOPTION) != stfc_ok) return SQL_INVALID_HANDLE;
  const stmt_block* stmt = stmt_of(hstmt);
  const bool bookmarks = stmt->options[opt_use_bookmarks] == 1;
  uint16_t key = key_00000;
  uint32_t value = 0;
  const int word = option_word(fOption);
  if (word >= 0) {
    if (fOption == SQL_ASYNC_ENABLE && !async_offered()) key = key_S1C00;
    // Undoes the signed cast made when storing, so a large unsigned value such as 4294967295 reads
    // back unchanged.
    value = static_cast<uint32_t>(stmt->options[word]);
  } else if (fOption == SQL_SIMULATE_CURSOR) {
    value = 0;
  } else if (fOption == SQL_ROW_NUMBER) {
    value = stmt->current_row;
  } else if (fOption == SQL_GET_BOOKMARK) {
    // The bookmark is the current row number itself, the same value SQL_ROW_NUMBER gives, but it
    // is handed out only with SQL_USE_BOOKMARKS set to 1.
    if (bookmarks) {
      value = stmt->current_row;
    } else {
      key = key_S1011;
    }
  } else {
    key = key_S1092;
  }
  // Without a place for the value only the refusals that hold in any case.
  if (pvParam == nullptr && key == key_S1C00) key = key_00000;
  // With a null pvParam, S1C00 has been dropped by now, so asking for the unavailable
  // SQL_ASYNC_ENABLE succeeds, while S1092 and S1011 are still reported.
  if (key != key_00000) {
    apmster(0, 0, hstmt, key, nullptr);
    return SQL_ERROR;
  }
  // Four bytes are written whatever the option, and none after a refusal.
  if (pvParam != nullptr) std::memcpy(pvParam, &value, sizeof value);
  return SQL_SUCCESS;
}

}  // namespace

RETCODE SQLSetStmtOption(HSTMT hstmt, UWORD fOption, UDWORD vParam) {
  apd_enter(PA11_FN_SQLSETSTMTOPTION);
  apd_value<apdk_handle>("hstmt", hstmt);
  apd_value<apdk_uword>("fOption", fOption);
  apd_value<apdk_udword>("vParam", vParam);
  const RETCODE rc = set_stmt_option(hstmt, fOption, vParam);
  apd_exit(PA11_FN_SQLSETSTMTOPTION);
  apd_retcode(rc);
  return rc;
}

RETCODE SQLGetStmtOption(HSTMT hstmt, UWORD fOption, PTR pvParam) {
  apd_enter(PA11_FN_SQLGETSTMTOPTION);
  apd_value<apdk_handle>("hstmt", hstmt);
  apd_value<apdk_uword>("fOption", fOption);
  apd_value<apdk_address>("pvParam", pvParam);
  const RETCODE rc = get_stmt_option(hstmt, fOption, pvParam);
  apd_exit(PA11_FN_SQLGETSTMTOPTION);
  apd_retcode(rc);
  if (rc == SQL_SUCCESS) apd_value_at<apdk_udword>("*pvParam", static_cast<const uint32_t*>(pvParam));
  return rc;
}
