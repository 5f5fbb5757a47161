// Command connections and the shared command operations (see
// command_connection.h).
#include "gateway/commands/command_connection.h"

#include <cstring>

#include "gateway/base/format.h"
#include "gateway/base/ini_file.h"
#include "gateway/commands/session_pool.h"
#include "gateway/db/error_stack.h"

namespace {

// Room of a default-database value, of the connect message and of the page
// line (at most 499 characters).
constexpr size_t kValueSize = 202;
constexpr uint16_t kMessageSize = 1000;
constexpr size_t kLineSize = 500;

bool is_empty(const UCString* text) { return text == nullptr || uc_strlen(text) == 0; }

}  // namespace

// The four values are trimmed first, so one holding only blanks counts as empty when the pool is
// chosen. Failure text is gathered in a local buffer, because it is needed both inside the page
// line and alone in errbuf.
int CmdConnect(Connection** connection, OutputHandle* fh, UCString* servernode,
               UCString* serverdb, UCString* user, UCString* password, uint16_t errmax,
               UCString* errbuf) {
  uc_trim(servernode);
  uc_trim(serverdb);
  uc_trim(user);
  uc_trim(password);

  UCString message[kMessageSize] = {0};
  bool read_failed = false;
  int ok;
  // A single given value is enough to take the other branch. The rest then go to the pool as they
  // are, not filled in from the parameter file.
  if (is_empty(servernode) && is_empty(serverdb) && is_empty(user) && is_empty(password)) {
    UCString node[kValueSize] = {0};
    UCString db[kValueSize] = {0};
    UCString name[kValueSize] = {0};
    UCString secret[kValueSize] = {0};
    ok = uc_IniReadDefaultDB(2, sizeof node, node, sizeof db, db, sizeof name, name,
                             sizeof secret, secret, sizeof message, message);
    read_failed = !ok;
    // After a failed read no connect is tried, so message still holds the reader's text.
    if (ok) {
      ok = PoolConnect(connection, node, db, name, secret, 1, sizeof message, message);
    }
    // Reached on success and failure alike. Unlike a plain memset, this call is not dropped by the
    // compiler although the buffer is not read again.
    explicit_bzero(secret, sizeof secret);
  } else {
    ok = PoolConnect(connection, servernode, serverdb, user, password, 0, sizeof message,
                     message);
  }
  if (ok) return 1;

  UCString line[kMessageSize];
  uc_sprintfmax(sizeof line, line, "%s (%us)", kCouldNotConnect,
                static_cast<const UCString*>(message));
  char text[kLineSize];
  uc_2ascii(sizeof text, text, line);
  if (read_failed) {
    CmdError(fh, text, nullptr);
  } else {
    CmdError(fh, kCouldNotConnect, text);
  }
  // The caller gets the bare message, without the phrase that the page line puts before it.
  uc_strcpymax(errmax, errbuf, message, nullptr);
  return 0;
}

int CmdDisconnect(Connection* connection) {
  // The rollback comes before the slot is given back, so that no open work stays on a session that
  // a later request may take over. Its result is ignored; the pool's is returned.
  DbTransaction(connection, 0, 0, nullptr);
  return PoolDisconnect(connection, 0, nullptr);
}

int CmdDisconnectMine() { return PoolDisconnectMine(0, nullptr); }

void CmdError(OutputHandle* fh, const char* text1, const char* text2) {
  if (fh == nullptr) return;
  if (text2 != nullptr) {
    uc_fhprintf(fh, "%s, %s\n", text1, text2);
  } else {
    uc_fhprintf(fh, "%s\n", text1);
  }
}

int32_t CmdDbErrNo(Connection* connection) {
  int32_t code = 0;
  UCString* text = nullptr;
  if (!db_dberror(connection, &code, &text)) return 0;
  return code;
}
