// The ODBC calls that create and destroy the driver's handles, SQLCancel
// (which this driver treats as a close: a statement that waits for data at
// execution is abandoned, a LONG value begun rolled back), and aperetg,
// through which every engine call reads the outcome of a runtime call.
//
// The first environment of the process arms the API trace; the last one
// freed finishes the SQL runtime and then the runtime environment, and the
// process goes on (a new SQLAllocEnv starts everything again). While more
// than one environment is allocated, freeing one only lowers the count.
#include <cstring>

#include "client/odbc/api_function_names.h"
#include "client/odbc/api_trace.h"
#include "client/odbc/diagnostics.h"
#include "client/odbc/engine_calls.h"
#include "client/odbc/statement_functions.h"
#include "client/rte/process.h"

int16_t cross_check = 0;

namespace {

constexpr size_t engine_message_max = 80;

bool parsid_set(const unsigned char (&parsid)[parsid_size]) {
  for (unsigned char b : parsid) {
    if (b != 0) return true;
  }
  return false;
}

RETCODE alloc_env(HENV* phenv) {
  if (phenv == nullptr) return SQL_ERROR;
  if (apmaenv(phenv) != 1) {
    *phenv = 0;
    return SQL_ERROR;
  }
  env_of(*phenv)->esq.function_code = SQL_API_SQLALLOCENV;
  apmrter(*phenv, 0, 0);
  return SQL_SUCCESS;
}

RETCODE alloc_connect(HENV henv, HDBC* phdbc) {
  if (apmvenv(henv) != 1) {
    if (phdbc != nullptr) *phdbc = 0;
    return SQL_INVALID_HANDLE;
  }
  apmrter(henv, 0, 0);
  if (phdbc == nullptr) {
    apmster(henv, 0, 0, key_S1009, nullptr);
    return SQL_ERROR;
  }
  env_of(henv)->esq.function_code = SQL_API_SQLALLOCCONNECT;
  if (apmadbc(henv, phdbc) != 1) {
    *phdbc = 0;
    apmster(henv, 0, 0, key_S1001, nullptr);
    return SQL_ERROR;
  }
  return SQL_SUCCESS;
}

RETCODE alloc_stmt(HDBC hdbc, HSTMT* phstmt) {
  uint16_t state = 0;
  if (apmvdbc(hdbc, &state) != 1) {
    if (phstmt != nullptr) *phstmt = 0;
    return SQL_INVALID_HANDLE;
  }
  apmstfc(0, hdbc, 0, SQL_API_SQLALLOCSTMT);
  apmrter(0, hdbc, 0);
  uint16_t key = key_00000;
  if (phstmt == nullptr) {
    key = key_S1009;
  } else if (state != dbc_connected) {
    *phstmt = 0;
    key = key_08003;
  } else if (apmastmt(hdbc, phstmt) != 1) {
    *phstmt = 0;
    key = key_S1001;
  }
  if (key == key_00000) return SQL_SUCCESS;
  apmster(0, hdbc, 0, key, nullptr);
  return SQL_ERROR;
}

// The runtime context of the last environment is gone; now the runtime
// environment under it, without ending the process.
void finish_runtime_environment() {
  apd_enter("sqlfinish");
  sqlfinish(0);
  apd_exit("sqlfinish");
}

RETCODE free_env(HENV henv) {
  if (apmstfc(henv, 0, 0, SQL_API_SQLFREEENV) != stfc_ok || apmvenv(henv) != 1) {
    return SQL_INVALID_HANDLE;
  }
  if (cross_check >= 2) {
    --cross_check;
    return SQL_SUCCESS;
  }
  if (env_of(henv)->child_hdbc != 0) {
    apmster(henv, 0, 0, key_S1010, nullptr);
    return SQL_ERROR;
  }
  apmfenv(henv);
  // The count never goes below 0, so that an environment left allocated by
  // an earlier no-op free can still be freed without losing the count.
  if (cross_check > 0 && --cross_check == 0) finish_runtime_environment();
  return SQL_SUCCESS;
}

RETCODE free_connect(HDBC hdbc) {
  uint16_t state = 0;
  if (apmstfc(0, hdbc, 0, SQL_API_SQLFREECONNECT) != stfc_ok || apmvdbc(hdbc, &state) != 1) {
    return SQL_INVALID_HANDLE;
  }
  if (state != dbc_allocated) {
    apmster(0, hdbc, 0, key_S1010, nullptr);
    return SQL_ERROR;
  }
  apmfdbc(hdbc);
  return SQL_SUCCESS;
}

void clear_bound(int32_t attr_handle, uint16_t count, uint16_t capacity) {
  attr_array* entries = attr_of(attr_handle);
  if (entries == nullptr) return;
  const uint16_t n = count < capacity ? count : capacity;
  for (uint16_t i = 0; i < n; ++i) entries[i].bound = 0;
}

// SQL_CLOSE and SQL_DROP: the statement falls back state by state, the
// kernel's parse ids and cursor going with it. Kernel errors on the way are
// not reported; the engine block holds them until the next runtime call.
uint16_t close_statement(UWORD fOption, env_block* env, dbc_block* dbc, stmt_block* stmt) {
  api_esq_block* esq = &env->esq;
  // A statement that waits for data at execution waits no more; a LONG
  // value begun is rolled back with its subtransaction, so that the
  // statement has no effect.
  pa10EndDataAtExec(env, dbc, stmt, true);
  uint16_t state = stmt->state;
  // The FETCH parse id goes whenever there is one: a first fetch that found
  // no row has parsed it and left the statement executed.
  if (parsid_set(stmt->fetch_parsid)) {
    apedrprs(esq, stmt->fetch_parsid, dbc, stmt);
    if (fOption == SQL_CLOSE) std::memset(stmt->fetch_parsid, 0, sizeof stmt->fetch_parsid);
  }
  if (state == stmt_positioned) state = stmt_executed;
  if (state == stmt_executed) {
    if (stmt->number_cols > 0) apeclos(esq, stmt->cursor_name, dbc, stmt);
    stmt->current_row = 0;
    stmt->options[opt_result_rows] = 0;
    state = stmt_prepared;
  }
  if (state == stmt_prepared && fOption == SQL_DROP) {
    if (parsid_set(stmt->parsid)) {
      apedrprs(esq, stmt->parsid, dbc, stmt);
      std::memset(stmt->parsid, 0, sizeof stmt->parsid);
    }
    stmt->number_cols = 0;
    stmt->number_parms = 0;
    state = stmt_allocated;
  }
  stmt->number_rows = 0;
  stmt->reconnect_flag = 0;
  return state;
}

RETCODE free_stmt(HSTMT hstmt, UWORD fOption) {
  uint16_t state = 0;
  if (apmstfc(0, 0, hstmt, SQL_API_SQLFREESTMT) != stfc_ok || apmvstmt(hstmt, &state) != 1) {
    return SQL_INVALID_HANDLE;
  }
  apmrter(0, 0, hstmt);
  HSTMT hs = hstmt;
  HDBC hdbc = 0;
  HENV henv = 0;
  stmt_block* stmt = nullptr;
  dbc_block* dbc = nullptr;
  env_block* env = nullptr;
  apmlocp(&hs, &stmt, &hdbc, &dbc, &henv, &env);
  RETCODE rc = SQL_SUCCESS;
  switch (fOption) {
    case SQL_UNBIND:
      clear_bound(stmt->output_attr_handle, stmt->number_cols, stmt->col_capacity);
      stmt->highest_bound_col = 0;
      break;
    case SQL_RESET_PARAMS:
      clear_bound(stmt->input_attr_handle, stmt->number_parms, stmt->parm_capacity);
      stmt->highest_bound_parm = 0;
      stmt->parameter_rows = 1;
      break;
    case SQL_CLOSE:
    case SQL_DROP: {
      apd_value<apdk_uword>("state", stmt->state);
      const uint16_t new_state = close_statement(fOption, env, dbc, stmt);
      if (fOption == SQL_DROP) {
        apmunlp(hs, hdbc, henv);
        apmfstmt(hstmt);
        return SQL_SUCCESS;
      }
      stmt->state = new_state;
      stmt->special = special_application;
      break;
    }
    default:
      apmster(0, 0, hstmt, key_S1092, nullptr);
      rc = SQL_ERROR;
      break;
  }
  apmunlp(hs, hdbc, henv);
  return rc;
}

RETCODE cancel(HSTMT hstmt) {
  if (apmstfc(0, 0, hstmt, SQL_API_SQLCANCEL) != stfc_ok) return SQL_INVALID_HANDLE;
  apmrter(0, 0, hstmt);
  const uint16_t columns = stmt_of(hstmt)->number_cols;
  RETCODE rc = SQLFreeStmt(hstmt, SQL_CLOSE);
  if (rc == SQL_SUCCESS && columns > 0) {
    apmster(0, 0, hstmt, key_01S05, nullptr);
    rc = SQL_SUCCESS_WITH_INFO;
  }
  return rc;
}

}  // namespace

