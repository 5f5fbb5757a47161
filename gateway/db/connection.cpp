// The database environment, connections, statements without rows and
// transactions (see connection.h).
#include "gateway/db/connection.h"

#include <cstdlib>
#include <cstring>

#include "gateway/base/format.h"
#include "gateway/base/log.h"
#include "gateway/db/list_links.h"
#include "gateway/db/odbc_calls.h"
#include "gateway/db/result.h"

DbEnvironment MyEnv = {0, nullptr};

UCString const_uc_dir[kInodeTypeNameSize];
UCString const_uc_fil[kInodeTypeNameSize];
UCString const_uc_lin[kInodeTypeNameSize];
UCString const_uc_empty[kInodeTypeNameSize];

namespace {

// Size of each stage text of a connect, and of the driver's connect strings.
constexpr size_t kStageTextSize = 1002;
constexpr size_t kConnectStringSize = 255;
// The trace level from which a failed connect shows its connect string.
constexpr uint16_t kConnectTraceLevel = 9;

// One value of the connect string, narrowed: one character more than is
// kept, so that a value that is too long can be told.
struct ConnectValue {
  const char* key;
  size_t keep;        // characters kept
  bool refuse_longer;  // a longer value is refused rather than cut
  char text[kConnectNodeChars + 2];
};

// Narrows the value (NULL: empty; a character above 255 ends it) and checks
// it; 0 with the refusal's text.
int take_connect_value(ConnectValue& v, const UCString* value, uint16_t errmax,
                       UCString* errbuf) {
  v.text[0] = '\0';
  if (value != nullptr) {
    uc_2ascii(v.refuse_longer ? v.keep + 2 : v.keep + 1, v.text, value);
  }
  if (v.refuse_longer && std::strlen(v.text) > v.keep) {
    uc_sprintfmax(errmax, errbuf, kDbConnectValueTooLong, v.key);
    return 0;
  }
  // The driver ends a value at ';' and quotes with '"', and lets a later key
  // win: such a value could change where the connection goes.
  if (std::strpbrk(v.text, ";\"") != nullptr) {
    uc_sprintfmax(errmax, errbuf, kDbInvalidConnectChar, v.key);
    return 0;
  }
  return 1;
}

void free_results(Connection* connection) {
  while (connection->results != nullptr) {
    Result* r = connection->results;
    FreeResult(&r);
  }
}

// Reads an optionally signed decimal integer at *p (white space before it
// allowed) and moves *p behind it; false when there are no digits.
bool read_integer(const char** p, int32_t* value) {
  const char* end = nullptr;
  int32_t v = strtol32(*p, &end);
  if (end == *p) return false;
  *p = end;
  if (value != nullptr) *value = v;
  return true;
}

}  // namespace

bool DbUsableConnection(const Connection* connection) {
  return connection != nullptr && connection->connected != 0 && MyEnv.henv != 0 &&
         connection->hdbc != 0;
}

// ---- Environment ---------------------------------------------------------------

int DbInit(uint16_t errmax, UCString* errbuf) {
  HENV henv = 0;
  if (!LSQLAllocEnv(&henv, errmax, errbuf)) {
    // An environment handed out with a code other than SQL_SUCCESS is not
    // kept.
    if (henv != 0) SQLFreeEnv(henv);
    return 0;
  }
  MyEnv.henv = henv;
  MyEnv.connections = nullptr;
  uc_ascstrcpymax(sizeof const_uc_dir, const_uc_dir, "directory", nullptr);
  uc_ascstrcpymax(sizeof const_uc_fil, const_uc_fil, "file", nullptr);
  uc_ascstrcpymax(sizeof const_uc_lin, const_uc_lin, "link", nullptr);
  const_uc_empty[0] = 0;
  const_uc_empty[1] = 0;
  return 1;
}

int DbExit(uint16_t errmax, UCString* errbuf) {
  while (MyEnv.connections != nullptr) {
    Connection* c = MyEnv.connections;
    free_results(c);
    FreeConnection(&c);
  }
  if (!LSQLFreeEnv(MyEnv.henv, errmax, errbuf)) return 0;
  MyEnv.henv = 0;
  return 1;
}

