// The ODBC calls that open and close a connection: SQLConnect with the data
// source's profile, SQLDriverConnect with a connect string, SQLDisconnect.
//
// A connection holds one session of the SQL runtime (dbno 1 to 8) while it
// is connected, and 0 otherwise, so that a call on a connection that is
// not connected fails in the runtime instead of reaching another
// connection's session. Passwords and connect strings reach the trace only
// as "?".
#include <cstring>

#include "client/odbc/api_function_names.h"
#include "client/odbc/api_trace.h"
#include "client/odbc/connect_string.h"
#include "client/odbc/data_source_profile.h"
#include "client/odbc/diagnostics.h"
#include "client/odbc/engine_calls.h"

namespace {

bool length_ok(SWORD length) { return length >= 0 || length == SQL_NTS || length == SQL_NULL_DATA; }

// A connection that is not connected holds no session and no server.
void forget_session(dbc_block* dbc) {
  dbc->dbno = 0;
  dbc->serverdb[0] = '\0';
  dbc->servernode[0] = '\0';
}

// The record of a connection handle with its environment, locked; the
// caller unlocks with apmunlp(0, hdbc, henv).
struct locked_dbc {
  HSTMT hstmt = 0;
  HDBC hdbc;
  HENV henv = 0;
  stmt_block* stmt = nullptr;
  dbc_block* dbc = nullptr;
  env_block* env = nullptr;

