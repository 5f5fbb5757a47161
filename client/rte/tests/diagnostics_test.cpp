// The diagnostic file: where lines go, their prefix, the levels, the file
// and directory below DBROOT, and the system's error texts.
#include "client/rte/diagnostics.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <tuple>

#include "client/rte/process.h"
#include "testing/test_support.h"

namespace {

using lorva_test::ChildEnv;
using lorva_test::read_file;
using lorva_test::run_in_child;
using lorva_test::TempDir;

// The tests run the message functions in a child process under a chosen environment, then compare
// its standard error and the file it wrote with what they expect. Environment, debug level, time
// zone offset and file limits belong to the process, so a child keeps one test's settings out of
// the next. The child prints its pid or its clock readings to standard output, and the parent
// builds the expected prefix from them. The calendar and error text tests need none of this and
// call the functions directly.
const std::string component = "R" + std::string(63, ' ');

// The prefix of a line written by process `pid` with number -11987.
std::string prefix_pattern(long pid, int msgno = -11987) {
  // The pid takes at least 5 columns and the number at least 6, so pid 123 gives "   123 -11987 ".
  // A larger pid only widens the field. Blanks, digits and the minus sign have no special meaning
  // in the pattern here, so the text needs no escaping.
  char tail[40];
  std::snprintf(tail, sizeof tail, " %5ld %6d ", pid, msgno);
  // The clock is matched by its shape alone; its value is compared in the tests that bracket the
  // write with two clock readings.
  return "[0-9][0-9]\\.[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]" + std::string(tail);
}

// "MM.DD hh:mm:ss" of the clock second `t` in a zone `offset` seconds east
// of UTC.
std::string stamp_at(long long t, long offset) {
  // Shifting the second first and then splitting it as UTC gives the zone's wall clock without
  // touching the parent's own TZ. With offset 18000, 20:00:00 UTC becomes 01:00:00 of the next
  // day.
  time_t v = static_cast<time_t>(t + offset);
  struct tm tm {};
  gmtime_r(&v, &tm);
  char s[64];
  std::snprintf(s, sizeof s, "%02d.%02d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min, tm.tm_sec);
  return s;
}

// DBROOT is unset so that a value inherited from the caller cannot influence where the lines go.
ChildEnv diag_env(const std::string& file) {
  ChildEnv env;
  env.set = {{"SQLADIAG", file}};
  env.unset = {"DBROOT"};
  return env;
}

// SQLADIAG alone is enough to get a file even without sqlinit, as later tests rely on, so both
// variables must be unset here.
TEST(Diagnostics, BeforeStartLinesGoToStandardErrorWithoutPrefix) {
  ChildEnv env;
  env.unset = {"SQLADIAG", "DBROOT"};
  auto r = run_in_child(
      []() -> int {
        sqlrtemsg8(-11987, "plain %d\n", 42);
        return 0;
      },
      env);
  EXPECT_EQ(r.err, "plain 42\n");
}

// Level 8 goes to the file only, 7 and 6 go to both places, and 9 is dropped until the debug level
// is set.
TEST(Diagnostics, LevelsAndWhereTheyGo) {
  TempDir dir;
  auto r = run_in_child(
      []() -> int {
        sqlinit(component.c_str(), nullptr);
        std::printf("%d", static_cast<int>(getpid()));
        sqlrtemsg8(-11987, "eight %s\n", "x");
        sqlrtemsg7(-11987, "seven\n");
        sqlrtemsg6(-11987, "six\n");
        sqlrtemsg9(-11987, "nine hidden\n");
        sql22_set_debug_level(1);
        sqlrtemsg9(-11018, "nine shown\n");
        return 0;
      },
      diag_env(dir.file("diag")));
  ASSERT_EQ(r.exit_code, 0);
  long pid = std::stol(r.out);
  const std::string p = prefix_pattern(pid);
  // The match covers the whole file, so it checks the order of the lines and also fails if "nine
  // hidden" was written.
  EXPECT_TRUE(std::regex_match(read_file(dir.file("diag")),
                               std::regex(p + "eight x\n" + p + "seven\n" + p + "six\n" +
                                          prefix_pattern(pid, -11018) + "nine shown\n")))
      << read_file(dir.file("diag"));
  // The two most severe levels also reach standard error, without prefix.
  EXPECT_EQ(r.err, "seven\nsix\n");
}

TEST(Diagnostics, PrefixIsMonthDayAndTimeOfTheLocalClock) {
  TempDir dir;
  ChildEnv env = diag_env(dir.file("diag"));
  env.set["TZ"] = "UTC0";
  auto r = run_in_child(
      []() -> int {
        tzset();
        // The second may change while the line is written, so the clock is read on both sides and
        // either stamp is accepted.
        time_t before = time(nullptr);
        sqlrtemsg8(-11987, "t\n");
        time_t after = time(nullptr);
        std::printf("%lld %lld", static_cast<long long>(before), static_cast<long long>(after));
        return 0;
      },
      env);
  long long before = 0, after = 0;
  ASSERT_EQ(std::sscanf(r.out.c_str(), "%lld %lld", &before, &after), 2);
  auto stamp = [](long long t) { return stamp_at(t, 0); };
  std::string line = read_file(dir.file("diag"));
  // "MM.DD hh:mm:ss" has 14 characters; a missing or empty file stops the test here.
  ASSERT_GE(line.size(), 14u);
  EXPECT_TRUE(line.substr(0, 14) == stamp(before) || line.substr(0, 14) == stamp(after)) << line;
}

TEST(Diagnostics, InsideACatcherTheLastKnownOffsetGivesLocalTime) {
  TempDir dir;
  ChildEnv env = diag_env(dir.file("diag"));
  env.set["TZ"] = "XXX-5";  // five hours east of UTC
  auto r = run_in_child(
      []() -> int {
        tzset();
        // This line must come first: between enter and leave the writer works with the offset it
        // already has, since the C library's local time conversion may not be called from a signal
        // catcher.
        sqlrtemsg8(-11987, "outside\n");  // learns the offset
        time_t before = time(nullptr);
        sql22_signal_enter();
        sqlrtemsg8(-11987, "inside\n");
        sql22_signal_leave();
        time_t after = time(nullptr);
        std::printf("%lld %lld", static_cast<long long>(before), static_cast<long long>(after));
        return 0;
      },
      env);
  long long before = 0, after = 0;
  ASSERT_EQ(std::sscanf(r.out.c_str(), "%lld %lld", &before, &after), 2);
  // A writer that fell back to UTC inside the catcher would be five hours behind this stamp.
  auto stamp = [](long long t) { return stamp_at(t, 5 * 3600); };
  std::string diag = read_file(dir.file("diag"));
  size_t second = diag.find('\n') + 1;
  ASSERT_LT(second + 14, diag.size());
  std::string inside = diag.substr(second, 14);
  EXPECT_TRUE(inside == stamp(before) || inside == stamp(after)) << diag;
  EXPECT_EQ(diag.substr(diag.size() - 7), "inside\n");
}

TEST(Diagnostics, CivilTimeAgreesWithTheCLibrary) {
  // The values sit on edges of the calendar. -1 must step back to 23:59:59 on the last day of 1969
  // instead of giving a negative time of day. 4107542400 is day 47541 after 1970, which is 1 March
  // 2100; a rule that took 2100 for a leap year would give 29 February.
  const int64_t times[] = {0,          -1,          59,          86399,       86400,
                           951782400,  951868799,   951868800,   1709164800,  4107542400,
                           4107628800, -2208988800, 253402300799, -62135596800, 1798761599};
  for (int64_t t : times) {
    time_t v = static_cast<time_t>(t);
    struct tm expected {};
    ASSERT_NE(gmtime_r(&v, &expected), nullptr);
    struct tm got {};
    sql22_civil_time(t, &got);
    EXPECT_EQ(got.tm_year, expected.tm_year) << t;
    EXPECT_EQ(got.tm_mon, expected.tm_mon) << t;
    EXPECT_EQ(got.tm_mday, expected.tm_mday) << t;
    EXPECT_EQ(got.tm_hour, expected.tm_hour) << t;
    EXPECT_EQ(got.tm_min, expected.tm_min) << t;
    EXPECT_EQ(got.tm_sec, expected.tm_sec) << t;
  }
  // Every day boundary of four years around a leap year and a century.
  for (int64_t t = 946684800 - 2 * 365 * 86400; t < 946684800 + 2 * 366 * 86400; t += 86400 - 1) {
    // Each step is one second short of a day, so the time of day slides back from midnight to
    // 23:59:59, 23:59:58 and so on while the date moves forward.
    time_t v = static_cast<time_t>(t);
    struct tm expected {};
    gmtime_r(&v, &expected);
    struct tm got {};
    sql22_civil_time(t, &got);
    // The first mismatch ends the test, because one wrong rule would otherwise be reported for a
    // great many days.
    ASSERT_EQ(std::make_tuple(got.tm_year, got.tm_mon, got.tm_mday, got.tm_hour, got.tm_min),
              std::make_tuple(expected.tm_year, expected.tm_mon, expected.tm_mday,
                              expected.tm_hour, expected.tm_min))
        << t;
  }
}

TEST(Diagnostics, FileThatCannotBeOpenedGivesOneLineOnStandardErrorWithPrefix) {
  TempDir dir;
  auto r = run_in_child(
      []() -> int {
        std::printf("%d", static_cast<int>(getpid()));
        // Level 7 normally writes to the file and to standard error. With no file to open, both
        // ways lead to standard error, and the full match below demands a single line, the one
        // with the prefix.
        sqlrtemsg7(-11987, "severe\n");
        sqlrtemsg8(-11987, "ordinary\n");
        return 0;
      },
      diag_env(dir.file("missing/dir/diag")));
  const std::string p = prefix_pattern(std::stol(r.out));
  EXPECT_TRUE(std::regex_match(r.err, std::regex(p + "severe\n" + p + "ordinary\n"))) << r.err;
}

TEST(Diagnostics, SymbolicLinkIsNotFollowed) {
  TempDir dir;
  dir.write("target", "");
  // The target exists and could be written, so only the refusal to follow the link can keep it
  // empty.
  ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
  auto r = run_in_child(
      []() -> int {
        sqlrtemsg8(-11987, "not through the link\n");
        return 0;
      },
      diag_env(dir.file("link")));
  EXPECT_EQ(read_file(dir.file("target")), "");
  EXPECT_NE(r.err.find("not through the link\n"), std::string::npos);
}

TEST(Diagnostics, ShortWriteToTheFileAlsoReachesStandardError) {
  TempDir dir;
  auto r = run_in_child(
      []() -> int {
        // The file may grow to 40 bytes only: the line is written in part.
        signal(SIGXFSZ, SIG_IGN);
        // A write that crosses the limit is cut at 40 bytes, and one that starts there raises
        // SIGXFSZ, which would end the child if it were not ignored. With a pid of up to 5 digits
        // the prefix takes 28 bytes, so 12 of the 60 letters reach the file, while standard error
        // gets the text in full and without prefix.
        struct rlimit limit {40, 40};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 77;
        sqlrtemsg8(-11987, "%s\n", std::string(60, 'w').c_str());
        return 0;
      },
      diag_env(dir.file("diag")));
  if (r.exit_code == 77) GTEST_SKIP() << "no file size limit";
  EXPECT_EQ(read_file(dir.file("diag")).size(), 40u);
  EXPECT_EQ(r.err, std::string(60, 'w') + "\n");
}

TEST(Diagnostics, LongLineIsCutTo255Characters) {
  TempDir dir;
  auto r = run_in_child(
      []() -> int {
        std::string text(400, 'L');
        sqlrtemsg8(-11987, "%s\n", text.c_str());
        return 0;
      },
      diag_env(dir.file("diag")));
  std::string line = read_file(dir.file("diag"));
  // The limit counts the prefix too: after 28 characters of prefix 227 letters remain, and the
  // newline is cut off with the rest.
  EXPECT_EQ(line.size(), 255u);
  EXPECT_EQ(line.back(), 'L');
}

TEST(Diagnostics, FileBelowDbrootIsMadeNotWorldWritable) {
  TempDir dir;
  // The directory below wrk is named after the effective user, so the expected path is built from
  // the same id.
  const std::string user = getpwuid(geteuid())->pw_name;
  ChildEnv env;
  env.set = {{"DBROOT", dir.path()}};
  env.unset = {"SQLADIAG"};
  auto r = run_in_child(
      []() -> int {
        umask(0);  // the modes must not rely on the caller's mask
        sqlinit(component.c_str(), nullptr);
        std::printf("%d", static_cast<int>(getpid()));
        sqlrtemsg8(-11987, "below dbroot\n");
        sqlrtemsg8(-11987, "appended\n");
        return 0;
      },
      env);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string dirname = dir.path() + "/wrk/" + user;
  const std::string file = dirname + "/appldiag";
  const std::string p = prefix_pattern(std::stol(r.out));
  EXPECT_TRUE(std::regex_match(read_file(file), std::regex(p + "below dbroot\n" + p + "appended\n")));
  struct stat st {};
  ASSERT_EQ(stat(dirname.c_str(), &st), 0);
  // The mask 07777 takes in the set-id and sticky bits, so a stray one of these fails as well.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(Diagnostics, SqladiagWinsOverDbroot) {
  TempDir dir;
  ChildEnv env;
  env.set = {{"DBROOT", dir.path()}, {"SQLADIAG", dir.file("named")}};
  auto r = run_in_child(
      []() -> int {
        sqlinit(component.c_str(), nullptr);
        sqlrtemsg8(-11987, "to the named file\n");
        return 0;
      },
      env);
  EXPECT_NE(read_file(dir.file("named")).find("to the named file\n"), std::string::npos);
  // When SQLADIAG names the file, not even the directories below DBROOT may be made.
  EXPECT_FALSE(lorva_test::file_exists(dir.file("wrk")));
}

TEST(Diagnostics, DirectoryThatCannotBeMadeIsReportedAndTriedAgain) {
  TempDir dir;
  dir.write("root", "a file where the installation root should be");
  const std::string root = dir.file("root");
  const std::string user = getpwuid(geteuid())->pw_name;
  ChildEnv env;
  env.set = {{"DBROOT", root}};
  env.unset = {"SQLADIAG"};
  auto r = run_in_child(
      [&]() -> int {
        sqlinit(component.c_str(), nullptr);
        sqlrtemsg8(-11987, "first\n");
        // Once the root is a directory, the next message finds the file.
        unlink(root.c_str());
        // Only the root itself is made here; the writer has to create wrk and the user's directory
        // on its next attempt, so it must not remember the earlier failure.
        mkdir(root.c_str(), 0755);
        sqlrtemsg8(-11987, "second\n");
        return 0;
      },
      env);
  // The report ends in a carriage return and newline, and the message follows bare. This differs
  // from a file that cannot be opened, where the line keeps its prefix.
  EXPECT_EQ(r.err, "sql22_msg: cannot create directory '" + root + "/wrk/" + user +
                       "': Not a directory\r\nfirst\n");
  std::string line = read_file(root + "/wrk/" + user + "/appldiag");
  EXPECT_NE(line.find(" -11987 second\n"), std::string::npos) << line;
}

TEST(Diagnostics, NameTooLongForAPathIsReportedAndLinesGoToStandardError) {
  // A DBROOT that leaves no room for "/wrk/<user>/appldiag" in a path.
  ChildEnv env;
  // The root has 4091 characters, and "/wrk/" brings it to 4096, the Linux path limit that
  // includes the final zero byte, so the name is too long before the user is even added.
  env.set = {{"DBROOT", "/" + std::string(4090, 'r')}};
  env.unset = {"SQLADIAG"};
  auto r = run_in_child(
      []() -> int {
        sqlinit(component.c_str(), nullptr);
        sqlrtemsg8(-11987, "no file\n");
        return 0;
      },
      env);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "sql22_msg: isufficient memory for file name !!! \r\nno file\n");
}

TEST(Diagnostics, WriterKeepsErrno) {
  TempDir dir;
  auto r = run_in_child(
      []() -> int {
        errno = ENOENT;
        sqlrtemsg8(-11987, "x\n");
        return errno == ENOENT ? 0 : 1;
      },
      diag_env(dir.file("missing/diag")));
  EXPECT_EQ(r.exit_code, 0);
}

TEST(ErrorTexts, SystemTextOrErrnoNumber) {
  struct Case {
    int errnum;
    std::string text;
  } cases[] = {
      {0, "ERRNO 0"},
      {ENOENT, "No such file or directory"},
      {ENOMEM, "Cannot allocate memory"},
      {-3, "ERRNO -3"},
      {100000, "ERRNO 100000"},
  };
  for (const auto& c : cases) {
    // sqlerrs takes its number from errno, so nothing may run between this assignment and the
    // call.
    errno = c.errnum;
    EXPECT_EQ(std::string(sqlerrs()), c.text);
  }
  // For 0 this function returns null, whereas sqlerrs above turns the same number into "ERRNO 0".
  EXPECT_EQ(sql_errno_text(0), nullptr);
  EXPECT_STREQ(sql_errno_text(EACCES), "Permission denied");
}

}  // namespace
