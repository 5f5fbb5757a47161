// SQLPrepare and SQLExecDirect: the text classified, built into the text
// that is sent (a query as a cursor declaration), parsed (or, for a direct
// statement, kept or run at once), the descriptors grown to what the
// kernel described, the bind arrays and value buffers sized; the
// subtransaction statements of the direct path.
//
// SQLPrepare leaves the statement prepared. SQLExecDirect runs a direct
// statement itself (with COMMIT WORK under autocommit; a commit that fails
// fails the call) and hands prepared statements and queries on to
// SQLExecute. A failure leaves the state as it was, but the old parse id
// and the old text are gone once the new text is built.
#include <cstring>

#include "client/odbc/api_function_names.h"
#include "client/odbc/api_trace.h"
#include "client/odbc/diagnostics.h"
#include "client/odbc/engine_calls.h"
#include "client/odbc/result_description.h"
#include "client/odbc/statement_analysis.h"
#include "client/odbc/statement_functions.h"
#include "client/odbc/type_maps.h"
#include "client/odbc/value_movement.h"

namespace {

constexpr int32_t code_no_row = 100;
constexpr int32_t code_sqlda_too_short = -712;

constexpr char subtrans_begin[] = "SUBTRANS BEGIN";
constexpr char subtrans_end[] = "SUBTRANS END";
constexpr char subtrans_rollback[] = "SUBTRANS ROLLBACK";

bool parsid_set(const unsigned char (&parsid)[parsid_size]) {
  for (unsigned char b : parsid) {
    if (b != 0) return true;
  }
  return false;
}

// The outcome of a step: nothing to report, a key of the driver's own, or
// the runtime's outcome in the engine block under the key its code maps to.
struct step {
  RETCODE rc = SQL_SUCCESS;
  uint16_t key = key_00000;
  bool native = false;  // the diagnostic carries the engine block's code and text
};
step done() { return {}; }
step refused(uint16_t key) { return {SQL_ERROR, key, false}; }
step failed_call(const api_esq_block* esq) {
  return {SQL_ERROR, static_cast<uint16_t>(apmercv(esq)), true};
}

RETCODE report(HSTMT hstmt, const api_esq_block* esq, const step& s) {
  if (s.key != key_00000) apmster(0, 0, hstmt, s.key, s.native ? esq : nullptr);
  return s.rc;
}

// The parse id the statement holds goes, in the kernel too.
void drop_parsid(api_esq_block* esq, dbc_block* dbc, stmt_block* stmt) {
  if (parsid_set(stmt->parsid)) apedrprs(esq, stmt->parsid, dbc, stmt);
}

bool accepted(int32_t code) {
  return code == 0 || code == code_no_row || code == code_sqlda_too_short;
}

// The parse into the statement's parse id, and for a query the describe
// of its columns; 0, 100 and -712 (a descriptor too short, grown later)
// count as success.
step parse_and_describe(api_esq_block* esq, dbc_block* dbc, stmt_block* stmt, const char* text,
                        int16_t length, bool query) {
  drop_parsid(esq, dbc, stmt);
  if (apeprep(esq, text, length, stmt->parsid, dbc, stmt) != 1) return refused(key_S1000);
  if (!accepted(esq->esq_sql_code)) return failed_call(esq);
  esq->esq_sql_code = 0;
  if (query) {
    esq->column_sqlda->sqln = 0;
    if (apedesc(esq, stmt->parsid, dbc, stmt) != 1) return refused(key_S1000);
    if (!accepted(esq->esq_sql_code)) return failed_call(esq);
    esq->esq_sql_code = 0;
  }
  return done();
}

// A descriptor of `needed` entries in place of the one behind *handle, when
// it holds fewer. The new one is had before the old one goes, so that the
// statement never is without one.
bool grow_sqlda(int32_t* handle, uint16_t needed, bool* grown) {
  *grown = false;
  if (sqlda_of(*handle)->sqlmax >= needed) return true;
  int32_t bigger = 0;
  if (apmasda(&bigger, needed) != 1) return false;
  apmfsda(*handle);
  *handle = bigger;
  *grown = true;
  return true;
}

// The counts of the description, the descriptors grown to them (with the
// parse and the describe made again into the grown ones) and the bind
// arrays grown as well.
step count_and_grow(api_esq_block* esq, dbc_block* dbc, stmt_block* stmt, const char* text,
                    int16_t length, bool query) {
  const sqldatype* parameters = esq->parameter_sqlda;
  const sqldatype* columns = esq->column_sqlda;
  stmt->number_parms = static_cast<uint16_t>(apcnpar(parameters));
  stmt->number_cols = static_cast<uint16_t>(columns->sqlmax > columns->sqln
                                                ? apcncol(columns)
                                                : (columns->sqln > 0 ? columns->sqln : 0));
  bool parameters_grown = false;
  bool columns_grown = false;
  if (!grow_sqlda(&stmt->input_sqlda_handle, stmt->number_parms, &parameters_grown) ||
      !grow_sqlda(&stmt->output_sqlda_handle, stmt->number_cols, &columns_grown)) {
    return refused(key_S1001);
  }
  esq->parameter_sqlda = sqlda_of(stmt->input_sqlda_handle);
  esq->column_sqlda = sqlda_of(stmt->output_sqlda_handle);
  if (parameters_grown) {
    apedrprs(esq, stmt->parsid, dbc, stmt);
    if (esq->esq_sql_code != 0) return failed_call(esq);
    esq->parameter_sqlda->sqln = 0;
    if (apeprep(esq, text, length, stmt->parsid, dbc, stmt) != 1) return refused(key_S1000);
    if (esq->esq_sql_code != 0) return failed_call(esq);
  }
  if (query && (parameters_grown || columns_grown)) {
    esq->column_sqlda->sqln = 0;
    if (apedesc(esq, stmt->parsid, dbc, stmt) != 1) return refused(key_S1000);
    if (esq->esq_sql_code != 0) return failed_call(esq);
  }
  if (stmt->col_capacity < stmt->number_cols) {
    if (apmratr(&stmt->output_attr_handle, stmt->col_capacity, stmt->number_cols) != 1) {
      return refused(key_S1001);
    }
    stmt->col_capacity = stmt->number_cols;
  }
  if (stmt->parm_capacity < stmt->number_parms) {
    if (apmratr(&stmt->input_attr_handle, stmt->parm_capacity, stmt->number_parms) != 1) {
      return refused(key_S1001);
    }
    stmt->parm_capacity = stmt->number_parms;
  }
  return done();
}

// The value buffer of one direction at least `size` bytes large.
bool size_value_buffer(int32_t* buffer, uint32_t* buffer_size, uint32_t size) {
  if (*buffer != 0 && *buffer_size < size) {
    apdfree(*buffer);
    *buffer = 0;
    *buffer_size = 0;
  }
  if (*buffer == 0) {
    // Never a block of no bytes: the allocator may take that for a failure.
    *buffer = apdallo(size > 0 ? size : 1, apd_kind::attached);
    if (*buffer == 0) return false;
    *buffer_size = size;
  }
  return true;
}

// The bind array of one direction filled from its described sqlda, with
// its value buffer and LONG buffers.
step populate(sqldatype* sqlda, int32_t attr_handle, uint16_t count, int32_t* buffer,
              uint32_t* buffer_size, const stmt_block* stmt) {
  attr_array* entries = attr_of(attr_handle);
  uint32_t size = 0;
  if (apgpopu(sqlda, entries, count, &size, stmt) != API_OK) return refused(key_S1000);
  if (!size_value_buffer(buffer, buffer_size, size)) return refused(key_S1001);
  if (apmalong(entries, count) != 1) return refused(key_S1001);
  return done();
}

step populate_columns(api_esq_block* esq, stmt_block* stmt) {
  if (stmt->number_cols == 0) return done();
  pa06patch(esq->column_sqlda, stmt->number_cols, static_cast<uint16_t>(stmt->special));
  return populate(esq->column_sqlda, stmt->output_attr_handle, stmt->number_cols,
                  &stmt->col_value_buffer, &stmt->col_value_size, stmt);
}

step populate_parameters(api_esq_block* esq, stmt_block* stmt) {
  if (stmt->number_parms == 0) return done();
  return populate(esq->parameter_sqlda, stmt->input_attr_handle, stmt->number_parms,
                  &stmt->parm_value_buffer, &stmt->parm_value_size, stmt);
}

// What both calls do first: the refusals, the statement kind and the new
// text. *length becomes the length of the text built.
step take_text(env_block* env, stmt_block* stmt, const UCHAR* szSqlStr, SDWORD cbSqlStr,
               int16_t special, int32_t* order_type, int16_t* length) {
  api_esq_block* esq = &env->esq;
  if (stmt->state == stmt_positioned) return refused(key_24000);
  // The buffers of an execution that waits for data at execution stay.
  if (stmt->need_data == 1) return refused(key_S1010);
  if (szSqlStr == nullptr) return refused(key_S1009);
  if (cbSqlStr < 0 && cbSqlStr != SQL_NTS) return refused(key_S1090);
  const auto* text = reinterpret_cast<const char*>(szSqlStr);
  const size_t n = cbSqlStr == SQL_NTS ? std::strlen(text) : static_cast<size_t>(cbSqlStr);
  if (n == 0) return refused(key_37000);
  // With its cursor declaration a longer text would pass the runtime's
  // 16-bit lengths.
  if (n > static_cast<size_t>(statement_text_max)) return refused(key_S1090);
  *length = static_cast<int16_t>(n);
  if (stmt->options[opt_prepare_unanalysed] == 1) {
    *order_type = order_prepared;
  } else {
    pa01anstm(text, *length, order_type);
  }
  if (*order_type == order_refused) {
    apmmker(err_invalid_keyword, esq);
    return failed_call(esq);
  }
  // The old result set goes with the old text: from here on the statement
  // is of the kind its caller names, which the text built depends on.
  stmt->special = special;
  if (stmt->stmt_text != 0) {
    apmfstr(stmt->stmt_text);
    stmt->stmt_text = 0;
    stmt->allocated_stmt_len = 0;
  }
  if (pa01mkstm(text, length, stmt, *order_type) != 1) return refused(key_S1001);
  esq->parameter_sqlda = sqlda_of(stmt->input_sqlda_handle);
  esq->column_sqlda = sqlda_of(stmt->output_sqlda_handle);
  esq->parameter_sqlda->sqln = 0;
  esq->column_sqlda->sqln = 0;
  return done();
}

// What SQLPrepare and SQLExecDirect share: the text taken and built, and
// by its kind kept (SQLPrepare) or run at once (SQLExecDirect) when it is
// direct, else parsed and for a query described; then the counts, the
// grown descriptors and bind arrays and the value buffers (SQLPrepare the
// parameters first, SQLExecDirect the columns). SQLExecDirect also takes
// the transaction kind of the text (*kind) and sends its subtransaction
// command in its place. A step that is not SQL_SUCCESS ends the call with
// what it reports: a direct statement that the kernel answers with 100
// ends with SQL_SUCCESS_WITH_INFO.
step prepare_text(const statement_lock& lock, const UCHAR* szSqlStr, SDWORD cbSqlStr,
                  int16_t special, bool direct, int32_t* order_type, int16_t* kind) {
  stmt_block* stmt = lock.stmt;
  dbc_block* dbc = lock.dbc;
  api_esq_block* esq = &lock.env->esq;
  int16_t length = 0;
  step s = take_text(lock.env, stmt, szSqlStr, cbSqlStr, special, order_type, &length);
  if (s.rc != SQL_SUCCESS) return s;
  const char* text = stmt_text_of(stmt);
  if (direct) {
    *kind = pa01TransactionSearch(text);
    if (*kind != trans_none) text = pa10BeginSubtrans(*kind, dbc, text, &length);
  }
  const bool query = *order_type == order_query;
  switch (*order_type) {
    case order_direct:
      if (!direct) {
        // Kept for SQLExecute, which sends it at every execution.
        esq->parameter_sqlda->sqld = 0;
        esq->esq_sql_code = 0;
        break;
      }
      drop_parsid(esq, dbc, stmt);
      if (apeimme(esq, text, length, dbc, stmt) != 1) return refused(key_S1000);
      if (esq->esq_sql_code != 0) {
        s = failed_call(esq);
        if (esq->esq_sql_code == code_no_row) s.rc = SQL_SUCCESS_WITH_INFO;
        return s;
      }
      break;
    case order_prepared:
    case order_query:
      s = parse_and_describe(esq, dbc, stmt, text, length, query);
      if (s.rc != SQL_SUCCESS) return s;
      break;
    default:
      return refused(key_37000);
  }
  s = count_and_grow(esq, dbc, stmt, text, length, query);
  if (s.rc == SQL_SUCCESS) s = direct ? populate_columns(esq, stmt) : populate_parameters(esq, stmt);
  if (s.rc == SQL_SUCCESS) s = direct ? populate_parameters(esq, stmt) : populate_columns(esq, stmt);
  return s;
}

RETCODE prepare(HSTMT hstmt, UCHAR* szSqlStr, SDWORD cbSqlStr, int16_t special) {
  if (apmstfc(0, 0, hstmt, SQL_API_SQLPREPARE) != stfc_ok) return SQL_INVALID_HANDLE;
  apmrter(0, 0, hstmt);
  const statement_lock lock(hstmt);
  api_esq_block* esq = &lock.env->esq;
  int32_t order_type = order_direct;
  int16_t kind = trans_none;
  const step s = prepare_text(lock, szSqlStr, cbSqlStr, special, false, &order_type, &kind);
  if (s.rc != SQL_SUCCESS) return report(hstmt, esq, s);
  lock.stmt->number_rows = static_cast<uint32_t>(esq->number_rows_modified);
  lock.stmt->state = stmt_prepared;
  return SQL_SUCCESS;
}

// SQLExecDirect up to the hand-over to SQLExecute (*execute) or the end of
// a direct statement, with the transaction kind of the text.
RETCODE exec_direct(HSTMT hstmt, UCHAR* szSqlStr, SDWORD cbSqlStr, int16_t* kind, bool* execute,
                    dbc_block** dbc) {
  const statement_lock lock(hstmt);
  *dbc = lock.dbc;
  api_esq_block* esq = &lock.env->esq;
  int32_t order_type = order_direct;
  const step s =
      prepare_text(lock, szSqlStr, cbSqlStr, special_application, true, &order_type, kind);
  if (s.rc != SQL_SUCCESS) return report(hstmt, esq, s);
  if (order_type != order_direct) {
    lock.stmt->state = stmt_prepared;
    *execute = true;
    return SQL_SUCCESS;
  }
  // A transaction statement ends or opens the transaction itself: no
  // commit of autocommit follows it.
  if (lock.dbc->autocommit == 1 && *kind == trans_none && pa30commit(esq, lock.dbc) != 1) {
    return report(hstmt, esq, failed_call(esq));
  }
  lock.stmt->number_rows = static_cast<uint32_t>(esq->number_rows_modified);
  lock.stmt->state = stmt_executed;
  return SQL_SUCCESS;
}

RETCODE exec_direct(HSTMT hstmt, UCHAR* szSqlStr, SDWORD cbSqlStr) {
  if (apmstfc(0, 0, hstmt, SQL_API_SQLEXECDIRECT) != stfc_ok) return SQL_INVALID_HANDLE;
  apmrter(0, 0, hstmt);
  int16_t kind = trans_none;
  bool execute = false;
  dbc_block* dbc = nullptr;
  const RETCODE rc = exec_direct(hstmt, szSqlStr, cbSqlStr, &kind, &execute, &dbc);
  if (execute) return SQLExecute(hstmt);
  if (kind != trans_none) pa10EndSubtrans(kind, dbc, rc);
  return rc;
}

}  // namespace

