// Process start and finish: the start-up failures and their lines, the
// process values, the hooks, the exit code, the SIGINT catcher, the clock
// and the date and time. Every case runs in a child, because start-up
// changes process-wide state and may end the process.
#include "client/rte/process.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "client/rte/memory.h"
#include "testing/test_support.h"

namespace {

using lorva_test::ChildEnv;
using lorva_test::run_in_child;
using lorva_test::TempDir;

const std::string component = "R" + std::string(63, ' ');

ChildEnv env_with_diag(const TempDir& dir) {
  ChildEnv env;
  env.set = {{"SQLADIAG", dir.file("diag")}};
  env.unset = {"DBROOT", "SERVERDB", "DBNAME"};
  return env;
}

TEST(ProcessStart, MissingDbrootEndsWithExitCodeOne) {
  ChildEnv env;
  env.unset = {"DBROOT", "SQLADIAG"};
  auto r = run_in_child(
      []() -> int {
        sqlinit(component.c_str(), nullptr);
        return 0;
      },
      env);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "sqlinit: DBROOT must be set !!!\r\n");
  EXPECT_EQ(r.out, "");
}

TEST(ProcessStart, UnknownEffectiveUserEndsWithExitCodeOne) {
  if (geteuid() != 0) GTEST_SKIP() << "changing the effective user id needs root";
  TempDir dir;
  // 65536 would be root if the id were cut to 16 bits.
  for (uid_t uid : {uid_t{54321}, uid_t{65536}}) {
    if (getpwuid(uid) != nullptr) continue;
    auto r = run_in_child(
        [uid]() -> int {
          if (seteuid(uid) != 0) return 99;
          sqlinit(component.c_str(), nullptr);
          return 0;
        },
        env_with_diag(dir));
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 1) << uid;
    EXPECT_EQ(r.err, "sqlinit: cannot find user name for uid " + std::to_string(uid) + " !!!\r\n");
  }
}

TEST(ProcessStart, NoMemoryForTheUserNameEndsWithExitCodeOne) {
  TempDir dir;
  auto r = run_in_child(
      []() -> int {
        sql_fail_allocations(1);
        sqlinit(component.c_str(), nullptr);
        return 0;
      },
      env_with_diag(dir));
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "sqlinit: insufficient memory for user name !!!\r\n");
}

TEST(ProcessStart, ReadsTheProcessValues) {
  struct Case {
    std::map<std::string, std::string> set;
    const char* dbroot;
    const char* dbname;
  };
  const Case cases[] = {
      {{{"SQLADIAG", "/dev/null"}}, nullptr, nullptr},
      {{{"DBROOT", "/opt/db"}, {"DBNAME", "NAMEDB"}}, "/opt/db", "NAMEDB"},
      {{{"DBROOT", "/opt/db"}, {"DBNAME", "NAMEDB"}, {"SERVERDB", "SRVDB"}}, "/opt/db", "SRVDB"},
  };
  const std::string user = getpwuid(geteuid())->pw_name;
  for (const auto& c : cases) {
    ChildEnv env;
    env.unset = {"DBROOT", "SQLADIAG", "SERVERDB", "DBNAME"};
    env.set = c.set;
    auto r = run_in_child(
        []() -> int {
          sqlinit("XYZ  component" "                                                  ", nullptr);
          std::printf("%s|%s|%s|%s|%d|%d", sql01_dbroot ? sql01_dbroot : "(none)",
                      sql01_dbname ? sql01_dbname : "(none)", sql01_username, sql01_component,
                      sql01_initialized, sql01_return_value);
          return 0;
        },
        env);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, std::string(c.dbroot ? c.dbroot : "(none)") + "|" +
                         (c.dbname ? c.dbname : "(none)") + "|" + user + "|XYZ  component|1|0");
  }
}

int init_calls = 0;
std::string hook_log;

TEST(ProcessStart, FirstStartOnlyRunsTheHooksAndKeepsExitCodeAndClock) {
  TempDir dir;
  auto r = run_in_child(
      []() -> int {
        sql01_init_time = [] { hook_log += "time "; sql02_init_time(); };
        sql01_register_session_hooks([] { hook_log += "com "; ++init_calls; },
                                     [] { std::fputs("finish-com ", stdout); });
        sqlinit(component.c_str(), nullptr);
        int64_t start = sql02_start_time;
        sqlresult(7);
        sql02_start_time = start - 1000;  // a mark a second start must keep
        sqlinit(component.c_str(), nullptr);
        if (sql02_start_time != start - 1000) return 2;
        if (init_calls != 1) return 3;
        std::fputs(hook_log.c_str(), stdout);
        sqlfinish(1);  // ends with the stored code
        return 0;
      },
      env_with_diag(dir));
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 7);
  EXPECT_EQ(r.out, "time com finish-com ");
}

TEST(ProcessFinish, RunsBothHooksInOrderAndFreesTheValues) {
  TempDir dir;
  auto r = run_in_child(
      []() -> int {
        sql01_register_session_hooks(nullptr, [] { hook_log += "com "; });
        sqlinit(component.c_str(), nullptr);
        sqlfinish(0);  // no file hook yet
        sql01_register_file_finish([] { hook_log += "file "; });
        sqlinit(component.c_str(), nullptr);
        sql01_opt_string = static_cast<char*>(std::malloc(8));
        std::strcpy(sql01_opt_string, "-T");
        sqlfinish(0);
        if (sql01_username != nullptr || sql01_opt_string != nullptr) return 2;
        // A later start works again and reads the user name anew.
        sqlinit(component.c_str(), nullptr);
        if (sql01_username == nullptr) return 3;
        sqlfinish(0);
        std::fputs(hook_log.c_str(), stdout);
        return 0;
      },
      env_with_diag(dir));
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "com com file com file ");
}

