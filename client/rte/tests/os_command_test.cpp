// Operating-system commands run through the shell with real child
// processes: the modes, the wait status handed back, the background start
// that returns while the command still runs, and the SIGCHLD disposition
// that is the default during the call and the caller's again afterwards.
// The failures of the shell call and of the signal calls, which a healthy
// system never shows, are provoked through stand-ins for system() and
// sigaction() below that pass every call through unless a test asks them
// to fail.
#include "client/rte/os_command.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "testing/test_support.h"

namespace {

// What the stand-ins do with their next calls: each counter is the number
// of calls still to fail with its errno; 0 passes the calls through.
struct Faults {
  int system_fails = 0;
  int system_errno = 0;
  int system_calls = 0;  // calls that reached the stand-in
  int set_fails = 0;     // SIGCHLD set to its default, the old action asked for
  int set_errno = 0;
  int set_calls = 0;
  int reset_fails = 0;   // SIGCHLD restored, no old action asked for
  int reset_errno = 0;
  int reset_calls = 0;
};
Faults g_faults;

template <typename Fn>
Fn next_symbol(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The stand-ins: the runtime library calls them in place of the C library's
// functions, since a definition in the program comes first.
extern "C" int system(const char* command) {
  using real_t = int (*)(const char*);
  static real_t real = next_symbol<real_t>("system");
  ++g_faults.system_calls;
  if (command != nullptr && g_faults.system_fails > 0) {
    --g_faults.system_fails;
    errno = g_faults.system_errno;
    return -1;
  }
  return real(command);
}

extern "C" int sigaction(int sig, const struct sigaction* act, struct sigaction* old) noexcept {
  using real_t = int (*)(int, const struct sigaction*, struct sigaction*);
  static real_t real = next_symbol<real_t>("sigaction");
  if (sig == SIGCHLD && act != nullptr) {
    bool set = old != nullptr;
    int& calls = set ? g_faults.set_calls : g_faults.reset_calls;
    int& fails = set ? g_faults.set_fails : g_faults.reset_fails;
    ++calls;
    if (fails > 0) {
      --fails;
      errno = set ? g_faults.set_errno : g_faults.reset_errno;
      return -1;
    }
  }
  return real(sig, act, old);
}

namespace {

using lorva_test::file_exists;
using lorva_test::read_file;
using lorva_test::TempDir;

// A command text as the 512-character blank-padded field.
std::string field(const std::string& text) {
  std::string f = text.substr(0, 512);
  f.resize(512, ' ');
  return f;
}

struct Outcome {
  uint8_t result = 99;
  std::string text;
  uint16_t status = 0xABCD;
};

Outcome exec(const std::string& text, uint8_t mode) {
  std::string f = field(text);
  Outcome o;
  char err[40];
  std::memset(err, '#', sizeof err);
  sqlexec(f.data(), mode, &o.result, err, &o.status);
  o.text.assign(err, sizeof err);
  return o;
}

std::string pad40(const std::string& s) {
  std::string r = s;
  r.resize(40, ' ');
  return r;
}

// Waits (bounded) until `path` exists and holds a whole line.
bool wait_for_line(const std::string& path) {
  return lorva_test::wait_until([&] {
    if (!file_exists(path)) return false;
    const std::string s = read_file(path);
    return !s.empty() && s.back() == '\n';
  });
}

struct ModeCase {
  const char* name;
  // The command text, given the test's directory.
  std::function<std::string(const TempDir&)> command;
  uint8_t mode;
  uint8_t result;
  uint16_t status;
  const char* text;
  // What the command must (or must not) have left behind.
  std::function<void(const TempDir&)> check;
};

TEST(OsCommand, ModeTable) {
  const ModeCase cases[] = {
      {"synchronous exit code 3", [](const TempDir&) { return std::string("exit 3"); }, 1, 0,
       3 * 256, "", nullptr},
      {"synchronous runs the command",
       [](const TempDir& d) { return "echo ran > " + d.file("marker"); }, 1, 0, 0, "",
       [](const TempDir& d) { EXPECT_EQ(read_file(d.file("marker")), "ran\n"); }},
      {"a signal shows in the wait status",
       [](const TempDir&) { return std::string("kill -9 $$"); }, 1, 0, SIGKILL, "", nullptr},
      {"any other mode waits like 1", [](const TempDir&) { return std::string("exit 3"); }, 7, 0,
       3 * 256, "", nullptr},
      {"mode 255 waits like 1", [](const TempDir&) { return std::string("exit 4"); }, 255, 0,
       4 * 256, "", nullptr},
      {"sync_same is refused", [](const TempDir& d) { return "echo ran > " + d.file("marker"); }, 2,
       6, 0, "'sync_same' is not supported",
       [](const TempDir& d) { EXPECT_FALSE(file_exists(d.file("marker"))); }},
      {"blank field in the foreground", [](const TempDir&) { return std::string(); }, 1, 0, 0, "",
       nullptr},
      {"blank field in the background", [](const TempDir&) { return std::string(); }, 0, 0, 0, "",
       nullptr},
      {"background hides the exit code", [](const TempDir&) { return std::string("exit 3"); }, 0, 0,
       0, "", nullptr},
      // "true & &" would be a shell syntax error (status 2 * 256).
      {"background with its own ampersand", [](const TempDir&) { return std::string("true &"); }, 0,
       0, 0, "", nullptr},
      {"a command that fails is no failure of the call",
       [](const TempDir&) { return std::string("no-such-command-here 2>/dev/null"); }, 1, 0,
       127 * 256, "", nullptr},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string cmd = c.command(dir);
    Outcome o = exec(cmd, c.mode);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.text, pad40(c.text));
    if (c.check) c.check(dir);
  }
}

TEST(OsCommand, WholeFieldIsTheCommand) {
  // Commands of exactly 512 characters, without trailing blanks, in both
  // modes: the word the command writes reaches up to the file name at the
  // field's end, so a cut text would write a shorter word or no file.
  for (uint8_t mode : {uint8_t{1}, uint8_t{0}}) {
    SCOPED_TRACE(static_cast<int>(mode));
    TempDir dir;
    std::string out = dir.file("out");
    std::string head = "printf '%s\\n' ";
    std::string tail = " > " + out;
    std::string word(512 - head.size() - tail.size(), 'A');
    std::string cmd = head + word + tail;
    ASSERT_EQ(cmd.size(), 512u);
    Outcome o = exec(cmd, mode);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.status, 0);
    ASSERT_TRUE(wait_for_line(out));
    EXPECT_EQ(read_file(out), word + "\n");
  }
}

TEST(OsCommand, OneCharacterCommand) {
  TempDir dir;
  dir.write("x", "#!/bin/sh\necho one > \"$(dirname \"$0\")/marker\"\n");
  ASSERT_EQ(chmod(dir.file("x").c_str(), 0755), 0);
  lorva_test::ChildEnv env;
  env.set["PATH"] = dir.path() + ":/usr/bin:/bin";
  auto r = lorva_test::run_in_child(
      [] {
        Outcome o = exec("x", 1);
        return o.result == 0 && o.status == 0 ? 0 : 1;
      },
      env);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file(dir.file("marker")), "one\n");
}

