// Runs the stand-in kernel as a separate process for a test: starts it,
// waits until it says it is ready, and stops it again.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace lorva_test {

// The orders of a kernel's log file as their texts with single blanks, each
// followed by a blank and its return code ("COMMIT WORK 0"); "CONNECT" for
// a CONNECT, whose user and password fields vary.
std::vector<std::string> kernel_orders(const std::string& log_path);

class KernelProcess {
 public:
  // Starts bin/standin-kernel with `args`, DBSPOOL set to `spool`. Returns
  // false when it did not report ready within 20 seconds.
  bool start(const std::string& spool, const std::vector<std::string>& args);
  // SIGTERM and wait (SIGKILL after 30 seconds); returns the raw wait status
  // (-1 when not running).
  int stop();
  // SIGKILL and wait.
  void kill_hard();
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  ~KernelProcess();

 private:
  pid_t pid_ = -1;
};

}  // namespace lorva_test
