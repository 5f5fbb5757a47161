// bench-startup: runs the CGI program's version request and a minimal C++
// program 1000 times each, as an HTTP server starts a CGI program (a new
// process per request, the answer read from a pipe), and prints the time
// per run and the ratio of the two. Target: a ratio of at most 1.5.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kRuns = 1000;
constexpr int kWarmUp = 20;

// Starts `program` with QUERY_STRING=-V, reads its whole output and waits
// for it; false when it could not be run or did not exit with 0.
bool run_once(const char* program, char** envp) {
  int out[2];
  if (pipe(out) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  char* argv[] = {const_cast<char*>(program), nullptr};
  pid_t pid;
  int rc = posix_spawn(&pid, program, &actions, nullptr, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return false;
  }
  char buf[4096];
  while (read(out[0], buf, sizeof buf) > 0) {
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Seconds per run of `program`, or a negative value when a run failed.
double time_runs(const char* program, char** envp) {
  for (int i = 0; i < kWarmUp; ++i) {
    if (!run_once(program, envp)) return -1;
  }
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRuns; ++i) {
    if (!run_once(program, envp)) return -1;
  }
  std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / kRuns;
}

}  // namespace

int main() {
  // The environment of a version request: this one's, with QUERY_STRING=-V.
  std::vector<std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind("QUERY_STRING=", 0) != 0) vars.emplace_back(*e);
  }
  vars.emplace_back("QUERY_STRING=-V");
  std::vector<char*> envp;
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);

  double minimal = time_runs(MINIMAL_PROGRAM, envp.data());
  double gateway = time_runs(LORVA_PROGRAM, envp.data());
  if (minimal <= 0 || gateway <= 0) {
    std::fprintf(stderr, "bench-startup: a run failed\n");
    return 1;
  }
  std::printf("runs: %d each\n", kRuns);
  std::printf("minimal C++ program: %.1f us per run\n", minimal * 1e6);
  std::printf("lorva-deadel -V:     %.1f us per run\n", gateway * 1e6);
  std::printf("ratio: %.2f (target: at most 1.5)\n", gateway / minimal);
  return 0;
}
