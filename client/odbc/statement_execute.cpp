// SQLExecute: the bound parameter values moved into the parameter sqlda,
// the stored text sent (by parse id, or at once for a direct statement),
// output parameters moved back, and COMMIT WORK under autocommit for a
// statement without result columns (a commit that fails fails the call).
// A parameter bound for data at execution stops the call before anything
// is sent, with SQL_NEED_DATA; bound LONG values go in pieces behind the
// execute (pa10PutLongData, data_at_execution.cpp).
#include <cstring>

#include "client/odbc/api_function_names.h"
#include "client/odbc/api_trace.h"
#include "client/odbc/diagnostics.h"
#include "client/odbc/engine_calls.h"
#include "client/odbc/statement_analysis.h"
#include "client/odbc/statement_functions.h"
#include "client/odbc/type_maps.h"
#include "client/odbc/value_movement.h"

namespace {

constexpr int32_t code_no_row = 100;

// A copy of the parameter bind array for the rows of a parameter array,
// freed with the object.
class working_entries {
 public:
  working_entries(const attr_array* entries, uint16_t count)
      : handle_(pa06LocalAttribute(entries, count)) {}
  ~working_entries() {
    if (handle_ != 0) apdfree(handle_);
  }
  working_entries(const working_entries&) = delete;
  working_entries& operator=(const working_entries&) = delete;
  attr_array* get() const { return attr_of(handle_); }

 private:
  int32_t handle_;
};

// One execution of the row whose values are in `entries`: the values
// moved in, the text sent, the LONG values after it and the output
// parameters moved back.
RETCODE execute_row(env_block* env, dbc_block* dbc, stmt_block* stmt, HSTMT hstmt,
                    attr_array* entries) {
  const uint16_t n = stmt->number_parms;
  api_retcode put = API_OK;
  RETCODE rc = SQL_SUCCESS;
  if (n > 0) {
    put = apgput(entries, n);
    rc = apmcnverr(hstmt, put);
  }
  if (rc == SQL_NEED_DATA) {
    stmt->data_at_exec = no_data_at_exec;
    stmt->need_data = 1;
    stmt->state = stmt_prepared;
    return rc;
  }
  if (!succeeded(rc)) return rc;
  if (pa10execute(env, dbc, stmt, hstmt) != 0) return SQL_ERROR;
  const api_retcode streamed = pa10PutLongData(env, dbc, stmt, hstmt);
  if (const int32_t code = env->esq.esq_sql_code; code != 0) {
    // A piece that met the time-out reports it; the others fail the call.
    const uint16_t key =
        code == code_timeout ? static_cast<uint16_t>(apmercv(&env->esq)) : key_S1000;
    return refuse(hstmt, key, &env->esq);
  }
  if (streamed != API_OK) return apmcnverr(hstmt, streamed);
  if (stmt->number_rows != 0 && n > 0) {
    const api_retcode moved = apgmove(entries, n, nullptr);
    if (moved > put || moved == API_NOT_OK) rc = apmcnverr(hstmt, moved);
    if (succeeded(rc)) {
      const RETCODE long_rc =
          apmcnverr(hstmt, apgmovel(env, dbc, stmt, entries, 0, static_cast<int16_t>(n)));
      if (long_rc != SQL_SUCCESS) rc = long_rc;
    }
  }
  return rc;
}

RETCODE execute(HSTMT hstmt) {
  if (apmstfc(0, 0, hstmt, SQL_API_SQLEXECUTE) != stfc_ok) return SQL_INVALID_HANDLE;
  apmrter(0, 0, hstmt);
  statement_lock lock(hstmt);
  stmt_block* stmt = lock.stmt;
  dbc_block* dbc = lock.dbc;
  env_block* env = lock.env;
  api_esq_block* esq = &env->esq;
  apd_value<apdk_uword>("number_cols", stmt->number_cols);
  apd_value<apdk_uword>("number_parms", stmt->number_parms);
  if (stmt->state == stmt_positioned) return refuse(hstmt, key_24000);
  // An execution that still waits for data at execution is not run again.
  if (stmt->need_data == 1) return refuse(hstmt, key_S1010);
  esq->parameter_sqlda = sqlda_of(stmt->input_sqlda_handle);
  const uint16_t n = stmt->number_parms;
  attr_array* entries = attr_of(stmt->input_attr_handle);
  uint32_t rows = 1;
  if (n > 0) {
    auto* buffer = apd_block(stmt->parm_value_buffer, apd_kind::attached);
    if (apgset(esq->parameter_sqlda, entries, n, buffer, stmt->parm_value_size, 0) != API_OK) {
      apmmker(err_unknown_data_type, esq);
      return refuse(hstmt, key_S1000, esq);
    }
    rows = stmt->parameter_rows;
  }
  RETCODE rc = SQL_SUCCESS;
  if (rows > 1) {
    const working_entries working(entries, n);
    if (working.get() == nullptr) {
      rc = refuse(hstmt, key_S1001);
    } else {
      for (uint32_t row = 1; row <= rows && succeeded(rc); ++row) {
        if (stmt->row_counter != nullptr) *stmt->row_counter = row;
        pa06SetAttrAddr(entries, working.get(), n, static_cast<uint32_t>(stmt->options[opt_bind_type]),
                        0, row);
        rc = execute_row(env, dbc, stmt, hstmt, working.get());
      }
    }
  } else {
    rc = execute_row(env, dbc, stmt, hstmt, entries);
  }
  if (succeeded(rc)) {
    if (dbc->autocommit == 1 && stmt->number_cols == 0 && pa30commit(esq, dbc) != 1) {
      rc = refuse(hstmt, static_cast<uint16_t>(apmercv(esq)), esq);
    } else {
      // The cursor is opened anew: SQL_MAX_ROWS counts from its first row.
      stmt->current_row = 0;
      stmt->state = stmt_executed;
    }
  }
  if (rc != SQL_NEED_DATA && n > 0) apgunset(entries, n);
  return rc;
}

}  // namespace

