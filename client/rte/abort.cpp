// The abend of the client stack.
#include "client/rte/abort.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

void sqlabort() {
  static const char line[] =
      "                                          "  // 42 blanks
      "ABEND: sqlabort called\n";
  static_assert(sizeof line - 1 == 42 + 22 + 1);
  ssize_t ignored = write(1, line, sizeof line - 1);
  (void)ignored;
  // abort() raises SIGABRT with its default action restored, so that the
  // process ends by the signal even when somebody had caught it.
  std::abort();
}