RETCODE SQLAllocEnv(HENV* phenv) {
  if (cross_check == 0) apdarm();
  ++cross_check;
  apd_enter(PA10_FN_SQLALLOCENV);
  apd_value<apdk_address>("phenv", phenv);
  const RETCODE rc = alloc_env(phenv);
  apd_exit(PA10_FN_SQLALLOCENV);
  apd_retcode(rc);
  apd_value_at<apdk_handle>("*phenv", phenv);
  return rc;
}

RETCODE SQLAllocConnect(HENV henv, HDBC* phdbc) {
  apd_enter(PA10_FN_SQLALLOCCONNECT);
  apd_value<apdk_handle>("henv", henv);
  apd_value<apdk_address>("phdbc", phdbc);
  const RETCODE rc = alloc_connect(henv, phdbc);
  apd_exit(PA10_FN_SQLALLOCCONNECT);
  apd_retcode(rc);
  apd_value_at<apdk_handle>("*phdbc", phdbc);
  return rc;
}

RETCODE SQLAllocStmt(HDBC hdbc, HSTMT* phstmt) {
  apd_enter(PA10_FN_SQLALLOCSTMT);
  apd_value<apdk_handle>("hdbc", hdbc);
  apd_value<apdk_address>("phstmt", phstmt);
  const RETCODE rc = alloc_stmt(hdbc, phstmt);
  apd_exit(PA10_FN_SQLALLOCSTMT);
  apd_retcode(rc);
  apd_value_at<apdk_handle>("*phstmt", phstmt);
  return rc;
}