TEST(ProcessFinish, TerminatingFinishFlushesBufferedOutput) {
  TempDir dir;
  auto r = run_in_child(
      []() -> int {
        sqlinit(component.c_str(), nullptr);
        std::fputs("buffered", stdout);
        sqlfinish(1);
        return 42;
      },
      env_with_diag(dir));
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "buffered");
}

volatile sig_atomic_t application_calls = 0;

TEST(ProcessSigint, CancelByteApplicationHandlerAndExitFive) {
  TempDir dir;
  // A cancel byte and an application handler: both see the signal.
  auto r = run_in_child(
      []() -> int {
        signal(SIGINT, [](int) { application_calls = application_calls + 1; });
        static uint8_t cancel = 0;
        sqlinit(component.c_str(), &cancel);
        raise(SIGINT);
        raise(SIGINT);  // the catcher is in place again after each signal
        std::printf("%d %d", cancel, static_cast<int>(application_calls));
        // Finish restores the application's handler.
        sqlfinish(0);
        struct sigaction now {};
        sigaction(SIGINT, nullptr, &now);
        raise(SIGINT);
        std::printf(" %d", static_cast<int>(application_calls));
        return 0;
      },
      env_with_diag(dir));
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "1 2 3");

  // No cancel byte any more and no handler of the application: exit code 5.
  auto r5 = run_in_child(
      []() -> int {
        static uint8_t cancel = 0;
        sqlinit(component.c_str(), &cancel);
        sqlinit(component.c_str(), nullptr);
        raise(SIGINT);
        return 0;
      },
      env_with_diag(dir));
  ASSERT_TRUE(r5.exited);
  EXPECT_EQ(r5.exit_code, 5);
}

TEST(ProcessSigint, WithoutCancelAddressSigintIsLeftAlone) {
  TempDir dir;
  auto r = run_in_child(
      []() -> int {
        sqlinit(component.c_str(), nullptr);
        struct sigaction now {};
        sigaction(SIGINT, nullptr, &now);
        return now.sa_handler == SIG_DFL ? 0 : 1;
      },
      env_with_diag(dir));
  EXPECT_EQ(r.exit_code, 0);
}

TEST(ProcessValues, SystemKindProcessIdAndClock) {
  TempDir dir;
  auto r = run_in_child(
      []() -> int {
        sqlinit(component.c_str(), nullptr);
        uint8_t kind = 9;
        sqlos(&kind);
        if (kind != 0) return 2;
        int32_t id = 0;
        if (sqluid(&id) != getpid() || id != getpid()) return 3;
        // The clock counts from the start; move the start back to see it.
        sql02_start_time -= 100;
        int32_t seconds = -1, micro = -1;
        sqlclock(&seconds, &micro);
        if (seconds < 100 || seconds > 200) return 4;
        if (micro < 0 || micro > 999999) return 5;
        return 0;
      },
      env_with_diag(dir));
  EXPECT_EQ(r.exit_code, 0);
}

TEST(ProcessValues, DateAndTimeAreDigitsWithTwoLeadingZeros) {
  for (int hour : {0, 7, 9, 13, 23}) {
    time_t now = time(nullptr);
    struct tm utc {};
    gmtime_r(&now, &utc);
    int offset = (hour - utc.tm_hour + 24) % 24;
    // POSIX TZ: "XXX-5" is five hours east of UTC.
    ChildEnv env;
    env.set = {{"TZ", "XXX-" + std::to_string(offset)}};
    auto r = run_in_child(
        []() -> int {
          tzset();  // the zone of this child, not the one the parent read
          char date[9] = {}, tod[9] = {};
          time_t before = time(nullptr);
          sqldattime(date, tod);
          time_t after = time(nullptr);
          std::printf("%.8s %.8s %lld %lld", date, tod, static_cast<long long>(before),
                      static_cast<long long>(after));
          return 0;
        },
        env);
    char date[9] = {}, tod[9] = {};
    long long before = 0, after = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "%8s %8s %lld %lld", date, tod, &before, &after), 4)
        << r.out;
    // What the zone gives for either end of the call.
    auto expect_for = [&](long long t) {
      time_t local = static_cast<time_t>(t) + offset * 3600;
      struct tm tm {};
      gmtime_r(&local, &tm);
      char d[48], h[48];
      std::snprintf(d, sizeof d, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
      std::snprintf(h, sizeof h, "00%02d%02d%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
      return std::string(d) + " " + h;
    };
    std::string got = std::string(date) + " " + tod;
    EXPECT_TRUE(got == expect_for(before) || got == expect_for(after)) << got;
    EXPECT_EQ(std::string(tod).substr(0, 2), "00");
    // Unless the hour of UTC turned while the test ran, the hour is the
    // one the zone was chosen for (13 to 23 in the afternoon, a leading
    // zero before ten).
    time_t end = static_cast<time_t>(after);
    struct tm utc_end {};
    gmtime_r(&end, &utc_end);
    if (utc_end.tm_hour == utc.tm_hour) {
      char expected[3];
      std::snprintf(expected, sizeof expected, "%02d", hour);
      EXPECT_EQ(std::string(tod).substr(2, 2), expected);
    }
  }
}

}  // namespace
