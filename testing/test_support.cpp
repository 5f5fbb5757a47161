// Temporary directories and child processes for the tests.
#include "testing/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace lorva_test {

TempDir::TempDir() {
  // An empty TMPDIR counts as unset: it would otherwise put the directory directly below the root.
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/lorva-test-XXXXXX";
  // mkdtemp replaces the six X in place, so it needs a writable buffer with its zero byte; the
  // final name is read back from there.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The overload with an error code does not throw, which matters in a destructor; a failed
  // removal is ignored.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

void TempDir::write(const std::string& name, const std::string& bytes) const {
  std::filesystem::path p(file(name));
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string hex_text(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string h;
  // The bytes are taken as unsigned, since a negative char would give a negative index. 0xAB
  // becomes digits[10] and digits[11], "AB".
  for (unsigned char b : bytes) {
    h += digits[b >> 4];
    h += digits[b & 15];
  }
  return h;
}

// A file that cannot be opened gives an empty string, just as an empty file does; file_exists()
// tells the two apart.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool file_exists(const std::string& path) {
  struct stat st;
  // lstat does not follow a symbolic link, so a dangling link counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

ScopedEnv::ScopedEnv(std::string name) : name_(std::move(name)) {
  // The value is copied because a later setenv may invalidate getenv's pointer. `old_` stays unset
  // for a missing variable, which differs from one set to an empty string.
  if (const char* v = std::getenv(name_.c_str())) old_ = v;
}

// The delegated constructor records the old value before set() overwrites it.
ScopedEnv::ScopedEnv(std::string name, const char* value) : ScopedEnv(std::move(name)) {
  set(value);
}

ScopedEnv::~ScopedEnv() { set(old_ ? old_->c_str() : nullptr); }

void ScopedEnv::set(const char* value) const {
  if (value == nullptr) {
    unsetenv(name_.c_str());
  } else {
    setenv(name_.c_str(), value, 1);
  }
}

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The condition comes before the clock, so it is looked at once even with a limit of 0.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    usleep(2000);
  }
}

namespace {

void apply_env(const ChildEnv& env) {
  // The order decides conflicts: a name in both `unset` and `set` ends up set.
  if (env.clear_env) clearenv();
  for (const auto& name : env.unset) unsetenv(name.c_str());
  for (const auto& [name, value] : env.set) setenv(name.c_str(), value.c_str(), 1);
}

// Forks; the child applies env, wires the pipes and calls body, which must
// not return. The parent feeds input and collects both outputs.
ChildResult run_forked(const ChildEnv& env, const std::string& input,
                       const std::function<void()>& body) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  // Text still buffered at the fork would exist in both processes, and the child's flush would put
  // it into the collected output.
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child must give up its copy of in[1], or its standard input would never reach its end.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    apply_env(env);
    body();
    _exit(127);
  }
  // With the parent's write ends closed, a read returns 0 once the last writer is gone.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A child may end without reading its input; the write then fails with EPIPE instead of killing
  // the test process.
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  if (input.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  ChildResult r;
  r.pid = pid;
  bool out_open = true, err_open = true;
  while (out_open || err_open || in[1] >= 0) {
    pollfd fds[3];
    int n = 0;
    // Positions in `fds`, -1 for a descriptor not polled this round. With standard output already
    // at its end, `ie` is 0 and `ii` is 1.
    int io = -1, ie = -1, ii = -1;
    if (out_open) { io = n; fds[n++] = {out[0], POLLIN, 0}; }
    if (err_open) { ie = n; fds[n++] = {err[0], POLLIN, 0}; }
    if (in[1] >= 0) { ii = n; fds[n++] = {in[1], POLLOUT, 0}; }
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buf[65536];
    auto drain = [&](int idx, int fd, std::string& to, bool& open) {
      // POLLHUP counts as readable: the end of a pipe may be reported by it alone, and only the
      // read of 0 bytes clears `open`.
      if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t k = read(fd, buf, sizeof buf);
      if (k > 0) to.append(buf, static_cast<size_t>(k));
      else if (k == 0 || errno != EINTR) open = false;
    };
    drain(io, out[0], r.out, out_open);
    drain(ie, err[0], r.err, err_open);
    if (ii >= 0 && (fds[ii].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t k = write(in[1], input.data() + written, input.size() - written);
      if (k > 0) written += static_cast<size_t>(k);
      // A failed write gives up the rest of the input by counting it as written, so that the next
      // test closes the pipe.
      if (k < 0 && errno != EINTR) written = input.size();
      if (written >= input.size()) {
        close(in[1]);
        in[1] = -1;
      }
    }
  }
  close(out[0]);
  close(err[0]);
  if (in[1] >= 0) close(in[1]);
  while (waitpid(pid, &r.status, 0) < 0 && errno == EINTR) {
  }
  r.exited = WIFEXITED(r.status);
  r.exit_code = r.exited ? WEXITSTATUS(r.status) : -1;
  r.signaled = WIFSIGNALED(r.status);
  r.signal = r.signaled ? WTERMSIG(r.status) : 0;
  return r;
}

}  // namespace

ChildResult run_program(const std::vector<std::string>& argv, const ChildEnv& env,
                        const std::string& input) {
  return run_forked(env, input, [&] {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does not search PATH, and it returns only on failure; the child then ends with 127.
    execv(args[0], args.data());
    _exit(127);
  });
}

ChildResult run_in_child(const std::function<int()>& fn, const ChildEnv& env,
                         const std::string& input) {
  return run_forked(env, input, [&] {
    int code = fn();
    // _exit skips the exit handlers and static destructors inherited from the parent, but also the
    // flushing of stdio, hence the explicit flushes.
    fflush(stdout);
    fflush(stderr);
    _exit(code);
  });
}

std::string bin_path(const std::string& program) { return std::string(LORVA_BIN_DIR) + "/" + program; }

}  // namespace lorva_test