void trace_text_argument(const char* name, const void* text, int32_t length) {
  if (text != nullptr && length != SQL_NTS && length <= 0) {
    text = "";
    length = SQL_NTS;
  }
  apd_counted(name, text, length);
}

const char* stmt_text_of(const stmt_block* stmt) {
  const auto* text = static_cast<const char*>(apd_block(stmt->stmt_text, apd_kind::attached));
  return text != nullptr ? text : "";
}

const char* pa10BeginSubtrans(int16_t kind, dbc_block* dbc, const char* text, int16_t* length) {
  apd_enter("pa10BeginSubtrans");
  apd_value<apdk_sword>("kind", kind);
  switch (kind) {
    case trans_begin:
      if (dbc->subtrans_depth == 0) dbc->saved_autocommit = dbc->autocommit;
      dbc->autocommit = 0;
      text = subtrans_begin;
      break;
    case trans_end:
      text = subtrans_end;
      break;
    case trans_rollback:
      text = subtrans_rollback;
      break;
    default:
      break;
  }
  *length = static_cast<int16_t>(std::strlen(text));
  apd_exit("pa10BeginSubtrans");
  apd_counted("text", text, *length);
  return text;
}

void pa10EndSubtrans(int16_t kind, dbc_block* dbc, RETCODE rc) {
  apd_enter("pa10EndSubtrans");
  apd_value<apdk_sword>("kind", kind);
  apd_retcode(rc);
  if (rc == SQL_SUCCESS) {
    switch (kind) {
      case trans_begin:
        ++dbc->subtrans_depth;
        break;
      case trans_end:
      case trans_rollback:
        if (dbc->subtrans_depth > 0 && --dbc->subtrans_depth == 0) {
          dbc->autocommit = dbc->saved_autocommit;
        }
        break;
      case trans_whole:
        dbc->autocommit = dbc->saved_autocommit;
        break;
      default:
        break;
    }
  } else if (kind == trans_begin) {
    dbc->autocommit = dbc->saved_autocommit;
  }
  apd_exit("pa10EndSubtrans");
  apd_value<apdk_sdword>("subtrans_depth", dbc->subtrans_depth);
  apd_value<apdk_sdword>("autocommit", dbc->autocommit);
}