  explicit locked_dbc(HDBC h) : hdbc(h) { apmlocp(&hstmt, &stmt, &hdbc, &dbc, &henv, &env); }
  ~locked_dbc() { apmunlp(hstmt, hdbc, henv); }
  locked_dbc(const locked_dbc&) = delete;
  locked_dbc& operator=(const locked_dbc&) = delete;
};

RETCODE connect(HDBC hdbc, UCHAR* szDSN, SWORD cbDSN, UCHAR* szUID, SWORD cbUID,
                UCHAR* szAuthStr, SWORD cbAuthStr) {
  uint16_t state = 0;
  if (apmstfc(0, hdbc, 0, SQL_API_SQLCONNECT) != stfc_ok || apmvdbc(hdbc, &state) != 1) {
    return SQL_INVALID_HANDLE;
  }
  apmrter(0, hdbc, 0);
  if (!length_ok(cbDSN) || !length_ok(cbUID) || !length_ok(cbAuthStr)) {
    apmster(0, hdbc, 0, key_S1090, nullptr);
    return SQL_ERROR;
  }
  if (state != dbc_allocated) {
    apmster(0, hdbc, 0, state == dbc_connected ? key_08002 : key_S1000, nullptr);
    return SQL_ERROR;
  }
  locked_dbc l(hdbc);
  dbc_block* dbc = l.dbc;
  api_esq_block* esq = &l.env->esq;
  uint16_t key = key_00000;
  const api_esq_block* native = nullptr;
  if (apmwtos(szDSN, cbDSN, dbc->dsn, sizeof dbc->dsn) != 1) {
    key = key_S1090;
  } else if (apdgprof(l.env, dbc) != API_OK) {
    key = key_IM002;
  } else if ((dbc->dbno = apmgfdb(esq)) == 0) {
    apmmker(err_too_many_sessions, esq);
    key = key_08001;
    native = esq;
  } else if (apeconn(esq, reinterpret_cast<const unsigned char*>(dbc->serverdb), SQL_NTS,
                     reinterpret_cast<const unsigned char*>(dbc->servernode), SQL_NTS, szUID,
                     cbUID, szAuthStr, cbAuthStr, dbc) != 1) {
    key = key_S1090;
  } else if (esq->esq_sql_code == code_set_format) {
    apmmker(err_kernel_version, esq);
    key = key_08004;
    native = esq;
  } else if (esq->esq_sql_code != 0) {
    key = static_cast<uint16_t>(apmercv(esq));
    native = esq;
  }
  if (key != key_00000) {
    forget_session(dbc);
    apmster(0, hdbc, 0, key, native);
    return SQL_ERROR;
  }
  dbc->state = dbc_connected;
  dbc->subtrans_depth = 0;
  dbc->saved_autocommit = dbc->autocommit;
  return SQL_SUCCESS;
}

RETCODE driver_connect(HDBC hdbc, UCHAR* szConnStrIn, SWORD cbConnStrIn, UCHAR* szConnStrOut,
                       SWORD cbConnStrOutMax, SWORD* pcbConnStrOut, UWORD fDriverCompletion) {
  uint16_t state = 0;
  if (apmstfc(0, hdbc, 0, SQL_API_SQLDRIVERCONNECT) != stfc_ok || apmvdbc(hdbc, &state) != 1) {
    return SQL_INVALID_HANDLE;
  }
  if (pcbConnStrOut != nullptr) *pcbConnStrOut = 0;
  // The string and the values read from it hold the password: wiped on
  // every way out.
  struct values {
    char in[connect_string_max + 1] = {};
    char dsn[cs_dsn_size] = {};
    char uid[cs_uid_size] = {};
    char pwd[cs_pwd_size] = {};
    char serverdb[cs_serverdb_size] = {};
    char servernode[cs_servernode_size] = {};
    ~values() {
      wipe_secret(in, sizeof in);
      wipe_secret(pwd, sizeof pwd);
    }
  } v;
  // A value too long for its field, or a user or password of more than 18
  // characters, ends the call: going on with what follows it left empty
  // would let the runtime take its stored connect values, another login.
  if (apmwtos(szConnStrIn, cbConnStrIn, v.in, sizeof v.in) != 1 ||
      apucpar(v.in, v.dsn, sizeof v.dsn, v.uid, sizeof v.uid, v.pwd, sizeof v.pwd, v.serverdb,
              sizeof v.serverdb, v.servernode, sizeof v.servernode) != API_OK) {
    apmster(0, hdbc, 0, key_S1090, nullptr);
    return SQL_ERROR;
  }
  apd_text("DSN", v.dsn);
  apd_text("UID", v.uid);
  apd_text("SERVERDB", v.serverdb);
  apd_text("SERVERNODE", v.servernode);
  apdgdbn(v.dsn, sizeof v.dsn, v.serverdb, sizeof v.serverdb, v.servernode,
          sizeof v.servernode);
  switch (fDriverCompletion) {
    case SQL_DRIVER_NOPROMPT:
      break;
    case SQL_DRIVER_COMPLETE:
    case SQL_DRIVER_PROMPT:
    case SQL_DRIVER_COMPLETE_REQUIRED:
      apmster(0, hdbc, 0, key_IM008, nullptr);
      return SQL_ERROR;
    default:
      apmster(0, hdbc, 0, key_S1110, nullptr);
      return SQL_ERROR;
  }
  // A connected connection keeps the server of its session (for the
  // reconnect); SQLConnect refuses it.
  if (state != dbc_connected) {
    dbc_block* dbc = dbc_of(hdbc);
    std::memcpy(dbc->serverdb, v.serverdb, sizeof dbc->serverdb);
    std::memcpy(dbc->servernode, v.servernode, sizeof dbc->servernode);
  }
  static_assert(sizeof dbc_block::serverdb == cs_serverdb_size);
  static_assert(sizeof dbc_block::servernode == cs_servernode_size);
  const auto nts = [](char* text) { return reinterpret_cast<UCHAR*>(text); };
  RETCODE rc = SQLConnect(hdbc, nts(v.dsn), SQL_NTS, nts(v.uid), SQL_NTS, nts(v.pwd), SQL_NTS);
  if (rc != SQL_SUCCESS || szConnStrOut == nullptr) return rc;
  const dbc_block* dbc = dbc_of(hdbc);
  char out[connect_out_size];
  uint16_t length = 0;
  if (apucmak(out, sizeof out, &length, v.dsn, v.uid, v.pwd, dbc->serverdb, dbc->servernode) !=
      API_OK) {
    apmster(0, hdbc, 0, key_S1000, nullptr);
    rc = SQL_SUCCESS_WITH_INFO;
  } else {
    uint16_t full = 0;
    if (apmstow(out, szConnStrOut, cbConnStrOutMax, &full) != 1) {
      apmster(0, hdbc, 0, key_01004, nullptr);
      rc = SQL_SUCCESS_WITH_INFO;
    }
    if (pcbConnStrOut != nullptr) *pcbConnStrOut = static_cast<SWORD>(full);
  }
  wipe_secret(out, sizeof out);
  return rc;
}

RETCODE disconnect(HDBC hdbc) {
  uint16_t state = 0;
  if (apmstfc(0, hdbc, 0, SQL_API_SQLDISCONNECT) != stfc_ok || apmvdbc(hdbc, &state) != 1) {
    return SQL_INVALID_HANDLE;
  }
  apmrter(0, hdbc, 0);
  if (state != dbc_connected) {
    apmster(0, hdbc, 0, state == dbc_allocated ? key_08003 : key_S1000, nullptr);
    return SQL_ERROR;
  }
  {
    locked_dbc l(hdbc);
    api_esq_block* esq = &l.env->esq;
    apedisc(esq, l.dbc);
    if (esq->esq_sql_code != 0) {
      apmster(0, hdbc, 0, static_cast<uint16_t>(apmercv(esq)), esq);
      return SQL_ERROR;
    }
    l.dbc->state = dbc_allocated;
    forget_session(l.dbc);
    wipe_secret(l.dbc->passw, sizeof l.dbc->passw);
  }
  // The session is gone: no parse id is dropped and no cursor closed.
  dbc_block* dbc = dbc_of(hdbc);
  for (int visits = 0; visits < apd_slot_count && dbc->child_hstmt != 0; ++visits) {
    apmfstmt(dbc->child_hstmt);
  }
  return SQL_SUCCESS;
}

}  // namespace