int16_t pa10execute(env_block* env, dbc_block* dbc, stmt_block* stmt, HSTMT hstmt) {
  apd_enter("pa10execute");
  api_esq_block* esq = &env->esq;
  const char* text = stmt_text_of(stmt);
  auto length = static_cast<int16_t>(std::strlen(text));
  apd_counted("text", text, length);
  apd_entry(apdk_parsid, "parsid", stmt->parsid);
  apd_value<apdk_sword>("dbno", dbc->dbno);
  apd_value<apdk_sword>("special", stmt->special);
  int32_t order_type = order_prepared;
  if (stmt->options[opt_prepare_unanalysed] != 1) pa01anstm(text, length, &order_type);
  const int16_t kind = pa01TransactionSearch(text);
  if (kind != trans_none) text = pa10BeginSubtrans(kind, dbc, text, &length);
  int16_t result = 0;
  uint16_t key = key_00000;
  bool native = false;
  switch (order_type) {
    case order_direct:
      if (apeimme(esq, text, length, dbc, stmt) != 1) key = key_S1000;
      break;
    case order_prepared:
    case order_query:
      if (apeexec(esq, text, length, stmt->parsid, dbc, stmt) != 1) key = key_S1000;
      break;
    case order_refused:
      apmmker(err_invalid_keyword, esq);
      key = static_cast<uint16_t>(apmercv(esq));
      native = true;
      break;
    default:
      key = key_42000;
      break;
  }
  if (key == key_00000) {
    if (esq->esq_sql_code == code_no_row) esq->esq_sql_code = 0;
    if (esq->esq_sql_code != 0) {
      key = static_cast<uint16_t>(apmercv(esq));
      native = true;
    }
  }
  if (key != key_00000) {
    apmster(0, 0, hstmt, key, native ? esq : nullptr);
    result = SQL_ERROR;
  }
  stmt->number_rows = static_cast<uint32_t>(esq->number_rows_modified);
  apd_exit("pa10execute");
  apd_value<apdk_sdword>("esq_sql_code", esq->esq_sql_code);
  apd_value<apdk_sword>("result", result);
  return result;
}

RETCODE SQLExecute(HSTMT hstmt) {
  apd_enter(PA10_FN_SQLEXECUTE);
  apd_value<apdk_handle>("hstmt", hstmt);
  const RETCODE rc = execute(hstmt);
  apd_exit(PA10_FN_SQLEXECUTE);
  apd_retcode(rc);
  return rc;
}
