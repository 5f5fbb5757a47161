// SQLFetch and SQLGetData: the next row of a statement's open cursor into
// the application's bound columns, and single columns of the current row
// read piece by piece.
//
// A fetch sets the row up (every column entry pointed into the value
// buffer, LONG columns into their LONG buffers, which stay locked for the
// call), has the engine fetch the row into it, then moves the bound
// columns: the others first, the LONG ones behind them. SQLGetData moves
// one column of the row the last fetch set up, continuing where the last
// call for that column stopped.
#include <cstring>

#include "client/odbc/api_function_names.h"
#include "client/odbc/api_trace.h"
#include "client/odbc/diagnostics.h"
#include "client/odbc/engine_calls.h"
#include "client/odbc/handle_table.h"
#include "client/odbc/statement_functions.h"
#include "client/odbc/value_bytes.h"
#include "client/odbc/value_movement.h"
#include "client/odbc/value_text.h"

namespace {

constexpr int32_t code_no_row = 100;

// The LONG buffers that the row set-up locks, given back on every path
// out of the fetch. A set-up that stopped half way has locked only some of
// them: those still locked are given back then.
class row_locks {
 public:
  row_locks(attr_array* entries, uint16_t count) : entries_(entries), count_(count) {}
  ~row_locks() {
    if (!tried_) return;
    if (complete_) {
      apgunset(entries_, count_);
      return;
    }
    for (uint16_t i = 0; i < count_; ++i) {
      const int32_t h = entries_[i].longhnld;
      if (h != 0 && apd_lock_count(h) > 0 && apd_lock_count(h) != apd_freed_lock) apdunlk(h);
    }
  }
  row_locks(const row_locks&) = delete;
  row_locks& operator=(const row_locks&) = delete;

  api_retcode set_up(sqldatype* sqlda, void* buffer, uint32_t buffer_size) {
    tried_ = true;
    const api_retcode r = apgset(sqlda, entries_, count_, buffer, buffer_size, 1);
    complete_ = r == API_OK;
    return r;
  }

 private:
  attr_array* entries_;
  uint16_t count_;
  bool tried_ = false;
  bool complete_ = false;
};

// A block of the handle table locked for the length of a call.
class block_lock {
 public:
  explicit block_lock(int32_t handle) : handle_(handle) {
    if (handle_ != 0) apdlock(handle_);
  }
  ~block_lock() {
    if (handle_ != 0) apdunlk(handle_);
  }
  block_lock(const block_lock&) = delete;
  block_lock& operator=(const block_lock&) = delete;

