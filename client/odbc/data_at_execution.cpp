// SQLParamData and SQLPutData: the values of parameters bound for data at
// execution, which the application passes after SQLExecute answered
// SQL_NEED_DATA; and pa10PutLongData, which sends the bound LONG parameter
// values of an executed statement in pieces.
//
// The sequence: SQLExecute stops before anything is sent (SQL_NEED_DATA,
// state 2, no parameter waiting). SQLParamData names the next parameter
// that waits by its token, the ones that are not LONG first, and asks for
// the same one again while it has received nothing. SQLPutData passes a
// value, a LONG one in pieces of MaxBlockSize - 1 bytes. SQLParamData with
// nothing left executes the statement, or ends the LONG value under way.
//
// A LONG value: its first piece that is not empty executes the statement
// inside SUBTRANS BEGIN, carrying that piece (state 3); the kernel runs the
// statement only once the value has ended. Later pieces stream through the
// runtime's LONG put, and the closing SQLParamData ends the value with an
// empty piece, sends SUBTRANS END and commits under autocommit. A
// statement closed or cancelled on the way sends SUBTRANS ROLLBACK first
// (pa10EndDataAtExec), so the statement has no effect.
//
// SQLPutData defers its failures: it answers SQL_SUCCESS with the
// diagnostic on the statement and last_error set, and the next
// SQLParamData fails with that diagnostic, which ends the sequence.
#include <cstring>

#include "client/odbc/api_function_names.h"
#include "client/odbc/api_trace.h"
#include "client/odbc/diagnostics.h"
#include "client/odbc/engine_calls.h"
#include "client/odbc/statement_analysis.h"
#include "client/odbc/statement_functions.h"
#include "client/odbc/type_maps.h"
#include "client/odbc/value_bytes.h"
#include "client/odbc/value_movement.h"
#include "client/odbc/value_text.h"

namespace {

bool null_value(const attr_array& e) { return e.null_flag == 1 || apgisindi(e.opt_null_ptr); }

// A LONG parameter whose value goes to the kernel (input, LONG, not NULL).
bool long_input_value(const attr_array& e) {
  return e.esq_io != 1 && apgislong(e.sql_type) && !null_value(e);
}

// Bytes of the application's value that a move of `moved` bytes into the
// LONG buffer took: a text of hexadecimal digits takes two for each byte.
int32_t consumed(const attr_array& e, int32_t moved) {
  int16_t c_type = e.c_type;
  if (c_type == SQL_C_DEFAULT) {
    int32_t ignored = 0;
    apgstyc(c_type, 0, e.fSqlType, 0, 0, &c_type, &ignored);
  }
  if (c_type == SQL_C_CHAR && apgisbin(e.sql_type)) return moved > INT32_MAX / 2 ? INT32_MAX : 2 * moved;
  return moved;
}

// The application's value pointer and length word of a parameter, lent to
// the value moves for the length of a call and given back afterwards.
class binding_lent {
 public:
  explicit binding_lent(attr_array& e) : e_(e), value_(e.rgbValue), length_(e.pcbValue) {}
  ~binding_lent() {
    e_.rgbValue = value_;
    e_.pcbValue = length_;
  }
  binding_lent(const binding_lent&) = delete;
  binding_lent& operator=(const binding_lent&) = delete;
  void* value() const { return value_; }
  int32_t* length() const { return length_; }