RETCODE SQLConnect(HDBC hdbc, UCHAR* szDSN, SWORD cbDSN, UCHAR* szUID, SWORD cbUID,
                   UCHAR* szAuthStr, SWORD cbAuthStr) {
  apd_enter(PA10_FN_SQLCONNECT);
  apd_value<apdk_handle>("hdbc", hdbc);
  apd_counted("szDSN", szDSN, cbDSN);
  apd_value<apdk_sword>("cbDSN", cbDSN);
  apd_counted("szUID", szUID, cbUID);
  apd_value<apdk_sword>("cbUID", cbUID);
  apd_counted("szAuthStr", "?", 1);
  apd_note("cbAuthStr=?");
  const RETCODE rc = connect(hdbc, szDSN, cbDSN, szUID, cbUID, szAuthStr, cbAuthStr);
  apd_exit(PA10_FN_SQLCONNECT);
  apd_retcode(rc);
  return rc;
}

RETCODE SQLDriverConnect(HDBC hdbc, HWND hwnd, UCHAR* szConnStrIn, SWORD cbConnStrIn,
                         UCHAR* szConnStrOut, SWORD cbConnStrOutMax, SWORD* pcbConnStrOut,
                         UWORD fDriverCompletion) {
  apd_enter(PA11_FN_SQLDRIVERCONNECT);
  apd_value<apdk_handle>("hdbc", hdbc);
  apd_value<apdk_address>("hwnd", hwnd);
  apd_note("szConnStrIn=?");
  apd_note("cbConnStrIn=?");
  apd_value<apdk_address>("szConnStrOut", szConnStrOut);
  apd_value<apdk_sword>("cbConnStrOutMax", cbConnStrOutMax);
  apd_value<apdk_address>("pcbConnStrOut", pcbConnStrOut);
  apd_value<apdk_uword>("fDriverCompletion", fDriverCompletion);
  const RETCODE rc = driver_connect(hdbc, szConnStrIn, cbConnStrIn, szConnStrOut,
                                    cbConnStrOutMax, pcbConnStrOut, fDriverCompletion);
  apd_note("*pcbConnStrOut");
  apd_exit(PA11_FN_SQLDRIVERCONNECT);
  apd_retcode(rc);
  apd_counted("szConnStrOut", "?", 1);
  return rc;
}

RETCODE SQLDisconnect(HDBC hdbc) {
  apd_enter(PA10_FN_SQLDISCONNECT);
  apd_value<apdk_handle>("hdbc", hdbc);
  const RETCODE rc = disconnect(hdbc);
  apd_exit(PA10_FN_SQLDISCONNECT);
  apd_retcode(rc);
  return rc;
}