// ---- Connection records ----------------------------------------------------------

int AllocInitConnection(Connection** connection) {
  if (connection == nullptr) return 0;
  *connection = nullptr;
  auto* c = static_cast<Connection*>(std::calloc(1, sizeof(Connection)));
  if (c == nullptr) return 0;
  if (!MakeInitUCErrorStack(&c->errors, kConnectionErrors, kConnectionErrorChars)) {
    std::free(c);
    return 0;
  }
  c->env = &MyEnv;
  list_push_front(&MyEnv.connections, c);
  *connection = c;
  return 1;
}

int FreeConnection(Connection** connection) {
  if (connection == nullptr || *connection == nullptr) return 1;
  Connection* c = *connection;
  list_remove(&MyEnv.connections, c);
  DestroyUCErrorStack(&c->errors);
  std::free(c);
  *connection = nullptr;
  return 1;
}

// ---- Connect and disconnect ----------------------------------------------------------

int DbConnect(Connection** connection, const UCString* servernode, const UCString* serverdb,
              const UCString* user, const UCString* password, uint16_t errmax,
              UCString* errbuf) {
  if (connection == nullptr) {
    uc_ascstrcpymax(errmax, errbuf, kDbBadConnection, nullptr);
    return 0;
  }
  *connection = nullptr;

  ConnectValue node{"SERVERNODE", kConnectNodeChars, true, {}};
  ConnectValue db{"SERVERDB", kConnectNameChars, false, {}};
  ConnectValue uid{"UID", kConnectNameChars, false, {}};
  ConnectValue pwd{"PWD", kConnectNameChars, false, {}};
  if (!take_connect_value(node, servernode, errmax, errbuf) ||
      !take_connect_value(db, serverdb, errmax, errbuf) ||
      !take_connect_value(uid, user, errmax, errbuf) ||
      !take_connect_value(pwd, password, errmax, errbuf)) {
    return 0;
  }

  Connection* c = nullptr;
  if (!AllocInitConnection(&c)) {
    uc_sprintfmax(errmax, errbuf, kDbCouldNotMalloc, static_cast<int>(sizeof(Connection)));
    return 0;
  }

  // Stage texts: allocation and connect, autocommit, connect-string trace,
  // clean-up.
  UCString a[kStageTextSize] = {0};
  UCString b[kStageTextSize] = {0};
  UCString t[kStageTextSize] = {0};
  UCString d[kStageTextSize] = {0};

  // The string up to the user's entry is also what a trace may show: the
  // password is never part of a message.
  char shown[kConnectStringSize];
  char connect[kConnectStringSize];
  sprintfmax(sizeof shown, shown, "DSN=lorva;SERVERNODE=%s;SERVERDB=%s;UID=%s;", node.text,
             db.text, uid.text);
  sprintfmax(sizeof connect, connect, "%sPWD=%s", shown, pwd.text);

  HDBC hdbc = 0;
  bool open = false;
  bool ok = LSQLAllocConnect(MyEnv.henv, &hdbc, sizeof a, a) != 0;
  if (ok) {
    UCHAR out[kConnectStringSize];
    SWORD out_length = 0;
    ok = LSQLDriverConnect(hdbc, nullptr, reinterpret_cast<UCHAR*>(connect),
                           static_cast<SWORD>(std::strlen(connect)), out, sizeof out,
                           &out_length, SQL_DRIVER_NOPROMPT, sizeof a, a) != 0;
    if (!ok && LorVATrace(kConnectTraceLevel)) {
      uc_sprintfmax(sizeof t, t, "ConnectString = \"%s\"", shown);
    }
    open = ok;
  }
  if (ok) ok = LSQLSetConnectOption(hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF, sizeof b, b) != 0;
  if (ok) {
    c->hdbc = hdbc;
    c->connected = 1;
    *connection = c;
    return 1;
  }

  // Clean-up; of its two calls the first failure's text is kept.
  bool cleaned = true;
  if (open) cleaned = LSQLDisconnect(hdbc, sizeof d, d) != 0;
  if (hdbc != 0) {
    if (cleaned) {
      LSQLFreeConnect(hdbc, sizeof d, d);
    } else {
      LSQLFreeConnect(hdbc, 0, nullptr);
    }
  }
  uc_strcpymax(errmax, errbuf, a, b, t, d, nullptr);
  FreeConnection(&c);
  return 0;
}