 private:
  attr_array& e_;
  void* value_;
  int32_t* length_;
};

// The next piece of a cut LONG value into its LONG buffer: the value's
// pointer moves behind what the last piece took, its length shrinks by it
// (a NUL-terminated text keeps its length word), and the move starts the
// buffer afresh. 0 (API_NOT_OK) when the last piece took nothing, else the
// move's result.
api_retcode move_next_piece(attr_array& e, int32_t* length_word) {
  const int32_t taken = consumed(e, e.moved_len);
  apd_value<apdk_sdword>("moved_len", e.moved_len);
  if (taken <= 0) return API_NOT_OK;
  e.rgbValue = static_cast<unsigned char*>(e.rgbValue) + taken;
  if (*length_word != SQL_NTS) *length_word -= taken;
  e.moved_len = 0;
  return apgput(&e, 1);
}

// The LONG value of parameter `index` ends: its buffer's length word 0 and
// one more piece, empty.
void end_long_value(api_esq_block* esq, dbc_block* dbc, stmt_block* stmt, attr_array* entries,
                    int16_t index) {
  if (entries[index].esq_ptr != nullptr) apgsvstrl(entries[index].esq_ptr, 0);
  int16_t number = static_cast<int16_t>(index + 1);
  apeput1l(esq, dbc, stmt, entries, &number);
}

// SQL_ERROR with the diagnostic of the engine block's code.
RETCODE refuse_code(HSTMT hstmt, const api_esq_block* esq) {
  return refuse(hstmt, static_cast<uint16_t>(apmercv(esq)), esq);
}

// A statement whose session was opened again behind its back: its wait
// ends (the value and its subtransaction went with the old session), and
// the call fails with S1T00.
RETCODE reconnected(const statement_lock& lock, HSTMT hstmt) {
  pa10EndDataAtExec(lock.env, lock.dbc, lock.stmt, false);
  return refuse(hstmt, key_S1T00);
}

// ---- SQLPutData -----------------------------------------------------------------------

// The first piece of a LONG value that is not empty: SUBTRANS BEGIN, then
// the execution that carries it.
RETCODE execute_with_first_piece(env_block* env, dbc_block* dbc, stmt_block* stmt, HSTMT hstmt) {
  api_esq_block* esq = &env->esq;
  pa30SubtransBegin(esq, dbc);
  if (esq->esq_sql_code != 0) return refuse_code(hstmt, esq);
  stmt->long_input = 1;
  if (pa10execute(env, dbc, stmt, hstmt) != 0) return SQL_ERROR;
  stmt->state = stmt_executed;
  return SQL_SUCCESS;
}

// NULL for a LONG value after the execution: the kernel has begun the
// statement with LONG values, which cannot take it; the subtransaction is
// rolled back.
RETCODE null_after_execution(api_esq_block* esq, dbc_block* dbc, stmt_block* stmt, HSTMT hstmt) {
  apmmker(err_null_long_columns, esq);
  pa01trsqerr(esq);
  const RETCODE rc = refuse_code(hstmt, esq);
  pa30SubtransRollback(esq, dbc);
  stmt->long_input = 0;
  return rc;
}

RETCODE put_data(HSTMT hstmt, PTR rgbValue, SDWORD cbValue) {
  const int16_t check = apmstfc(0, 0, hstmt, SQL_API_SQLPUTDATA);
  if (check == stfc_bad_handle) return SQL_INVALID_HANDLE;
  statement_lock lock(hstmt);
  stmt_block* stmt = lock.stmt;
  dbc_block* dbc = lock.dbc;
  env_block* env = lock.env;
  api_esq_block* esq = &env->esq;
  if (check == stfc_reconnected) return reconnected(lock, hstmt);
  if (cbValue < 0 && cbValue != SQL_NTS && cbValue != SQL_NULL_DATA) return refuse(hstmt, key_S1090);
  if (stmt->need_data != 1 || stmt->data_at_exec == no_data_at_exec) {
    return refuse(hstmt, key_S1010);
  }
  if (rgbValue == nullptr && cbValue != SQL_NULL_DATA && cbValue != 0) {
    return refuse(hstmt, key_S1009);
  }
  int32_t length = cbValue;
  if (cbValue == SQL_NTS) length = static_cast<int32_t>(std::strlen(static_cast<const char*>(rgbValue)));
  if (cbValue == SQL_NULL_DATA) length = 0;
  apd_value<apdk_sword>("data_at_exec", stmt->data_at_exec);
  apd_value<apdk_uword>("number_parms", stmt->number_parms);
  if (stmt->number_parms == 0) return SQL_SUCCESS;
  attr_array* entries = attr_of(stmt->input_attr_handle);
  if (entries == nullptr || stmt->data_at_exec >= stmt->number_parms) return refuse(hstmt, key_S1010);
  esq->parameter_sqlda = sqlda_of(stmt->input_sqlda_handle);
  const int16_t index = stmt->data_at_exec;
  attr_array& e = entries[index];
  const bool is_long = apgislong(e.sql_type);
  const binding_lent lent(e);
  int32_t word = 0;
  e.pcbValue = &word;
  auto* p = static_cast<unsigned char*>(rgbValue);
  int32_t remaining = length;
  RETCODE rc = SQL_SUCCESS;
  bool failed = false;
  do {
    int32_t piece = remaining;
    if (is_long) {
      const int32_t most = dbc->blocksize - 1;
      if (piece > most) piece = most > 0 ? most : 0;
      e.moved_len = 0;
    }
    word = cbValue == SQL_NULL_DATA ? SQL_NULL_DATA : piece;
    e.rgbValue = p;
    apd_value<apdk_sdword>("remaining", remaining);
    rc = apmcnverr(hstmt, apgput(&e, 1));
    apd_value<apdk_sdword>("moved_len", e.moved_len);
    if (!succeeded(rc)) {
      failed = true;
      break;
    }
    // Anything else of a value that is not LONG is cut: it goes once.
    if (!is_long) break;
    RETCODE step = SQL_SUCCESS;
    if (stmt->state != stmt_executed) {
      // NULL ends the call; an empty piece executes nothing, so that the
      // pieces behind it still become the value.
      if (cbValue == SQL_NULL_DATA) break;
      if (piece > 0) step = execute_with_first_piece(env, dbc, stmt, hstmt);
    } else if (cbValue == SQL_NULL_DATA) {
      step = null_after_execution(esq, dbc, stmt, hstmt);
    } else if (piece > 0) {
      int16_t number = static_cast<int16_t>(index + 1);
      apeput1l(esq, dbc, stmt, entries, &number);
      if (esq->esq_sql_code != 0) step = refuse_code(hstmt, esq);
    }
    if (!succeeded(step)) {
      failed = true;
      stmt->state = stmt_prepared;
      break;
    }
    const int32_t advance = e.piece_state == API_TRUNCATE ? consumed(e, e.moved_len) : piece;
    if (advance <= 0 && remaining > 0) {
      // A round that moved nothing would never end.
      rc = refuse(hstmt, key_S1000);
      failed = true;
      break;
    }
    remaining -= advance;
    p += advance;
  } while (remaining > 0);
  if (failed) {
    // The diagnostic is on the statement already: setting it clears the
    // flag, which therefore comes after it.
    stmt->last_error = 1;
    rc = SQL_SUCCESS;
  }
  return rc;
}

// ---- SQLParamData ---------------------------------------------------------------------

// The next parameter that waits for data: behind a LONG one among the
// LONG ones; otherwise, before the execution, the ones that are not LONG
// first and then the LONG ones from the first; after it the LONG ones.
void next_parameter(attr_array* entries, stmt_block* stmt, void** prgbValue) {
  const int16_t waiting = stmt->data_at_exec;
  if (waiting >= 0 && apgislong(entries[waiting].sql_type)) {
    pa04gparm(entries, stmt, prgbValue, 0);
    return;
  }
  if (stmt->state == stmt_executed) {
    pa04gparm(entries, stmt, prgbValue, 0);
    return;
  }
  pa04gparm(entries, stmt, prgbValue, 1);
  if (stmt->data_at_exec == no_data_at_exec) pa04gparm(entries, stmt, prgbValue, 0);
}

// The execution of a statement whose values have all arrived: the text,
// the bound LONG values beside the ones at execution, the output
// parameters.
RETCODE execute_at_last(env_block* env, dbc_block* dbc, stmt_block* stmt, HSTMT hstmt,
                        attr_array* entries) {
  api_esq_block* esq = &env->esq;
  if (pa10execute(env, dbc, stmt, hstmt) != 0) return SQL_ERROR;
  const api_retcode streamed = pa10PutLongData(env, dbc, stmt, hstmt);
  if (esq->esq_sql_code != 0) return refuse_code(hstmt, esq);
  if (streamed != API_OK) return apmcnverr(hstmt, streamed);
  RETCODE rc = SQL_SUCCESS;
  if (stmt->number_rows != 0) {
    const api_retcode moved = apgmove(entries, stmt->number_parms, nullptr);
    if (moved != API_OK) rc = apmcnverr(hstmt, moved);
  }
  return rc;
}

// The LONG value under way ends, and with it its subtransaction.
RETCODE end_value_at_last(env_block* env, dbc_block* dbc, stmt_block* stmt, HSTMT hstmt,
                          attr_array* entries, int16_t index) {
  api_esq_block* esq = &env->esq;
  end_long_value(esq, dbc, stmt, entries, index);
  if (esq->esq_sql_code != 0) return refuse_code(hstmt, esq);
  // The kernel ran the statement with the value's end.
  stmt->number_rows = static_cast<uint32_t>(esq->number_rows_modified);
  pa30SubtransEnd(esq, dbc);
  if (esq->esq_sql_code != 0) return refuse_code(hstmt, esq);
  stmt->long_input = 0;
  return SQL_SUCCESS;
}

RETCODE param_data(HSTMT hstmt, PTR* prgbValue) {
  const int16_t check = apmstfc(0, 0, hstmt, SQL_API_SQLPARAMDATA);
  if (check == stfc_bad_handle) return SQL_INVALID_HANDLE;
  statement_lock lock(hstmt);
  stmt_block* stmt = lock.stmt;
  dbc_block* dbc = lock.dbc;
  env_block* env = lock.env;
  api_esq_block* esq = &env->esq;
  if (check == stfc_reconnected) return reconnected(lock, hstmt);
  apd_value<apdk_uword>("last_error", stmt->last_error);
  if (stmt->last_error == 1) {
    // The failed SQLPutData's diagnostic stays; the sequence is over.
    stmt->last_error = 0;
    pa10EndDataAtExec(env, dbc, stmt, true);
    stmt->state = stmt_prepared;
    return SQL_ERROR;
  }
  apmrter(0, 0, hstmt);
  if (stmt->number_parms == 0) return SQL_SUCCESS;
  attr_array* entries = attr_of(stmt->input_attr_handle);
  if (stmt->need_data != 1 || entries == nullptr) return refuse(hstmt, key_S1010);
  esq->parameter_sqlda = sqlda_of(stmt->input_sqlda_handle);
  const int16_t waiting = stmt->data_at_exec;
  if (waiting >= 0 && entries[waiting].piece_state == API_NEED_DATA) {
    // Nothing has come for it yet: it is asked for again.
    if (prgbValue != nullptr) *prgbValue = entries[waiting].rgbValue;
    return SQL_NEED_DATA;
  }
  next_parameter(entries, stmt, prgbValue);
  if (stmt->data_at_exec != no_data_at_exec) return SQL_NEED_DATA;
  RETCODE rc = SQL_SUCCESS;
  if (stmt->state != stmt_executed) {
    rc = execute_at_last(env, dbc, stmt, hstmt, entries);
  } else if (waiting >= 0 && apgislong(entries[waiting].sql_type)) {
    rc = end_value_at_last(env, dbc, stmt, hstmt, entries, waiting);
  }
  // A query's cursor stays open: only a statement without result columns
  // is committed, as after SQLExecute.
  if (succeeded(rc) && dbc->autocommit == 1 && stmt->number_cols == 0 && pa30commit(esq, dbc) != 1) {
    rc = refuse_code(hstmt, esq);
  }
  pa10EndDataAtExec(env, dbc, stmt, true);
  stmt->state = succeeded(rc) ? stmt_executed : stmt_prepared;
  return rc;
}

}  // namespace

