// The diagnostic routines: setting, clearing and reading the pending
// diagnostic of a handle, the native-code look-up, the driver-made runtime
// errors, the conversion results, the message table look-up, and the
// recording of the running ODBC function.
#include "client/odbc/diagnostics.h"

#include <cstring>

#include "client/odbc/api_trace.h"
#include "client/odbc/engine_calls.h"
#include "client/runtime/runtime_errors.h"

namespace {

// The diagnostic record of the most specific handle given, or nullptr with
// the note of what was wrong. A less specific handle is not tried once a
// more specific one was given.
struct choice_notes {
  // One text for each way the choice can fail. The texts go to apd_note and not into a diagnostic
  // record, since there is no record to write to in these cases.
  const char* none;
  const char* stmt;
  const char* dbc;
  const char* env;
};
constexpr choice_notes set_notes = {
    "ap_seterr error - no valid handles given.", "ap_seterr error - bad stmt handle.",
    "ap_seterr error - bad dbc handle.", "ap_seterr error - bad env handle."};
constexpr choice_notes get_notes = {
    "ap_geterr error - no valid handles given.", " ap_seterr error - bad stmt handle.",
    "ap_geterr error - bad conn handle.", "ap_geterr error - bad env handle."};

// The order is statement, connection, environment, and the first handle that is not 0 decides: a
// bad hstmt beside a good hdbc gives nullptr. *stmt_out is set only when a statement was chosen.
// The record lies inside the handle's own block, so the pointer lasts no longer than that block.
error_block* chosen_record(HENV henv, HDBC hdbc, HSTMT hstmt, const choice_notes& notes,
                           stmt_block** stmt_out) {
  *stmt_out = nullptr;
  if (hstmt != 0) {
    stmt_block* stmt = stmt_of(hstmt);
    if (stmt == nullptr) {
      apd_note(notes.stmt);
      return nullptr;
    }
    *stmt_out = stmt;
    return &stmt->error;
  }
  if (hdbc != 0) {
    dbc_block* dbc = dbc_of(hdbc);
    if (dbc == nullptr) {
      apd_note(notes.dbc);
      return nullptr;
    }
    return &dbc->error;
  }
  if (henv != 0) {
    env_block* env = env_of(henv);
    if (env == nullptr) {
      apd_note(notes.env);
      return nullptr;
    }
    return &env->error;
  }
  apd_note(notes.none);
  return nullptr;
}

void trace_handles(HENV henv, HDBC hdbc, HSTMT hstmt) {
  apd_value<apdk_handle>("henv", henv);
  apd_value<apdk_handle>("hdbc", hdbc);
  apd_value<apdk_handle>("hstmt", hstmt);
}

// Copies a NUL-terminated text into a field of error_text_size bytes.
void copy_text(char (&field)[error_text_size], const char* text) {
  size_t n = strnlen(text, error_text_size - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

// Needs the function code that apmstfc stored in the same block, as well as the SQL code of the
// failed call. -1 means that no row fits.
int16_t lookup(const api_esq_block* esq) {
  const int32_t code = esq->esq_sql_code;
  const int32_t function = esq->function_code;
  struct pass {
    bool any_function;
    bool any_code;
  };
  // From the narrowest match to the widest: function and code, function with any code, code with
  // any function, then any of both. A row for the function with any code therefore wins over a row
  // for the exact code with any function. Within a pass the first fitting row wins, so the order
  // of the table matters there.
  constexpr pass passes[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const pass& p : passes) {
    const int32_t want_function = p.any_function ? any_function : function;
    const int32_t want_code = p.any_code ? any_code : code;
    for (const convert_row& row : convert_table) {
      // The row with key -1 ends the table; rows placed behind it are not seen.
      if (row.key == -1) break;
      if (row.function == want_function && row.code == want_code) return row.key;
    }
  }
  return -1;
}

struct made_error {
  int16_t code;
  const char* message;
};
constexpr made_error made_errors[] = {
    {err_too_many_sessions, "Too many open database sessions"},
    {err_missing_systemtable, "Missing systemtable (unsuccesfull installation)."},
    {err_null_long_columns, "Null values not allowed on more than one long column"},
    {err_kernel_version, "Wrong kernel version."},
    {err_invalid_keyword, "INVALID KEYWORD OR MISSING DELIMITER"},
};
constexpr int32_t unknown_error_code = -899;
constexpr char unknown_error_message[] = "ERROR UNKNOWN (";
constexpr uint8_t unknown_data_type_error = rte_unknown_data_type;

void put_message(sqlcatype* ca, int32_t code, const char* message) {
  ca->sqlcode = code;
  // The message field is padded with blanks and has no NUL, so readers must go by sqlerrml. A
  // message longer than the field is cut to its size.
  const size_t n = strnlen(message, sizeof ca->sqlerrmc);
  std::memset(ca->sqlerrmc, ' ', sizeof ca->sqlerrmc);
  std::memcpy(ca->sqlerrmc, message, n);
  ca->sqlerrml = static_cast<int16_t>(n);
}

}  // namespace

int16_t apmercv(const api_esq_block* esq) {
  apd_enter("apmercv");
  apd_value<apdk_sdword>("esq_sql_code", esq->esq_sql_code);
  apd_value<apdk_uword>("function_code", esq->function_code);
  const int16_t key = lookup(esq);
  apd_exit("apmercv");
  apd_value<apdk_sword>("sqlkey", key);
  return key;
}

// Builds the error in the block's sqlca and touches no handle's record; passing it on to one is
// the work of apmster. The result is 1 for a known code and 100 for one that had to be replaced by
// the unknown error.
int16_t apmmker(int16_t code, api_esq_block* esq) {
  apd_enter("apmmker");
  apd_value<apdk_sword>("code", code);
  sqlcatype* ca = &esq->sqlca;
  int16_t result = 100;
  // This one code is left to the runtime's own error routine; the others take their text from
  // made_errors, where the code itself becomes the sqlcode.
  if (code == err_unknown_data_type) {
    p08runtimeerror(ca, sqlca_xa(ca), unknown_data_type_error);
    result = 1;
  } else {
    for (const made_error& e : made_errors) {
      if (e.code == code) {
        put_message(ca, e.code, e.message);
        result = 1;
      }
    }
    if (result != 1) put_message(ca, unknown_error_code, unknown_error_message);
  }
  // Runs after either route, so aperetg gets the block with its sqlca already filled.
  aperetg(esq);
  apd_exit("apmmker");
  apd_value<apdk_sword>("result", result);
  return result;
}

// Replaces the whole pending diagnostic: a null esq sets the native code to 0 and empties the
// text, so nothing of an earlier error stays beside the new key. With a bad handle nothing is
// changed and the result is API_NOT_OK.
api_retcode apmster(HENV henv, HDBC hdbc, HSTMT hstmt, uint16_t sqlkey, const api_esq_block* esq) {
  apd_enter("apmster");
  trace_handles(henv, hdbc, hstmt);
  apd_value<apdk_uword>("sqlkey", sqlkey);
  stmt_block* stmt = nullptr;
  error_block* e = chosen_record(henv, hdbc, hstmt, set_notes, &stmt);
  api_retcode rc = API_NOT_OK;
  if (e != nullptr) {
    if (esq != nullptr) {
      e->esq_sql_code = esq->esq_sql_code;
      copy_text(e->sql_err_text, esq->sql_err_text);
    } else {
      e->esq_sql_code = 0;
      e->sql_err_text[0] = '\0';
    }
    e->api_status_code = 0;
    e->sqlkey = sqlkey;
    // A statement keeps a last_error besides its record, and it starts again from 0 with each new
    // diagnostic. The connection and environment routes have nothing of this kind to reset.
    if (stmt != nullptr) stmt->last_error = 0;
    rc = API_OK;
  }
  apd_exit("apmster");
  apd_value<apdk_api_retcode>("api_retcode", rc);
  return rc;
}

api_retcode apmrter(HENV henv, HDBC hdbc, HSTMT hstmt) {
  // Clearing is the setting of key_00000 without a block, so both follow the same choice of handle
  // and the same resets.
  return apmster(henv, hdbc, hstmt, key_00000, nullptr);
}

// Reading leaves the record as it is, so a second call gives the same diagnostic. The three
// outputs must not be null, text needs error_text_size bytes, and they are written only when the
// result is API_OK.
api_retcode apmgter(HENV henv, HDBC hdbc, HSTMT hstmt, uint16_t* sqlkey, int32_t* native,
                    char* text) {
  apd_enter("apmgter");
  trace_handles(henv, hdbc, hstmt);
  stmt_block* stmt = nullptr;
  const error_block* e = chosen_record(henv, hdbc, hstmt, get_notes, &stmt);
  api_retcode rc = API_NOT_OK;
  if (e != nullptr) {
    *sqlkey = e->sqlkey;
    *native = e->esq_sql_code;
    const size_t n = strnlen(e->sql_err_text, error_text_size - 1);
    std::memcpy(text, e->sql_err_text, n);
    text[n] = '\0';
    rc = API_OK;
    apd_value<apdk_uword>("sqlkey", *sqlkey);
    apd_value<apdk_sdword>("native", *native);
  }
  apd_exit("apmgter");
  apd_value<apdk_api_retcode>("api_retcode", rc);
  return rc;
}

RETCODE apmcnverr(HSTMT hstmt, api_retcode result) {
  apd_enter("apmcnverr");
  apd_value<apdk_handle>("hstmt", hstmt);
  apd_value<apdk_api_retcode>("api_retcode", result);
  // SQL_ERROR and key_S1000 are the starting values, so a case names only what differs:
  // API_DATA_LOSS changes just the key to key_22003, and a result without a case, such as
  // API_NOT_OK, keeps both. A bad statement handle gives SQL_ERROR with nothing recorded.
  RETCODE rc = SQL_ERROR;
  if (stmt_of(hstmt) != nullptr) {
    uint16_t key = key_S1000;
    switch (result) {
      case API_OK:
        rc = SQL_SUCCESS;
        break;
      case API_TRUNCATE:
        rc = SQL_SUCCESS_WITH_INFO;
        key = key_01004;
        break;
      case API_NO_DATA_FOUND:
        rc = SQL_NO_DATA_FOUND;
        key = key_00000;
        break;
      case API_NEED_DATA:
        rc = SQL_NEED_DATA;
        key = key_00000;
        break;
      case API_DATA_LOSS:
        key = key_22003;
        break;
      case API_NOT_NUMBER:
        key = key_22005;
        break;
      case API_NOT_DATE:
        key = key_22008;
        break;
      case API_RESTRICTED_CONVERSION:
        key = key_07006;
        break;
      case API_FEW_BOUNDS:
        key = key_07001;
        break;
      case API_INVALID_LENGTH:
        key = key_S1090;
        break;
      case API_NULL_NOT_ALLOWED:
        key = key_23000;
        break;
      default:
        break;
    }
    // API_OK leaves an earlier diagnostic of the statement in place. No data and need data are
    // recorded with key_00000 and so clear it, while truncation returns SQL_SUCCESS_WITH_INFO and
    // records key_01004.
    if (result != API_OK) apmster(0, 0, hstmt, key, nullptr);
  }
  apd_exit("apmcnverr");
  apd_retcode(rc);
  return rc;
}

int16_t apdmsg(uint16_t sqlkey, char* sqlstate, char* message, uint16_t message_size) {
  // The key is used directly as the index, so row i of text_tab must carry key i; a row put in out
  // of order makes its key unknown here. The bound is tested first because the second test already
  // reads the row.
  if (sqlkey >= sqlstate_row_count || text_tab[sqlkey].key != sqlkey) return 0;
  const sqlstate_row& row = text_tab[sqlkey];
  std::memcpy(sqlstate, row.sqlstate, sizeof row.sqlstate);
  // The table's field has no NUL of its own, so sqlstate needs one byte more than that field.
  sqlstate[sizeof row.sqlstate] = '\0';
  const size_t length = strnlen(row.message, sizeof row.message);
  const size_t n = length + 1 < message_size ? length + 1 : message_size;
  std::memcpy(message, row.message, n);
  return 1;
}

// Climbs from the most specific handle given to its environment and stores the function code
// there, where lookup reads it later. It has to run before the function's own work so that an
// error is matched with the right function.
int16_t apmstfc(HENV henv, HDBC hdbc, HSTMT hstmt, uint16_t function_code) {
  apd_enter("apmstfc");
  trace_handles(henv, hdbc, hstmt);
  apd_value<apdk_uword>("function_code", function_code);
  int16_t result = stfc_ok;
  bool valid = true;
  if (hstmt != 0) {
    stmt_block* stmt = stmt_of(hstmt);
    if (stmt == nullptr) {
      apd_note("ap_seterr error - bad stmt handle.");
      valid = false;
    } else {
      // The first group starts new work or cancels, so clearing the flag is enough. The second
      // group depends on work done before the reconnect: the statement goes back to allocated and
      // the caller gets stfc_reconnected. Other functions leave the flag set for a later call.
      if (stmt->reconnect_flag == 1) {
        switch (function_code) {
          case SQL_API_SQLCANCEL:
          case SQL_API_SQLEXECDIRECT:
          case SQL_API_SQLEXECUTE:
          case SQL_API_SQLPREPARE:
            stmt->reconnect_flag = 0;
            break;
          case SQL_API_SQLFETCH:
          case SQL_API_SQLGETDATA:
          case SQL_API_SQLPARAMDATA:
          case SQL_API_SQLPUTDATA:
          case SQL_API_SQLEXTENDEDFETCH:
            stmt->reconnect_flag = 0;
            stmt->state = stmt_allocated;
            result = stfc_reconnected;
            break;
          default:
            break;
        }
      }
      // The parents stored in the blocks replace the hdbc and henv that were passed, so a
      // mismatched set of handles still ends at the statement's own environment.
      hdbc = stmt->parent_hdbc;
    }
  }
  if (valid && hdbc != 0) {
    const dbc_block* dbc = dbc_of(hdbc);
    if (dbc == nullptr) {
      apd_note("ap_seterr error - bad dbc handle.");
      valid = false;
    } else {
      henv = dbc->parent_henv;
    }
  }
  if (valid) {
    if (henv == 0) {
      apd_note("ap_setfunc error - no valid handles given.");
      valid = false;
    } else if (env_block* env = env_of(henv)) {
      // Also reached after a reconnect, because valid stays true: the code is recorded although
      // the result is stfc_reconnected.
      env->esq.function_code = function_code;
    } else {
      apd_note("ap_seterr error - bad env handle.");
      valid = false;
    }
  }
  if (!valid) result = stfc_bad_handle;
  apd_exit("apmstfc");
  apd_value<apdk_sword>("result", result);
  return result;
}

// Takes the same way up as apmstfc, without trace or notes. The block belongs to the environment,
// so all connections and statements below it share one function code and one SQL code, and a later
// call on any of them can overwrite what is read here.
api_esq_block* esq_of(HENV henv, HDBC hdbc, HSTMT hstmt) {
  if (hstmt != 0) {
    const stmt_block* stmt = stmt_of(hstmt);
    if (stmt == nullptr) return nullptr;
    hdbc = stmt->parent_hdbc;
  }
  if (hdbc != 0) {
    const dbc_block* dbc = dbc_of(hdbc);
    if (dbc == nullptr) return nullptr;
    henv = dbc->parent_henv;
  }
  env_block* env = env_of(henv);
  return env != nullptr ? &env->esq : nullptr;
}
