// Log, trace, panic and statistics files and the parameter switches, with
// every file below a temporary directory named in a temporary parameter
// file.
#include "gateway/base/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <regex>
#include <string>

#include "gateway/base/cgi.h"
#include "gateway/base/ini_file.h"
#include "gateway/base/status.h"
#include "gateway/base/tests/ini_fixture.h"
#include "gateway/base/tests/uctext_fixture.h"

namespace {

using ini_fixture::IniDir;
using lorva_test::file_exists;
using lorva_test::read_file;
using uctext::S;
using uctext::U;

// Checks only the shape of the time stamp, never its value, so the tests do not depend on the
// clock.
const char kStamp[] =
    R"(\[\d{2}/(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)/\d{4}:\d{2}:\d{2}:\d{2}\])";

// True when every line of `text` matches `line` and there are `count` lines.
bool Lines(const std::string& text, const std::string& line, size_t count) {
  // `line` is itself a regular expression, so literal points and parentheses in it must be
  // escaped. The match covers the whole text, so an extra line or a missing final line break
  // fails.
  return std::regex_match(text, std::regex("(" + line + "\n){" + std::to_string(count) + "}"));
}

// A parameter file in a temporary directory, read into the global list,
// with the log and the trace shut when the test ends.
class LogTest : public ::testing::Test {
 protected:
  // Replaces the parameter file of the running test and may be called repeatedly.
  void Load(const std::string& ini) {
    // Were the new object built first, it would save the old directory as the value to restore,
    // and the old one, going later, would take LORVAINI away from it.
    dir_.reset();  // the old directory puts LORVAINI back first
    // The line break in front ends the last line of `ini`; the MIME file is added because
    // InitIniPar fails without one.
    dir_ = std::make_unique<IniDir>(ini + "\nmimetypefile=@DIR@/mime\n");
    dir_->write("mime", "text/html html\n");
    UCString err[1002];
    ASSERT_EQ(1, InitIniPar(sizeof err, err)) << S(err);
  }
  // Log, trace, panic path and statistics are global and would carry over into the next test. The
  // directory goes last, after the files in it are closed.
  void TearDown() override {
    LorVaLogExit();
    LorVaTraceExit();
    LorVaPanicSetPath(nullptr);
    LorVaStatReset();
    dir_.reset();
  }
  std::string file(const std::string& name) const { return dir_->file(name); }
  std::unique_ptr<IniDir> dir_;
};

TEST_F(LogTest, NoLogParameterMeansNoLog) {
  Load("httproot=/x");
  UCString err[1002];
  // A missing parameter is no failure: the call returns 1 and only leaves a message. The trace
  // parameter is missing too, but the message is the one about the log.
  EXPECT_EQ(1, LorVaLogInit("LORVA CGI", 0, sizeof err, err));
  EXPECT_EQ("Parameter not found (retrieving `LorVaLog').", S(err));
  EXPECT_EQ(nullptr, LogFd);
  // Both calls must bear a log that is not open.
  LorVaLog("nothing");
  LorVaLogUc(U("nothing").data());
  EXPECT_EQ(nullptr, TraceFd);
  EXPECT_EQ(0, LorVaTraceInitialized);
}

TEST_F(LogTest, LogLinesAppendWithTimeStampAndHead) {
  Load("LorVaLog=@DIR@/gw.log");
  dir_->write("gw.log", "old line\n");
  UCString err[1002];
  ASSERT_EQ(1, LorVaLogInit("LORVA CGI", 0, sizeof err, err));
  ASSERT_NE(nullptr, LogFd);
  LorVaLog("fh->write failed.");
  LorVaLogUc(U("lorva-deadel: CmdInit failed (x)").data());
  // Each line is flushed at once.
  std::string text = read_file(file("gw.log"));
  // With start position 0 rfind tests for a prefix: the earlier contents are kept and new lines
  // come after them.
  ASSERT_EQ(0u, text.rfind("old line\n", 0));
  // Skips the 9 characters of "old line\n".
  EXPECT_TRUE(std::regex_match(
      text.substr(9),
      std::regex(std::string(kStamp) + " LORVA CGI: fh->write failed\\.\n" + kStamp +
                 " LORVA CGI: lorva-deadel: CmdInit "
                 "failed \\(x\\)\n")))
      << text;
  LorVaLogExit();
  EXPECT_EQ(nullptr, LogFd);
  EXPECT_EQ(nullptr, LorVaLogHead);
  LorVaLog("after exit");
  EXPECT_EQ(text, read_file(file("gw.log")));
}

TEST_F(LogTest, HeadSetsTheFrontEndMode) {
  Load("x=1");
  // The head must match exactly: another case or a trailing blank leaves the mode unset. It is
  // kept as the log head all the same, even with no log file named.
  const struct {
    const char* head;
    uint32_t set;
    uint32_t mode;
  } cases[] = {{"LORVA CGI", 1, 1}, {"LORVA NSAPI", 1, 2}, {"LORVA ISAPI", 1, 3},
               {"lorva cgi", 0, 0}, {"LORVA CGI ", 0, 0},  {"OTHER", 0, 0}};
  for (const auto& c : cases) {
    // Without this the mode of an earlier round would remain, and "lorva cgi" would still show the
    // 3 of "LORVA ISAPI".
    LorVaStatReset();
    EXPECT_EQ(1, LorVaLogInit(c.head, 0, 0, nullptr));
    EXPECT_EQ(c.set, LorVaStat[kStatLorVAMode].set) << c.head;
    EXPECT_EQ(c.mode, LorVaStat[kStatLorVAMode].value) << c.head;
    EXPECT_STREQ(c.head, LorVaLogHead);
    LorVaLogExit();
  }
}

// An output handle whose every write comes up short.
long ShortWrite(OutputHandle*, const void*, size_t length) { return static_cast<long>(length) - 1; }

TEST_F(LogTest, ShortHeaderWriteReachesTheLog) {
  Load("LorVaLog=@DIR@/gw.log");
  ASSERT_EQ(1, LorVaLogInit("LORVA CGI", 0, 0, nullptr));
  // Joins the real header writer to a write function that reports one byte less than asked, so the
  // error path runs without a broken connection.
  OutputHandle fh{&ShortWrite, &cgi_WriteHeader, 0, nullptr, nullptr};
  EXPECT_EQ(0, fh.writeheader(&fh, "text/html"));
  // Exactly one line is expected, so a failed header is reported once.
  EXPECT_TRUE(
      Lines(read_file(file("gw.log")), std::string(kStamp) + " LORVA CGI: fh->write failed\\.", 1));
}

TEST_F(LogTest, LogThatDoesNotOpenStillSucceeds) {
  Load("LorVaLog=@DIR@/no/such/dir/gw.log");
  UCString err[1002];
  // A log that cannot be opened does not stop the start: the result is 1 and only the message and
  // the null LogFd show it. LorVaTraceInit returns 0 in the same situation.
  EXPECT_EQ(1, LorVaLogInit("LORVA CGI", 0, sizeof err, err));
  EXPECT_EQ("Error on file-open  Initialization error.", S(err));
  EXPECT_EQ(nullptr, LogFd);
}

TEST_F(LogTest, NumberedLogTakesTheFirstFreeName) {
  Load("LorVaLog=@DIR@/gw.log");
  dir_->write("gw.log1", "one\n");
  dir_->write("gw.log2", "two\n");
  UCString err[1002];
  // The second argument asks for a numbered file. Numbers are tried from 1 and a name that exists
  // is passed over, so with 1 and 2 taken the log goes to gw.log3.
  ASSERT_EQ(1, LorVaLogInit("LORVA CGI", 1, sizeof err, err));
  ASSERT_TRUE(file_exists(file("gw.log3")));
  // The file is created at once but stays empty until the first line; a trace writes a start line
  // instead.
  EXPECT_EQ("", read_file(file("gw.log3")));
  EXPECT_FALSE(file_exists(file("gw.log")));
  LorVaLog("line");
  EXPECT_TRUE(Lines(read_file(file("gw.log3")), std::string(kStamp) + " LORVA CGI: line", 1));
  EXPECT_EQ("one\n", read_file(file("gw.log1")));
  EXPECT_EQ("two\n", read_file(file("gw.log2")));
}

TEST_F(LogTest, NumberedLogWithEveryNameTaken) {
  Load("LorVaLog=@DIR@/gw.log");
  // Takes every name from gw.log1 to gw.log100, so the search ends without a file. No number
  // beyond the limit is tried and no existing file is touched.
  for (int n = 1; n <= kLogMaxNumbered; ++n) dir_->write("gw.log" + std::to_string(n), "x");
  UCString err[1002];
  EXPECT_EQ(1, LorVaLogInit("LORVA CGI", 1, sizeof err, err));
  EXPECT_EQ("Error on file-open  Initialization error.", S(err));
  EXPECT_EQ(nullptr, LogFd);
  EXPECT_FALSE(file_exists(file("gw.log101")));
  EXPECT_EQ("x", read_file(file("gw.log100")));
}

TEST_F(LogTest, TraceStartsWithTheLogAndStaysOpen) {
  Load("LorVaTrace=@DIR@/gw.trc");
  // Starting the log starts the trace as well, even though no log parameter is given here.
  ASSERT_EQ(1, LorVaLogInit("LORVA CGI", 0, 0, nullptr));
  EXPECT_EQ(1, LorVaTraceInitialized);
  LorVaTrace("connect");
  // Closing the log leaves the trace open; it has its own exit call.
  LorVaLogExit();
  LorVaTrace("after log exit");
  // Already open: a second start changes nothing.
  EXPECT_EQ(1, LorVaTraceInit(0, 0, nullptr));
  // The whole text must match, so a single "Start Trace:" proves that the second start wrote
  // nothing. Trace lines carry no head and end in a colon.
  std::string text = read_file(file("gw.trc"));
  EXPECT_TRUE(std::regex_match(text, std::regex(std::string(kStamp) + " Start Trace:\n" + kStamp +
                                                " connect:\n" + kStamp + " after log exit:\n")))
      << text;
  LorVaTraceExit();
  EXPECT_EQ(0, LorVaTraceInitialized);
  EXPECT_EQ(nullptr, TraceFd);
  LorVaTrace("closed");
  EXPECT_EQ(text, read_file(file("gw.trc")));
}

TEST_F(LogTest, TraceFailures) {
  Load("LorVaTrace=@DIR@/missing/gw.trc");
  UCString err[1002];
  // Unlike the log, a trace started directly reports failure with 0, both for a file that does not
  // open and for a missing parameter.
  EXPECT_EQ(0, LorVaTraceInit(0, sizeof err, err));
  EXPECT_EQ("Error on file-open  Initialization error.", S(err));
  // The lists are freed here and again when Load drops the old directory, so ExitIniPar must bear
  // a second call.
  ExitIniPar();
  Load("x=1");
  EXPECT_EQ(0, LorVaTraceInit(0, sizeof err, err));
  EXPECT_EQ("Parameter not found (retrieving `LorVaTrace').", S(err));
}

TEST_F(LogTest, NumberedTrace) {
  Load("LorVaTrace=@DIR@/t");
  // An existing file counts as taken even when it is empty, so the trace goes to t2.
  dir_->write("t1", "");
  ASSERT_EQ(1, LorVaTraceInit(1, 0, nullptr));
  EXPECT_TRUE(Lines(read_file(file("t2")), std::string(kStamp) + " Start Trace:", 1));
  EXPECT_EQ("", read_file(file("t1")));
}

TEST_F(LogTest, TraceLevel) {
  // LorVATrace(n) gives 1 when n is not above the configured level. A missing or non-numeric level
  // counts as 0, and " 2x" is read as 2 because reading stops at the x. Only 16 bits are kept:
  // 65537 - 65536 leaves 1.
  const struct {
    const char* ini;
    int at0, at1, at2, at3, at4;
  } cases[] = {
      {"tracelevel=3", 1, 1, 1, 1, 0},
      {"tracelevel=0", 1, 0, 0, 0, 0},
      {"x=1", 1, 0, 0, 0, 0},
      {"tracelevel=abc", 1, 0, 0, 0, 0},
      {"tracelevel= 2x", 1, 1, 1, 0, 0},
      {"tracelevel=65537", 1, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Load(c.ini);
    EXPECT_EQ(c.at0, LorVATrace(0)) << c.ini;
    EXPECT_EQ(c.at1, LorVATrace(1)) << c.ini;
    EXPECT_EQ(c.at2, LorVATrace(2)) << c.ini;
    EXPECT_EQ(c.at3, LorVATrace(3)) << c.ini;
    EXPECT_EQ(c.at4, LorVATrace(4)) << c.ini;
    ExitIniPar();
  }
  // In 16 bits -1 is 65535, the highest level there is, so every level is on.
  Load("tracelevel=-1");
  EXPECT_EQ(1, LorVATrace(65535));
}

TEST_F(LogTest, DebugSwitch) {
  // Only "yes" and "always" switch it on, in any case. The reader keeps trailing blanks in a
  // value, so "yes " does not match.
  const struct {
    const char* ini;
    int on;
  } cases[] = {{"debug=Yes", 1}, {"debug=ALWAYS", 1}, {"DEBUG=yes", 1}, {"debug=no", 0},
               {"debug=1", 0},   {"debug=yes ", 0},   {"x=1", 0}};
  for (const auto& c : cases) {
    Load(c.ini);
    EXPECT_EQ(c.on, DebugModeOn()) << c.ini;
    ExitIniPar();
  }
}

TEST_F(LogTest, PanicLinesGoToTheirFileOwnerOnly) {
  Load("x=1");
  std::string path = file("panic");
  LorVaPanicSetPath(path.c_str());
  LorVaPanic("no memory");
  LorVaPanicUc(U("lost").data());
  EXPECT_TRUE(std::regex_match(
      read_file(path),
      std::regex(std::string(kStamp) + " PANIC: no memory\n" + kStamp + " PANIC: lost\n")));
  struct stat st {};
  ASSERT_EQ(0, stat(path.c_str(), &st));
  // The mask strips the file type bits and leaves the permissions.
  EXPECT_EQ(0600u, st.st_mode & 0777u);
}

TEST_F(LogTest, PanicFileIsNotOpenedThroughASymbolicLink) {
  Load("x=1");
  std::string target = file("target");
  std::string link = file("panic");
  // The target does not exist yet, so the link dangles. Opening through it would create the
  // target, which the first check rules out.
  ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
  LorVaPanicSetPath(link.c_str());
  LorVaPanic("redirected");
  EXPECT_FALSE(file_exists(target));
  // Second half: the target now exists, and a write through the link would add to it.
  dir_->write("target", "keep\n");
  LorVaPanic("redirected");
  EXPECT_EQ("keep\n", read_file(target));
}

// Log, trace and statistics files may be named in a directory that others
// can write: a symbolic link planted there must not redirect the writes, and
// the files the gateway creates must not be writable by others.
TEST_F(LogTest, OwnFilesAreNotOpenedThroughALinkNorWritableByOthers) {
  Load("LorVaLog=@DIR@/gw.log\nLorVaTrace=@DIR@/gw.trc\nLorVaStat=@DIR@/stat");
  std::string target = file("target");
  dir_->write("target", "keep\n");
  for (const char* name : {"gw.log", "gw.trc", "stat"}) {
    // All three names lead to the same target, so one look at its contents covers log, trace and
    // statistics.
    ASSERT_EQ(0, symlink(target.c_str(), file(name).c_str()));
  }
  UCString err[1002];
  EXPECT_EQ(1, LorVaLogInit("LORVA CGI", 0, sizeof err, err));
  EXPECT_EQ("Error on file-open  Initialization error.", S(err));
  EXPECT_EQ(nullptr, LogFd);
  EXPECT_EQ(nullptr, TraceFd);
  LorVaStatSet(kStatMaxSessions, 5);
  LorVaStatDump();
  EXPECT_EQ("keep\n", read_file(target));
  // Ends the first attempt before the start is repeated with the links gone.
  LorVaLogExit();

  // Removes the links themselves; the target stays.
  for (const char* name : {"gw.log", "gw.trc", "stat"}) ASSERT_EQ(0, unlink(file(name).c_str()));
  // With the mask at 0 the mode of a new file is just what the gateway asked for, so write
  // permission for others could not be hidden by the environment.
  mode_t old_mask = umask(0);
  EXPECT_EQ(1, LorVaLogInit("LORVA CGI", 0, 0, nullptr));
  LorVaStatDump();
  // Put back before the first ASSERT, which would leave the test and keep the mask at 0 for those
  // that follow.
  umask(old_mask);
  ASSERT_NE(nullptr, LogFd);
  ASSERT_NE(nullptr, TraceFd);
  for (const char* name : {"gw.log", "gw.trc", "stat"}) {
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link would show as a link and fail the check
    // for a regular file.
    ASSERT_EQ(0, lstat(file(name).c_str(), &st)) << name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(0644u, st.st_mode & 0777u) << name;
  }
  // The value set before the first dump is still there: neither the failed dump nor LorVaLogExit
  // clears the statistics.
  EXPECT_EQ("MaxSessions = 5\n", read_file(file("stat")));
}

TEST_F(LogTest, NumberedLogIsNotWritableByOthers) {
  Load("LorVaLog=@DIR@/gw.log");
  mode_t old_mask = umask(0);
  // The numbered name is checked separately from the plain one, with the mask at 0 for the same
  // reason.
  EXPECT_EQ(1, LorVaLogInit("LORVA CGI", 1, 0, nullptr));
  umask(old_mask);
  struct stat st {};
  ASSERT_EQ(0, lstat(file("gw.log1").c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 0777u);
}

TEST_F(LogTest, PanicPathDefault) { EXPECT_STREQ("/tmp/lorva.panic", kPanicPath); }

TEST_F(LogTest, StatisticsDump) {
  Load("LorVaStat=@DIR@/stat");
  LorVaStatReset();
  // The dump replaces the file, so the old contents must be gone, and it lists only values that
  // were set.
  dir_->write("stat", "old contents\n");
  LorVaStatSet(kStatMaxSessions, 5);
  LorVaStatDump();
  EXPECT_EQ("MaxSessions = 5\n", read_file(file("stat")));

  // Each value is 100 plus its index, so the output shows which entry a line comes from: 103 is
  // index 3. Entries that are set but have no line, such as index 0, are left out of the file.
  for (int i = 0; i < kLorVaStatCount; ++i) LorVaStatSet(i, static_cast<uint32_t>(100 + i));
  // The largest 32-bit value must be printed unsigned; as a signed number it would read -1.
  LorVaStatSet(kStatMaxNoOfDefSessions, 4294967295u);
  LorVaStatDump();
  EXPECT_EQ(
      "MaxDefaultSessions = 102\n"
      "MaxSessions = 103\n"
      "MaxWaitCountOnDefSession = 107\n"
      "MaxWaitCountOnOthSession = 111\n"
      "MaxWaitTimeOnDefSession = 112\n"
      "MaxWaitTimeOnOthSession = 113\n"
      "TotWaitCount = 114\n"
      "MaxNoOfOthSessions = 115\n"
      "MaxNoOfDefSessions = 4294967295\n",
      read_file(file("stat")));
}

TEST_F(LogTest, StatisticsDumpWithoutItsParameter) {
  Load("x=1");
  LorVaStatSet(kStatMaxSessions, 5);
  LorVaStatDump();
  // With no file named the dump writes nothing, and the missing parameter is passed over silently.
  EXPECT_FALSE(file_exists(file("stat")));
  LorVaCheck();
}

TEST(Exclusion, CallsSucceedAndDoNothing) {
  // The handle's own address serves as an arbitrary value that is not null.
  ExclHandle excl = reinterpret_cast<ExclHandle>(&excl);
  // Holds "-" as two-byte text with its terminator. Finding it unchanged at the end proves that
  // none of the calls wrote a message.
  UCString err[20] = {'-', 0, 0, 0};
  EXPECT_EQ(1, initexcl(&excl, sizeof err, err));
  EXPECT_EQ(1, begexcl(excl, sizeof err, err));
  EXPECT_EQ(1, endexcl(excl, sizeof err, err));
  exitexcl(excl);
  EXPECT_EQ("-", S(err));
}

}  // namespace