RETCODE SQLFreeEnv(HENV henv) {
  apd_enter(PA10_FN_SQLFREEENV);
  apd_value<apdk_handle>("henv", henv);
  const RETCODE rc = free_env(henv);
  apd_exit(PA10_FN_SQLFREEENV);
  apd_retcode(rc);
  return rc;
}

RETCODE SQLFreeConnect(HDBC hdbc) {
  apd_enter(PA10_FN_SQLFREECONNECT);
  apd_value<apdk_handle>("hdbc", hdbc);
  const RETCODE rc = free_connect(hdbc);
  apd_exit(PA10_FN_SQLFREECONNECT);
  apd_retcode(rc);
  return rc;
}

RETCODE SQLFreeStmt(HSTMT hstmt, UWORD fOption) {
  apd_enter(PA10_FN_SQLFREESTMT);
  apd_value<apdk_handle>("hstmt", hstmt);
  apd_value<apdk_uword>("fOption", fOption);
  const RETCODE rc = free_stmt(hstmt, fOption);
  apd_exit(PA10_FN_SQLFREESTMT);
  apd_retcode(rc);
  return rc;
}

RETCODE SQLCancel(HSTMT hstmt) {
  apd_enter(PA10_FN_SQLCANCEL);
  apd_value<apdk_handle>("hstmt", hstmt);
  const RETCODE rc = cancel(hstmt);
  apd_exit(PA10_FN_SQLCANCEL);
  apd_retcode(rc);
  return rc;
}

void aperetg(api_esq_block* esq) {
  apd_enter("aperetg");
  const sqlcatype& ca = esq->sqlca;
  esq->esq_sql_code = ca.sqlcode;
  if (ca.sqlcode == 0) {
    esq->sql_err_text[0] = '\0';
  } else if (ca.sqlerrml >= 0) {
    // The message field holds 70 characters: a longer sqlerrml reads no
    // further than the field.
    size_t n = static_cast<size_t>(ca.sqlerrml);
    if (n > engine_message_max) n = engine_message_max;
    if (n > sizeof ca.sqlerrmc) n = sizeof ca.sqlerrmc;
    while (n > 0 && ca.sqlerrmc[n - 1] == ' ') --n;
    std::memcpy(esq->sql_err_text, ca.sqlerrmc, n);
    esq->sql_err_text[n] = '\0';
  }
  esq->number_rows_modified = ca.sqlerrd[2];
  apd_exit("aperetg");
  if (apd_on()) {
    const apd_esq_fields fields{esq->esq_sql_code, esq->number_rows_modified,
                                esq->parameter_sqlda, esq->column_sqlda};
    apd_esq("esqblk", &fields);
  }
}
