// The stand-in kernel as a child process of a test.
#include "testing/kernel_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "testing/test_support.h"

namespace lorva_test {

std::vector<std::string> kernel_orders(const std::string& log_path) {
  std::istringstream in(read_file(log_path));
  std::vector<std::string> seen;
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(": order ") == std::string::npos) continue;
    const size_t open = line.find('"');
    const size_t close = line.rfind('"');
    const size_t rc = line.rfind(" rc ");
    if (open == std::string::npos || close <= open || rc == std::string::npos) continue;
    std::istringstream words(line.substr(open + 1, close - open - 1));
    std::string word, text;
    while (words >> word) text += (text.empty() ? "" : " ") + word;
    if (text.rfind("CONNECT ", 0) == 0) text = "CONNECT";
    seen.push_back(text + " " + line.substr(rc + 4));
  }
  return seen;
}

bool KernelProcess::start(const std::string& spool, const std::vector<std::string>& args) {
  // Everything the child needs is made before the fork: between fork and
  // exec a child of a threaded test may not allocate (another thread may
  // have held the allocator's lock at the fork).
  std::string program = bin_path("standin-kernel");
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::string spool_setting = "DBSPOOL=" + spool;
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "DBSPOOL=", 8) != 0) envp.push_back(*e);
  }
  envp.push_back(const_cast<char*>(spool_setting.c_str()));
  envp.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return false;
  pid_ = fork();
  if (pid_ < 0) {
    close(out[0]);
    close(out[1]);
    return false;
  }
  if (pid_ == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  std::string seen;
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;
    char c;
    ssize_t n = read(out[0], &c, 1);
    if (n <= 0) break;
    seen += c;
    if (c == '\n') break;
  }
  close(out[0]);
  if (seen != "ready\n") {
    kill_hard();
    return false;
  }
  return true;
}

int KernelProcess::stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  // A kernel that does not end within 30 seconds is killed, so that a
  // fault of its stop fails the test instead of hanging it.
  int status = -1;
  for (int waited = 0; waited < 3000; ++waited) {
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno != EINTR)) {
      pid_ = -1;
      return status;
    }
    usleep(10 * 1000);
  }
  ::kill(pid_, SIGKILL);
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return status;
}

void KernelProcess::kill_hard() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

KernelProcess::~KernelProcess() {
  if (pid_ > 0) stop();
}

}  // namespace lorva_test