RETCODE prepare_of_kind(HSTMT hstmt, UCHAR* szSqlStr, SDWORD cbSqlStr, int16_t special) {
  apd_enter(PA10_FN_SQLPREPARE);
  apd_value<apdk_handle>("hstmt", hstmt);
  trace_text_argument("szSqlStr", szSqlStr, cbSqlStr);
  apd_value<apdk_sdword>("cbSqlStr", cbSqlStr);
  const RETCODE rc = prepare(hstmt, szSqlStr, cbSqlStr, special);
  apd_exit(PA10_FN_SQLPREPARE);
  apd_retcode(rc);
  return rc;
}

RETCODE SQLPrepare(HSTMT hstmt, UCHAR* szSqlStr, SDWORD cbSqlStr) {
  return prepare_of_kind(hstmt, szSqlStr, cbSqlStr, special_application);
}

RETCODE SQLExecDirect(HSTMT hstmt, UCHAR* szSqlStr, SDWORD cbSqlStr) {
  apd_enter(PA10_FN_SQLEXECDIRECT);
  apd_value<apdk_handle>("hstmt", hstmt);
  trace_text_argument("szSqlStr", szSqlStr, cbSqlStr);
  apd_value<apdk_sdword>("cbSqlStr", cbSqlStr);
  const RETCODE rc = exec_direct(hstmt, szSqlStr, cbSqlStr);
  apd_exit(PA10_FN_SQLEXECDIRECT);
  apd_retcode(rc);
  return rc;
}
