// Transactions: SQLTransact over one connection or every connection of an
// environment, and the engine routines that send COMMIT WORK, ROLLBACK
// WORK and the subtransaction statements on a connection's session.
//
// When the kernel has ended the session after a time-out (700, or 70) the
// session is opened again, but none of these statements is sent again: the
// kernel has rolled the work back. A COMMIT WORK that met the time-out is
// therefore a failure; a ROLLBACK WORK that met it is done.
#include <cstring>

#include "client/odbc/api_function_names.h"
#include "client/odbc/api_trace.h"
#include "client/odbc/diagnostics.h"
#include "client/odbc/engine_calls.h"
#include "client/runtime/runtime_calls.h"

namespace {

constexpr char commit_work[] = "COMMIT WORK";
constexpr char rollback_work[] = "ROLLBACK WORK";
constexpr char PA30_CMD_SUBTRANS_BEGIN[] = "SUBTRANS BEGIN";
constexpr char PA30_CMD_SUBTRANS_END[] = "SUBTRANS END";
constexpr char PA30_CMD_SUBTRANS_ROLLBACK[] = "SUBTRANS ROLLBACK";

template <size_t N>
void send(api_esq_block* esq, const dbc_block* dbc, const char (&text)[N]) {
  current_runtime_calls()->sqclstm(&esq->sqlca, dbc->dbno, static_cast<int16_t>(N - 1), text);
}

// Sent once, with the reconnect check after it: a time-out stays in the
// sqlca, since what the statement was for went with the old session.
template <size_t N>
void send_once(api_esq_block* esq, dbc_block* dbc, const char (&text)[N]) {
  send(esq, dbc, text);
  apereconn_keeping(esq, dbc);
}

// The sqlca's code as the caller had it, put back at the end of a commit
// or subtransaction statement made on the caller's behalf.
class own_code_kept {
 public:
  explicit own_code_kept(api_esq_block* esq) : ca_(&esq->sqlca), code_(ca_->sqlcode) {}
  ~own_code_kept() { ca_->sqlcode = code_; }
  own_code_kept(const own_code_kept&) = delete;
  own_code_kept& operator=(const own_code_kept&) = delete;

 private:
  sqlcatype* ca_;
  int32_t code_;
};

// The subtransaction nesting ends: the kernel's transaction ended with it.
void end_nesting(dbc_block* dbc) {
  if (dbc->subtrans_depth != 0) {
    dbc->subtrans_depth = 0;
    dbc->autocommit = dbc->saved_autocommit;
  }
}

RETCODE transact(HENV henv, HDBC hdbc, UWORD fType);

RETCODE transact_environment(HENV henv, UWORD fType) {
  if (apmvenv(henv) != 1 || apmstfc(henv, 0, 0, SQL_API_SQLTRANSACT) != stfc_ok) {
    return SQL_INVALID_HANDLE;
  }
  RETCODE rc = SQL_SUCCESS;
  HDBC h = env_of(henv)->child_hdbc;
  // Newest connection first; the first result that is not SQL_SUCCESS
  // ends the walk.
  for (int visits = 0; visits < apd_slot_count && rc == SQL_SUCCESS; ++visits) {
    const dbc_block* dbc = dbc_of(h);
    if (dbc == nullptr) break;
    const HDBC next = dbc->next_hdbc;
    apd_value<apdk_handle>("next_hdbc", h);
    rc = SQLTransact(henv, h, fType);
    h = next;
  }
  return rc;
}

RETCODE transact(HENV henv, HDBC hdbc, UWORD fType) {
  if (hdbc == 0) return transact_environment(henv, fType);
  uint16_t state = 0;
  if (apmvdbc(hdbc, &state) != 1 || apmstfc(0, hdbc, 0, SQL_API_SQLTRANSACT) != stfc_ok) {
    return SQL_INVALID_HANDLE;
  }
  apmrter(0, hdbc, 0);
  if (fType != SQL_COMMIT && fType != SQL_ROLLBACK) {
    apmster(0, hdbc, 0, key_S1012, nullptr);
    return SQL_ERROR;
  }
  HSTMT hs = 0;
  HENV he = 0;
  stmt_block* stmt = nullptr;
  dbc_block* dbc = nullptr;
  env_block* env = nullptr;
  apmlocp(&hs, &stmt, &hdbc, &dbc, &he, &env);
  api_esq_block* esq = &env->esq;
  // The state is not asked: a connection that is not connected holds no
  // session number, and the runtime refuses the statement.
  if (fType == SQL_COMMIT) {
    apecomm(esq, dbc);
  } else {
    aperoll(esq, dbc);
  }
  RETCODE rc = SQL_SUCCESS;
  if (esq->esq_sql_code == 0) {
    end_nesting(dbc);
    dbc->status = 2;
  } else {
    apmster(0, hdbc, 0, static_cast<uint16_t>(apmercv(esq)), esq);
    rc = SQL_ERROR;
  }
  apmunlp(hs, hdbc, he);
  return rc;
}

}  // namespace

RETCODE SQLTransact(HENV henv, HDBC hdbc, UWORD fType) {
  apd_enter(PA10_FN_SQLTRANSACT);
  apd_value<apdk_handle>("henv", henv);
  apd_value<apdk_handle>("hdbc", hdbc);
  apd_value<apdk_uword>("fType", fType);
  const RETCODE rc = transact(henv, hdbc, fType);
  apd_exit(PA10_FN_SQLTRANSACT);
  apd_retcode(rc);
  return rc;
}

void apecomm(api_esq_block* esq, dbc_block* dbc) {
  apd_enter("apecomm");
  send_once(esq, dbc, commit_work);
  aperetg(esq);
  apd_exit("apecomm");
}

void aperoll(api_esq_block* esq, dbc_block* dbc) {
  apd_enter("aperoll");
  send(esq, dbc, rollback_work);
  apereconn(esq, dbc);
  aperetg(esq);
  apd_exit("aperoll");
}

int16_t pa30commit(api_esq_block* esq, dbc_block* dbc) {
  apd_enter("pa30commit");
  const own_code_kept kept(esq);
  send_once(esq, dbc, commit_work);
  int16_t result = 0;
  if (esq->sqlca.sqlcode == 0) {
    end_nesting(dbc);
    result = 1;
  } else {
    aperetg(esq);
  }
  apd_exit("pa30commit");
  apd_value<apdk_sword>("result", result);
  return result;
}

int16_t pa30SubtransBegin(api_esq_block* esq, dbc_block* dbc) {
  apd_enter("pa30SubtransBegin");
  const own_code_kept kept(esq);
  ape_attempts(esq, dbc, [&] { send(esq, dbc, PA30_CMD_SUBTRANS_BEGIN); });
  aperetg(esq);
  apd_exit("pa30SubtransBegin");
  return 1;
}

int16_t pa30SubtransEnd(api_esq_block* esq, dbc_block* dbc) {
  apd_enter("pa30SubtransEnd");
  const own_code_kept kept(esq);
  send_once(esq, dbc, PA30_CMD_SUBTRANS_END);
  aperetg(esq);
  apd_exit("pa30SubtransEnd");
  return 1;
}

int16_t pa30SubtransRollback(api_esq_block* esq, dbc_block* dbc) {
  apd_enter("pa30SubtransRollback");
  const own_code_kept kept(esq);
  send_once(esq, dbc, PA30_CMD_SUBTRANS_ROLLBACK);
  int16_t result = 1;
  if (esq->sqlca.sqlcode != 0) {
    aperetg(esq);
    result = 0;
  }
  apd_exit("pa30SubtransRollback");
  apd_value<apdk_sword>("result", result);
  return result;
}
