// Operating-system commands: the command text of a blank-padded field run
// through the shell, in the foreground or the background, with SIGCHLD at
// its default action while the shell runs so that the shell's own wait for
// its child is not disturbed by a handler of this process.
#include "client/rte/os_command.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "client/rte/blank_fields.h"
#include "client/rte/diagnostics.h"

namespace {

// The command text (at most the whole field) and room for " &".
constexpr int kCommandText = sql_command_width + 2 + 1;

// The field without its trailing blanks; in mode 0 " &" is appended unless
// the text already ends with "&". An empty text stays empty, so that a blank
// field in the background runs nothing instead of a shell syntax error.
void make_cmd_string(const char* command, uint8_t mode, char* text) {
  sql47_ptoc(text, command, sql_command_width);
  size_t length = std::strlen(text);
  if (mode == sql_exec_async && length > 0 && text[length - 1] != '&') {
    std::memcpy(text + length, " &", 3);
  }
}

// SIGCHLD to its default action, the previous disposition kept in `saved`.
bool set_signal(struct sigaction* saved) {
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  int rc;
  do {
    rc = sigaction(SIGCHLD, &dfl, saved);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

bool reset_signal(const struct sigaction* saved) {
  int rc;
  do {
    rc = sigaction(SIGCHLD, saved, nullptr);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

void fail(uint8_t* result, char* errtext, const char* text) {
  *result = sql_exec_failed;
  sql_set_errtext(errtext, text);
}

}  // namespace

void sqlexec(const char* command, uint8_t mode, uint8_t* result, char* errtext, uint16_t* status) {
  *status = 0;
  sql_blank_errtext(errtext);
  *result = sql_exec_ok;

  if (mode == sql_exec_sync_same) {
    *result = sql_exec_not_supported;
    sql_set_errtext(errtext, "'sync_same' is not supported");
    return;
  }

  char text[kCommandText];
  make_cmd_string(command, mode, text);

  for (;;) {
    struct sigaction saved;
    if (!set_signal(&saved)) {
      sqlrtemsg8(-11206, "sqlexec         : signal set err, %s\n", sqlerrs());
      return fail(result, errtext, "cannot set signal handling");
    }
    int rc = std::system(text);
    int system_errno = errno;
    bool interrupted = rc == -1 && system_errno == EINTR;
    if (rc == -1 && !interrupted) {
      sqlrtemsg8(-11205, "sqlexec         : system error, %s\n", sqlerrs());
      fail(result, errtext, "C-lib function 'system' fails");
    }
    if (!reset_signal(&saved)) {
      sqlrtemsg8(-11207, "sqlexec: signal reset err, %s\n", sqlerrs());
      fail(result, errtext, "cannot reset signal handling");
    }
    if (interrupted) continue;
    // A shell that could not be run leaves the status at 0: nothing ran.
    if (rc != -1) *status = static_cast<uint16_t>(rc);
    return;
  }
}