 private:
  int32_t handle_;
};

// The result of a LONG move as a return code: a piece that the runtime
// could not read fails with the kernel's (or the runtime's) code and text,
// which the read left in the engine block.
RETCODE long_result(HSTMT hstmt, const api_esq_block* esq, api_retcode r) {
  if (r == API_NOT_OK && esq->esq_sql_code != 0) {
    return refuse(hstmt, static_cast<uint16_t>(apmercv(esq)), esq);
  }
  return apmcnverr(hstmt, r);
}

RETCODE fetch(HSTMT hstmt) {
  const int16_t check = apmstfc(0, 0, hstmt, SQL_API_SQLFETCH);
  if (check == stfc_bad_handle) return SQL_INVALID_HANDLE;
  apmrter(0, 0, hstmt);
  if (check == stfc_reconnected) return refuse(hstmt, key_S1T00);
  statement_lock lock(hstmt);
  stmt_block* stmt = lock.stmt;
  dbc_block* dbc = lock.dbc;
  env_block* env = lock.env;
  api_esq_block* esq = &env->esq;
  if (stmt->state != stmt_executed && stmt->state != stmt_positioned) {
    return refuse(hstmt, key_S1010);
  }
  esq->column_sqlda = sqlda_of(stmt->output_sqlda_handle);
  const uint16_t n = stmt->number_cols;
  attr_array* entries = attr_of(stmt->output_attr_handle);
  void* buffer = apd_block(stmt->col_value_buffer, apd_kind::attached);
  if (n == 0 || buffer == nullptr || entries == nullptr || esq->column_sqlda == nullptr) {
    return refuse(hstmt, key_24000);
  }
  row_locks locks(entries, n);
  if (locks.set_up(esq->column_sqlda, buffer, stmt->col_value_size) != API_OK) {
    apmmker(err_unknown_data_type, esq);
    return refuse(hstmt, key_S1000, esq);
  }
  const auto max_rows = static_cast<uint32_t>(stmt->options[opt_max_rows]);
  if (max_rows != 0 && stmt->current_row >= max_rows) return SQL_NO_DATA_FOUND;
  if (apefetc(esq, dbc, stmt, &stmt->state, fetch_type_next, 0) != 1) {
    return refuse(hstmt, key_S1001);
  }
  if (esq->esq_sql_code == code_no_row) return SQL_NO_DATA_FOUND;
  if (esq->esq_sql_code != 0) return refuse(hstmt, static_cast<uint16_t>(apmercv(esq)), esq);
  stmt->number_rows = static_cast<uint32_t>(esq->number_rows_modified);
  const auto special = static_cast<uint16_t>(stmt->special);
  RETCODE rc = apmcnverr(hstmt, apgmove(entries, n, &special));
  if (succeeded(rc)) {
    const RETCODE long_rc = long_result(hstmt, esq, apgmovel(env, dbc, stmt, entries, 0,
                                                              static_cast<int16_t>(n)));
    // Its success leaves an earlier cut standing.
    if (long_rc != SQL_SUCCESS) rc = long_rc;
  }
  if (succeeded(rc)) {
    stmt->state = stmt_positioned;
    ++stmt->current_row;
  }
  return rc;
}

// One LONG column into the call's buffer: the entry's own binding is put
// aside for the move and back afterwards.
api_retcode get_long(env_block* env, dbc_block* dbc, stmt_block* stmt, attr_array* entries,
                     UWORD icol, SWORD fCType, PTR rgbValue, SDWORD cbValueMax,
                     SDWORD* pcbValue) {
  attr_array& e = entries[icol - 1];
  const attr_array bound = e;
  int32_t word = pcbValue != nullptr ? load_value<int32_t>(pcbValue) : 0;
  e.c_type = fCType;
  e.rgbValue = rgbValue;
  e.cbValue = cbValueMax;
  e.pcbValue = &word;
  e.bound = 1;
  const api_retcode r = apgmovel(env, dbc, stmt, entries, icol, static_cast<int16_t>(icol));
  e.c_type = bound.c_type;
  e.rgbValue = bound.rgbValue;
  e.cbValue = bound.cbValue;
  e.pcbValue = bound.pcbValue;
  e.bound = bound.bound;
  if (pcbValue != nullptr) store_value(pcbValue, word);
  return r;
}

RETCODE get_data(HSTMT hstmt, UWORD icol, SWORD fCType, PTR rgbValue, SDWORD cbValueMax,
                 SDWORD* pcbValue) {
  const int16_t check = apmstfc(0, 0, hstmt, SQL_API_SQLGETDATA);
  if (check == stfc_bad_handle) return SQL_INVALID_HANDLE;
  if (check == stfc_reconnected) return refuse(hstmt, key_S1T00);
  statement_lock lock(hstmt);
  stmt_block* stmt = lock.stmt;
  api_esq_block* esq = &lock.env->esq;
  if (icol == 0 || icol > stmt->number_cols) return refuse(hstmt, key_S1002);
  // The converters take the buffer's length as unsigned.
  if (cbValueMax < 0) return refuse(hstmt, key_S1090);
  esq->column_sqlda = sqlda_of(stmt->output_sqlda_handle);
  const block_lock buffer_lock(stmt->col_value_buffer);
  const block_lock attr_lock(stmt->output_attr_handle);
  attr_array* entries = attr_of(stmt->output_attr_handle);
  // No row was set up since the statement was described.
  if (entries == nullptr || icol > stmt->col_capacity || entries[icol - 1].esq_ptr == nullptr) {
    return refuse(hstmt, key_S1001);
  }
  RETCODE rc = SQL_SUCCESS;
  if (apgislong(entries[icol - 1].sql_type)) {
    // The engine block holds the outcome of the pieces this call reads.
    esq->esq_sql_code = 0;
    rc = long_result(hstmt, esq, get_long(lock.env, lock.dbc, stmt, entries, icol, fCType,
                                          rgbValue, cbValueMax, pcbValue));
  } else {
    const auto special = static_cast<uint16_t>(stmt->special);
    rc = apmcnverr(hstmt, apmsmap(entries, stmt->number_cols, icol, &special, fCType, rgbValue,
                                  cbValueMax, pcbValue));
  }
  if (succeeded(rc)) stmt->state = stmt_positioned;
  return rc;
}

}  // namespace

RETCODE SQLFetch(HSTMT hstmt) {
  apd_enter(PA10_FN_SQLFETCH);
  apd_value<apdk_handle>("hstmt", hstmt);
  const RETCODE rc = fetch(hstmt);
  apd_exit(PA10_FN_SQLFETCH);
  apd_retcode(rc);
  return rc;
}

RETCODE SQLGetData(HSTMT hstmt, UWORD icol, SWORD fCType, PTR rgbValue, SDWORD cbValueMax,
                   SDWORD* pcbValue) {
  apd_enter(PA11_FN_SQLGETDATA);
  apd_value<apdk_handle>("hstmt", hstmt);
  apd_value<apdk_uword>("icol", icol);
  apd_value<apdk_sword>("fCType", fCType);
  apd_value<apdk_address>("rgbValue", rgbValue);
  apd_value<apdk_sdword>("cbValueMax", cbValueMax);
  apd_value<apdk_address>("pcbValue", pcbValue);
  const RETCODE rc = get_data(hstmt, icol, fCType, rgbValue, cbValueMax, pcbValue);
  apd_exit(PA11_FN_SQLGETDATA);
  apd_retcode(rc);
  apd_value_at<apdk_sdword>("*pcbVALUE", pcbValue);
  return rc;
}