void pa10EndDataAtExec(env_block* env, dbc_block* dbc, stmt_block* stmt, bool roll_back) {
  if (stmt->need_data == 0 && stmt->long_input == 0) return;
  apd_enter("pa10EndDataAtExec");
  apd_value<apdk_uword>("need_data", stmt->need_data);
  apd_value<apdk_uword>("long_input", stmt->long_input);
  if (stmt->long_input == 1) {
    if (roll_back) pa30SubtransRollback(&env->esq, dbc);
    stmt->long_input = 0;
  }
  if (stmt->need_data == 1) {
    // The execution that asked for data left the parameter row set up.
    if (attr_array* entries = attr_of(stmt->input_attr_handle)) apgunset(entries, stmt->number_parms);
  }
  stmt->need_data = 0;
  stmt->data_at_exec = no_data_at_exec;
  apd_exit("pa10EndDataAtExec");
}

api_retcode pa10PutLongData(env_block* env, dbc_block* dbc, stmt_block* stmt, HSTMT) {
  api_esq_block* esq = &env->esq;
  attr_array* entries = attr_of(stmt->input_attr_handle);
  const int32_t n = entries != nullptr ? stmt->number_parms : 0;
  int32_t first = 0;
  while (first < n && !long_input_value(entries[first])) ++first;
  // A statement without LONG values has nothing to send (and no trace).
  if (first == n) return API_OK;
  apd_enter("pa10PutLongData");
  apd_value<apdk_sword>("first", static_cast<int16_t>(first + 1));
  api_retcode result = API_OK;
  {
    // The first value's first piece went with the execute: a cut one goes
    // on from there, a whole one is done.
    const int32_t start = entries[first].piece_state == API_TRUNCATE ? first : first + 1;
    int16_t open = static_cast<int16_t>(first);  // the value that waits for its end
    for (int32_t i = start; i < n && esq->esq_sql_code == 0 && result == API_OK; ++i) {
      attr_array& e = entries[i];
      if (!long_input_value(e)) continue;
      const binding_lent lent(e);
      // A length word of the value's own, shrinking with the pieces; a
      // value without one is a NUL-terminated text, as at the execution.
      int32_t word = lent.length() != nullptr ? load_value<int32_t>(lent.length()) : SQL_NTS;
      e.pcbValue = &word;
      // A later value's first piece is in its LONG buffer already.
      bool in_buffer = i != first;
      do {
        if (!in_buffer) {
          const api_retcode moved = move_next_piece(e, &word);
          if (moved != API_OK) {
            result = moved;
            break;
          }
        }
        in_buffer = false;
        int16_t number = static_cast<int16_t>(i + 1);
        apeput1l(esq, dbc, stmt, entries, &number);
        open = static_cast<int16_t>(i);
      } while (esq->esq_sql_code == 0 && e.piece_state == API_TRUNCATE);
    }
    if (esq->esq_sql_code == 0 && result == API_OK) {
      end_long_value(esq, dbc, stmt, entries, open);
      // The kernel ran the statement with the end of its LONG input.
      if (esq->esq_sql_code == 0) stmt->number_rows = static_cast<uint32_t>(esq->number_rows_modified);
    }
  }
  apd_exit_result("pa10PutLongData", result);
  return result;
}

RETCODE SQLPutData(HSTMT hstmt, PTR rgbValue, SDWORD cbValue) {
  apd_enter(PA11_FN_SQLPUTDATA);
  apd_value<apdk_handle>("hstmt", hstmt);
  apd_value<apdk_address>("rgbValue", rgbValue);
  apd_value<apdk_sdword>("cbValue", cbValue);
  const RETCODE rc = put_data(hstmt, rgbValue, cbValue);
  apd_exit(PA11_FN_SQLPUTDATA);
  apd_retcode(rc);
  return rc;
}

RETCODE SQLParamData(HSTMT hstmt, PTR* prgbValue) {
  apd_enter(PA11_FN_SQLPARAMDATA);
  apd_value<apdk_handle>("hstmt", hstmt);
  apd_value<apdk_address>("prgbValue", prgbValue);
  const RETCODE rc = param_data(hstmt, prgbValue);
  apd_exit(PA11_FN_SQLPARAMDATA);
  apd_retcode(rc);
  if (rc == SQL_NEED_DATA && prgbValue != nullptr) apd_value_at<apdk_address>("*prgbValue", prgbValue);
  return rc;
}
