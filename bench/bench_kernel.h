// What the benchmarks that run the stand-in kernel share: a private
// temporary directory, the kernel as a child process started with the
// caller's arguments, the orders in its log, and the clean-up. Header-only; each benchmark names
// the kernel's path in STANDIN_KERNEL.
#pragma once

#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A fresh directory below $TMPDIR (or /tmp) named after the benchmark; ""
// when it cannot be made.
inline std::string make_temp_dir(const char* name) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + name + "-XXXXXX";
  std::vector<char> dir(pattern.begin(), pattern.end());
  dir.push_back('\0');
  if (mkdtemp(dir.data()) == nullptr) return std::string();
  return dir.data();
}

inline int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

inline void remove_tree(const std::string& root) {
  nftw(root.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// Starts `kernel` with `args` and waits until it says it is ready; its
// pid, or -1.
inline pid_t start_kernel(const char* kernel, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(kernel));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execv(kernel, argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string seen;
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    char c;
    if (poll(&p, 1, 20000) <= 0 || read(out[0], &c, 1) != 1) break;
    seen += c;
    if (c == '\n') break;
  }
  close(out[0]);
  if (seen != "ready\n") {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

// The orders in the kernel's log so far.
inline size_t orders_logged(const std::string& log) {
  std::ifstream in(log);
  size_t n = 0;
  for (std::string line; std::getline(in, line);) {
    n += line.find(": order ") != std::string::npos;
  }
  return n;
}

inline void stop_kernel(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

}  // namespace bench
