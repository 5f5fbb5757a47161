// The engine under the connect calls: the CONNECT statement, the connect
// of a session with the values the connection keeps, the automatic
// reconnect after the kernel ended a session, the disconnect and the
// cancel. Passwords never reach the trace; the working copies are wiped.
#include <cstdio>
#include <cstring>

#include "client/odbc/api_trace.h"
#include "client/odbc/connect_string.h"
#include "client/odbc/engine_calls.h"
#include "client/odbc/text_utilities.h"
#include "client/runtime/runtime_calls.h"

namespace {

constexpr size_t node_field = 64;  // what the runtime writes back
constexpr size_t name_field = 18;

// The working fields of a connect: the runtime writes back node, database
// and user blank-padded to their full widths, and each needs a NUL behind.
struct connect_fields {
  char serverdb[name_field + 1] = {};
  char servernode[node_field + 1] = {};
  char user[cs_uid_size] = {};
  char password[cs_pwd_size] = {};

  ~connect_fields() { wipe_secret(password, sizeof password); }
};

// Copies a NUL-terminated text into a field of `size` bytes, cut to fit.
void put_field(char* field, size_t size, const char* text) {
  const size_t n = strnlen(text, size - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

// The runtime's connect on the connection's session with the working
// fields; node, database and user come back without trailing blanks.
void runtime_connect(api_esq_block* esq, dbc_block* dbc, connect_fields& f) {
  char statement[connect_statement_size];
  const int16_t length = pa30MakeConnStr(statement, dbc);
  apd_counted("statement", statement, length);
  sqlxatype* xa = sqlca_xa(&esq->sqlca);
  // The CONNECT and its SET FORMAT are the driver's own orders.
  const int32_t internal = xa->xa_internal;
  xa->xa_internal = 1;
  current_runtime_calls()->p10connect(&esq->sqlca, dbc->dbno, f.servernode, f.serverdb, length,
                                      statement, f.user, f.password);
  xa->xa_internal = internal;
  pa08rmspace(f.servernode, node_field);
  pa08rmspace(f.serverdb, name_field);
  pa08rmspace(f.user, name_field);
}

// The result fields of the sqlca: what a call reported.
struct sqlca_outcome {
  int32_t sqlcode;
  int16_t sqlerrml;
  char sqlerrmc[sizeof sqlcatype::sqlerrmc];
  int32_t sqlerrd[6];
  char sqlwarn[sizeof sqlcatype::sqlwarn];
  char sqlstate[sizeof sqlcatype::sqlstate];

  explicit sqlca_outcome(const sqlcatype& ca)
      : sqlcode(ca.sqlcode), sqlerrml(ca.sqlerrml) {
    std::memcpy(sqlerrmc, ca.sqlerrmc, sizeof sqlerrmc);
    std::memcpy(sqlerrd, ca.sqlerrd, sizeof sqlerrd);
    std::memcpy(sqlwarn, ca.sqlwarn, sizeof sqlwarn);
    std::memcpy(sqlstate, ca.sqlstate, sizeof sqlstate);
  }
  void put_back(sqlcatype& ca) const {
    ca.sqlcode = sqlcode;
    ca.sqlerrml = sqlerrml;
    std::memcpy(ca.sqlerrmc, sqlerrmc, sizeof sqlerrmc);
    std::memcpy(ca.sqlerrd, sqlerrd, sizeof sqlerrd);
    std::memcpy(ca.sqlwarn, sqlwarn, sizeof sqlwarn);
    std::memcpy(ca.sqlstate, sqlstate, sizeof sqlstate);
  }
};

bool ends_session(int32_t code) { return code == code_timeout || code == code_timeout_70; }

}  // namespace

const char* pa30SQLModeStr(int16_t sqlmode) {
  switch (sqlmode) {
    case sqlmode_db2:
      return "DB2";
    case sqlmode_ansi:
      return "ANSI";
    case sqlmode_oracle:
      return "ORACLE";
    case sqlmode_zephy:
      return "ZEPHY";
    default:
      return "CORVAN";
  }
}

int16_t pa30MakeConnStr(char (&out)[connect_statement_size], const dbc_block* dbc) {
  int level = -1;
  switch (dbc->isolation) {
    case SQL_TXN_READ_UNCOMMITTED:
      level = 0;
      break;
    case SQL_TXN_READ_COMMITTED:
      level = 1;
      break;
    case SQL_TXN_REPEATABLE_READ:
      level = 2;
      break;
    case SQL_TXN_SERIALIZABLE:
      level = 3;
      break;
    default:
      break;
  }
  const char* mode = pa30SQLModeStr(dbc->sqlmode);
  const int n = level >= 0 ? std::snprintf(out, sizeof out,
                                           "CONNECT ? IDENTIFIED BY ? SQLMODE %s "
                                           "ISOLATION LEVEL %d",
                                           mode, level)
                           : std::snprintf(out, sizeof out, "CONNECT ? IDENTIFIED BY ? SQLMODE %s",
                                           mode);
  return static_cast<int16_t>(n);
}

void wipe_secret(char* text, size_t size) {
  volatile char* p = text;
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

void pa08rmspace(char* text, size_t size) {
  size_t n = size;
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0')) --n;
  text[n] = '\0';
}

int16_t apeconn(api_esq_block* esq, const unsigned char* serverdb, int16_t serverdb_length,
                const unsigned char* servernode, int16_t servernode_length,
                const unsigned char* userid, int16_t userid_length,
                const unsigned char* password, int16_t password_length, dbc_block* dbc) {
  apd_enter("apeconn");
  apd_counted("serverdb", serverdb, serverdb_length);
  apd_counted("servernode", servernode, servernode_length);
  apd_counted("userid", userid, userid_length);
  apd_text("password", "?");
  apd_value<apdk_sword>("dbno", dbc->dbno);
  connect_fields f;
  int16_t result =
      apmwtos(serverdb, serverdb_length, f.serverdb, sizeof f.serverdb) == 1 &&
              apmwtos(servernode, servernode_length, f.servernode, servernode_size) == 1 &&
              apmwtos(userid, userid_length, f.user, sizeof f.user) == 1 &&
              apmwtos(password, password_length, f.password, sizeof f.password) == 1
          ? 1
          : 0;
  if (result == 1) {
    apustoup(f.user);
    apustoup(f.password);
    // Wider names than the runtime's, the kernel's and the gateway's
    // fields would be cut into another user or password.
    if (std::strlen(f.user) > connect_name_max || std::strlen(f.password) > connect_name_max) {
      result = 0;
    }
  }
  if (result == 1) {
    sqlcatype* ca = &esq->sqlca;
    ca->velnomode = sqlmode_unset;  // the statement's SQLMODE sets it
    runtime_connect(esq, dbc, f);
    aperetg(esq);
    if (esq->esq_sql_code == 0) {
      put_field(dbc->userid, sizeof dbc->userid, f.user);
      put_field(dbc->passw, sizeof dbc->passw, f.password);
      put_field(dbc->serverdb, sizeof dbc->serverdb, f.serverdb);
      put_field(dbc->servernode, sizeof dbc->servernode, f.servernode);
      // The driver speaks the CORVAN dialect to the runtime, whatever the
      // session's SQL mode.
      if (dbc->sqlmode != sqlmode_corvan) ca->velnomode = sqlmode_corvan;
    }
  }
  apd_exit("apeconn");
  apd_value<apdk_sword>("result", result);
  return result;
}

int16_t apereconn(api_esq_block* esq, dbc_block* dbc) {
  sqlcatype* ca = &esq->sqlca;
  if (!ends_session(ca->sqlcode)) return 0;
  apd_enter("apereconn");
  apd_value<apdk_sdword>("sqlcode", ca->sqlcode);
  apd_value<apdk_sword>("dbno", dbc->dbno);
  connect_fields f;
  put_field(f.serverdb, sizeof f.serverdb, dbc->serverdb);
  put_field(f.servernode, sizeof f.servernode, dbc->servernode);
  put_field(f.user, sizeof f.user, dbc->userid);
  put_field(f.password, sizeof f.password, dbc->passw);
  ca->velnomode = dbc->sqlmode;
  runtime_connect(esq, dbc, f);
  ca->velnomode = sqlmode_corvan;
  const int16_t result = ca->sqlcode == 0 ? 1 : 0;
  if (result == 1) pa06SetReconnectFlag(dbc);
  // The kernel rolled the open subtransactions back with the session.
  if (dbc->subtrans_depth != 0) {
    dbc->subtrans_depth = 0;
    dbc->autocommit = dbc->saved_autocommit;
  }
  apd_exit("apereconn");
  apd_value<apdk_sword>("result", result);
  return result;
}

int16_t apereconn_keeping(api_esq_block* esq, dbc_block* dbc) {
  const sqlca_outcome outcome(esq->sqlca);
  const int16_t result = apereconn(esq, dbc);
  outcome.put_back(esq->sqlca);
  return result;
}

void apedisc(api_esq_block* esq, dbc_block* dbc) {
  apd_enter("apedisc");
  apd_value<apdk_sword>("dbno", dbc->dbno);
  sqlcatype* ca = &esq->sqlca;
  ca->sqlcode = 0;
  if (dbc->autocommit == 0) {
    aperoll(esq, dbc);
    // A session that is down went with its work: nothing is left to roll
    // back, and the release below only ends the runtime's record of it.
    if (ca->sqlcode == code_connection_down) ca->sqlcode = 0;
  }
  if (ca->sqlcode == 0) {
    current_runtime_calls()->sqclrel(ca, dbc->dbno);
    if (ca->sqlcode == code_connection_down || ca->sqlcode == code_timeout) ca->sqlcode = 0;
    aperetg(esq);
  }
  apd_exit("apedisc");
}

void apecancel(api_esq_block* esq, dbc_block* dbc) {
  apd_enter("apecancel");
  apd_value<apdk_sword>("dbno", dbc->dbno);
  current_runtime_calls()->p10cancel(&esq->sqlca, dbc->dbno);
  aperetg(esq);
  apd_exit("apecancel");
}