int DbDisConnect(Connection* connection, uint16_t errmax, UCString* errbuf) {
  if (connection == nullptr) return 1;
  // The record goes first; the driver connection is known by its handle.
  HDBC hdbc = connection->hdbc;
  free_results(connection);
  FreeConnection(&connection);
  if (hdbc == 0) return 1;
  if (!LSQLDisconnect(hdbc, errmax, errbuf)) {
    LSQLFreeConnect(hdbc, 0, nullptr);
    return 0;
  }
  return LSQLFreeConnect(hdbc, errmax, errbuf);
}

int DbClearConnect(Connection* connection, uint16_t, UCString*) {
  if (connection == nullptr) return 0;
  free_results(connection);
  ClearUCErrorStack(connection->errors);
  return 1;
}

// ---- Statements and transactions -------------------------------------------------------

int DbExecDirectText(HSTMT hstmt, const UCString* statement, uint16_t errmax, UCString* errbuf) {
  if (statement == nullptr) statement = UCNULL;
  size_t length = uc_strlen(statement);
  auto* text = static_cast<char*>(std::malloc(length + 1));
  if (text == nullptr) {
    uc_sprintfmax(errmax, errbuf, kDbCouldNotMalloc, static_cast<int>(length + 1));
    return 0;
  }
  uc_2ascii(length + 1, text, statement);
  int ok = LSQLExecDirect(hstmt, reinterpret_cast<UCHAR*>(text), static_cast<SDWORD>(length),
                          errmax, errbuf);
  std::free(text);
  return ok;
}

int DbSql(Connection* connection, const UCString* statement, int32_t* error_position,
          uint16_t errmax, UCString* errbuf) {
  if (error_position != nullptr) *error_position = 0;
  if (!DbUsableConnection(connection)) {
    uc_ascstrcpymax(errmax, errbuf, kDbBadConnection, nullptr);
    return 0;
  }
  HSTMT hstmt = 0;
  int ok = LSQLAllocStmt(connection->hdbc, &hstmt, errmax, errbuf);
  if (ok) ok = DbExecDirectText(hstmt, statement, errmax, errbuf);
  if (hstmt != 0) SQLFreeStmt(hstmt, SQL_DROP);
  // The message is read back only when the pair could hold one.
  if (!ok && error_position != nullptr && errbuf != nullptr && errmax >= 2) {
    *error_position = GetErrorPos(errbuf);
  }
  return ok;
}

int DbTransaction(Connection* connection, int32_t what, uint16_t errmax, UCString* errbuf) {
  if (!DbUsableConnection(connection)) {
    uc_ascstrcpymax(errmax, errbuf, kDbBadConnection, nullptr);
    return 0;
  }
  return LSQLTransact(MyEnv.henv, connection->hdbc, what == 1 ? SQL_COMMIT : SQL_ROLLBACK,
                      errmax, errbuf);
}

int32_t GetErrorPos(const UCString* message) {
  if (message == nullptr) return 0;
  size_t i = 0;
  for (;; ++i) {
    unsigned unit = message[2 * i] | (message[2 * i + 1] << 8);
    if (unit == 0 || unit > 255) return 0;
    if (unit == ';') break;
  }
  // ";<return code> POS(<position>)", white space allowed where the C
  // library's scanner allows it.
  char text[50];
  uc_2ascii(sizeof text, text, message + 2 * i);
  const char* p = text + 1;
  if (!read_integer(&p, nullptr)) return 0;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  if (std::strncmp(p, "POS(", 4) != 0) return 0;
  p += 4;
  int32_t position = 0;
  if (!read_integer(&p, &position)) return 0;
  return position > 0 ? position : 0;
}