TEST(OsCommand, BackgroundReturnsWhileTheCommandRuns) {
  TempDir dir;
  std::string pidfile = dir.file("pid");
  for (const char* tail : {"", " &"}) {
    SCOPED_TRACE(tail);
    std::remove(pidfile.c_str());
    // The inner shell writes its own process id, then becomes a long sleep.
    std::string cmd =
        "sh -c 'echo $$ > " + pidfile + "; exec sleep 60' </dev/null >/dev/null 2>&1" + tail;
    Outcome o = exec(cmd, 0);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.status, 0);
    ASSERT_TRUE(wait_for_line(pidfile));
    pid_t pid = static_cast<pid_t>(std::stol(read_file(pidfile)));
    ASSERT_GT(pid, 1);
    // Still running after the call returned: it was not waited for.
    EXPECT_EQ(kill(pid, 0), 0);
    kill(pid, SIGTERM);
  }
}

TEST(OsCommand, SigchldIsDefaultDuringTheCallAndRestoredAfter) {
  // With SIGCHLD ignored the shell's children would be reaped by the system
  // and the wait status lost; the call sets the default action around the
  // shell, so the status arrives, and the caller's setting comes back.
  auto r = lorva_test::run_in_child([] {
    signal(SIGCHLD, SIG_IGN);
    Outcome o = exec("exit 3", 1);
    if (o.result != 0) return 10;
    if (o.status != 3 * 256) return 11;
    struct sigaction now;
    sigaction(SIGCHLD, nullptr, &now);
    if (now.sa_handler != SIG_IGN) return 12;
    return 0;
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

volatile sig_atomic_t g_caught = 0;
void on_child(int) { g_caught = g_caught + 1; }

TEST(OsCommand, CallersHandlerComesBack) {
  auto r = lorva_test::run_in_child([] {
    struct sigaction act;
    std::memset(&act, 0, sizeof act);
    act.sa_handler = on_child;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    sigaction(SIGCHLD, &act, nullptr);
    Outcome o = exec("exit 0", 1);
    if (o.result != 0 || o.status != 0) return 10;
    struct sigaction now;
    sigaction(SIGCHLD, nullptr, &now);
    if (now.sa_handler != on_child) return 11;
    if ((now.sa_flags & SA_RESTART) == 0) return 12;
    return 0;
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace

namespace {

// The failures of the calls around the shell, each in a child process with
// SIGCHLD ignored by its "caller": what sqlexec hands back, how often each
// call was made, whether the command ran, the caller's disposition
// afterwards and the diagnostic line.
struct FaultCase {
  const char* name;
  Faults faults;       // the failures to provoke (counters of calls stay 0)
  uint8_t result;
  uint16_t status;
  const char* text;
  int set_calls, reset_calls, system_calls;
  int runs;            // lines the command wrote (0: it never ran)
  const char* diag;    // expected diagnostic line after the prefix, "" = none
};

TEST(OsCommand, FailuresOfTheCallsAroundTheShell) {
  const std::string einval = std::strerror(EINVAL);
  const std::string enomem = std::strerror(ENOMEM);
  const std::string set_line = "-11206 sqlexec         : signal set err, " + einval + "\n";
  const std::string system_line = "-11205 sqlexec         : system error, " + enomem + "\n";
  const std::string reset_line = "-11207 sqlexec: signal reset err, " + einval + "\n";
  const FaultCase cases[] = {
      {"setting SIGCHLD fails: nothing runs",
       {.set_fails = 1, .set_errno = EINVAL}, 1, 0, "cannot set signal handling", 1, 0, 0, 0,
       set_line.c_str()},
      {"the shell call fails", {.system_fails = 1, .system_errno = ENOMEM}, 1, 0,
       "C-lib function 'system' fails", 1, 1, 1, 0, system_line.c_str()},
      {"restoring SIGCHLD fails: the status is still handed back",
       {.reset_fails = 1, .reset_errno = EINVAL}, 1, 3 * 256, "cannot reset signal handling", 1, 1,
       1, 1, reset_line.c_str()},
      {"setting interrupted twice is repeated", {.set_fails = 2, .set_errno = EINTR}, 0, 3 * 256,
       "", 3, 1, 1, 1, ""},
      {"restoring interrupted twice is repeated", {.reset_fails = 2, .reset_errno = EINTR}, 0,
       3 * 256, "", 1, 3, 1, 1, ""},
      {"an interrupted shell call runs the round again",
       {.system_fails = 1, .system_errno = EINTR}, 0, 3 * 256, "", 2, 2, 2, 1, ""},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string marker = dir.file("marker");
    lorva_test::ChildEnv env;
    env.set["SQLADIAG"] = dir.file("diag");
    auto r = lorva_test::run_in_child(
        [&c, &marker] {
          signal(SIGCHLD, SIG_IGN);
          g_faults = c.faults;
          Outcome o = exec("echo ran >> " + marker + "; exit 3", 1);
          Faults seen = g_faults;
          g_faults = Faults{};
          struct sigaction now;
          sigaction(SIGCHLD, nullptr, &now);
          std::printf("%d %d [%s] %d %d %d %s", o.result, o.status, o.text.c_str(), seen.set_calls,
                      seen.reset_calls, seen.system_calls,
                      now.sa_handler == SIG_IGN ? "ignored" : "changed");
          return 0;
        },
        env);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // A failed restore leaves SIGCHLD at its default: that is the failure.
    const char* after = c.faults.reset_fails > 0 && c.faults.reset_errno != EINTR ? "changed"
                                                                                   : "ignored";
    EXPECT_EQ(r.out, std::to_string(c.result) + " " + std::to_string(c.status) + " [" +
                         pad40(c.text) + "] " + std::to_string(c.set_calls) + " " +
                         std::to_string(c.reset_calls) + " " + std::to_string(c.system_calls) +
                         " " + after);
    std::string lines = file_exists(marker) ? read_file(marker) : "";
    std::string expected_runs;
    for (int i = 0; i < c.runs; ++i) expected_runs += "ran\n";
    EXPECT_EQ(lines, expected_runs);
    std::string diag = file_exists(dir.file("diag")) ? read_file(dir.file("diag")) : "";
    if (*c.diag == '\0') {
      EXPECT_EQ(diag, "");
    } else {
      // One line: the time stamp and process id, then number and text.
      EXPECT_EQ(std::count(diag.begin(), diag.end(), '\n'), 1) << diag;
      EXPECT_NE(diag.find(std::string(" ") + c.diag), std::string::npos) << diag;
      EXPECT_TRUE(diag.size() > std::strlen(c.diag) &&
                  diag.compare(diag.size() - std::strlen(c.diag), std::string::npos, c.diag) == 0)
          << diag;
    }
  }
}

}  // namespace
