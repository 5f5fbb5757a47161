// The runtime trace files with a scripted kernel and a clock of the test's
// own: the trace opened by the trace check under its name, the options'
// name or the default name, the result and time lines after each
// statement, a file that cannot be opened with its error and the calls
// going on untraced, the switch between the ".pct" and the ".prot" file,
// the slow-statement trace, the forms of date and time, the seconds of a
// statement and the SQLSTATE of ANSI mode.
#include "client/runtime/trace_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "client/rte/process.h"
#include "client/rte/virtual_files.h"
#include "client/runtime/areas.h"
#include "client/runtime/command_trace.h"
#include "client/runtime/order_interface.h"
#include "client/runtime/reply_results.h"
#include "client/runtime/session_connect.h"
#include "client/runtime/tests/scripted_kernel.h"
#include "client/runtime/tests/trace_file.h"
#include "testing/rte_support.h"
#include "testing/test_support.h"

namespace {

using runtime_test::Context;
using scripted::padded;
using Lines = std::vector<std::string>;

// The comma expression makes the call run while this constant is initialised, before any test
// starts, and leaves true as its value. SetUp mentions the constant so that it counts as used.
const bool diag_ready = (lorva_test::use_diag_file(), true);

// The clock: each reading takes the next of the queued date and time
// pairs (the last one stays).
std::deque<std::pair<std::string, std::string>> readings;
// Writes eight characters to each buffer without a terminator. The queue must not be empty, since
// front() of an empty deque is undefined; SetUp therefore fills it before it installs the clock.
void test_clock(char* date, char* time) {
  const auto& r = readings.front();
  std::memcpy(date, r.first.data(), 8);
  std::memcpy(time, r.second.data(), 8);
  // Pops after the copies because r refers to the front element. With a start and an end queued,
  // the first reading gives the start, the second the end, and further readings the end again.
  if (readings.size() > 1) readings.pop_front();
}

// Splits at line feeds and drops them. A last line without a line feed still counts, a final line
// feed adds no empty line, and an empty file gives no lines.
Lines lines_of(const std::string& path) {
  Lines out;
  const std::string text = lorva_test::read_file(path);
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

// Builds the expected line from two eight-digit strings. The time has four digits for the hours:
// "00100001" becomes "0010:00:01", one second past ten, and the date "20260102" becomes
// "2026-01-02".
std::string stamp(const char* label, const std::string& date, const std::string& time) {
  return std::string(label) + date.substr(0, 4) + "-" + date.substr(4, 2) + "-" +
         date.substr(6, 2) + "    TIME :  " + time.substr(0, 4) + ":" + time.substr(4, 2) + ":" +
         time.substr(6, 2);
}

// googletest builds a new fixture object per test, so the context and the directory are fresh each
// time. The clock queue and the working directory belong to the process and outlive it, so SetUp
// sets both and TearDown puts the directory back.
struct TraceFiles : ::testing::Test {
  scripted::Kernel kernel;
  Context c;
  lorva_test::TempDir dir;
  std::string previous_cwd;
  // What the statement layer does between the reply and the time trace.
  std::function<void()> results;

  void SetUp() override {
    (void)diag_ready;
    ASSERT_TRUE(c.set_up);
    trace_test::prepare_files();
    // Relative names (the default names, the scratch file) land below the
    // test's directory.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    previous_cwd = cwd;
    // The working directory holds for the whole process. TearDown returns to the previous one
    // before the TempDir member is destroyed.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);

    scripted::reset_sessions(c.ca);
    scripted::set_serverdb(sqlca_session(c.ca, 1), "DB1");
    // As the first contact leaves the areas of the call interface.
    sqlca_options_area* o = c.ca->areas.options;
    o->time_lines = 1;
    o->default_trace_kind = 1;
    o->module_kind_switch = 1;
    o->module_kind_selector = 1;
    // The name fields are filled with blanks to their full width and have no terminator. A blank
    // field stands for no name, which is what the default-name cases rely on.
    std::memset(o->tracefile, ' ', sizeof o->tracefile);
    sqlca_trace_area* t = c.ca->areas.trace;
    std::memset(t->tracefile, ' ', sizeof t->tracefile);
    c.ca->areas.packet->trace_file_state = trace_file_kept_open;
    sqlxatype* xa = c.xa();
    // Starts at 0 so that the trace check sets the kind itself: the tests expect 3 after a trace
    // of kind 3 is opened, and 1 when nothing is traced.
    xa->xa_trace_kind = 0;
    std::memcpy(xa->xa_prog_name, "CALLTRAC          ", 18);
    xa->xa_prog_length = 8;
    xa->xa_os_kind = 1;
    sqlresult(0);
    readings = {{"20260102", "00100000"}};
    p01xset_clock(test_clock);
  }
  void TearDown() override {
    // Closes a trace that the test left open while its clock and its directory are still in place.
    p01xfinishtrace(c.ca);
    p01xset_clock(nullptr);
    sqlresult(0);
    ASSERT_EQ(chdir(previous_cwd.c_str()), 0);
  }

  sqlca_trace_area* trace() { return c.ca->areas.trace; }
  sqlca_options_area* options() { return c.ca->areas.options; }
  void trace_by_options(int16_t kind, const std::string& name) {
    trace()->kind = kind;
    // The field takes exactly 64 characters, so the name is padded first; copying 64 bytes from a
    // shorter string would read past its end.
    std::string field = padded(name, 64);
    std::memcpy(trace()->tracefile, field.data(), 64);
  }
  // Returns the whole field with its blanks, so expected names have to be padded to 64 as well.
  std::string trace_name() { return std::string(trace()->tracefile, 64); }
  // The message text is bounded by its length field, not by a terminator.
  std::string message() { return std::string(c.ca->sqlerrmc, c.ca->sqlerrml); }

  // One call with one statement: the trace check, the command trace, the
  // exchange with the scripted kernel (the clock read at the request and at
  // the receive) and the time trace. The session is opened by the first.
  void statement(const std::string& text, const std::string& start = "00100000",
                 const std::string& end = "00100000", const std::string& date = "20260102",
                 const std::string& end_date = "") {
    // Queues the start for the request and the end for the receive. An empty end_date means that
    // both fall on the same date.
    readings = {{date, start}, {end_date.empty() ? date : end_date, end}};
    p01xtracefilecheck(c.ca, c.xa());
    // A failed trace check ends the call before anything is sent, so its error stays in the sqlca
    // for the test to examine.
    if (c.ca->sqlcode != 0) return;
    if (sqlca_session(c.ca, 1)->reference == 0) p03_sqlconnect(c.ca);
    // The "!" goes with the command text but does not appear in the trace lines the tests expect.
    // The next calls take its first position as 1 and its length with the "!" included.
    const std::string t = text + "!";
    p03cmdinit(c.ca, message_plain);
    p03psqllinecmd(c.ca, t.data(), 1, static_cast<int32_t>(t.size()),
                   static_cast<int32_t>(t.size()));
    // Traced before the request, so the statement's text stands above its result and time lines.
    p08cmdtrace(c.ca, c.xa());
    p03request(c.ca);
    // A request can leave the session unusable; then there is no reply to receive, and the return
    // code is still fetched.
    if (sqlca_session(c.ca, 1)->state == session_usable) p03receive(c.ca);
    p03returncodeget(c.ca, c.xa());
    // Has to run between the return code and the time trace, because the time trace writes the
    // result name and row count that this hook sets.
    if (results) results();
    p01xtimetrace(c.ca, c.xa());
  }
  // The lines the time trace writes for a statement of one moment.
  static Lines stamps(const std::string& date = "20260102", const std::string& start = "00100000",
                      const std::string& end = "") {
    return {stamp("START  :  DATE :  ", date, start),
            stamp("END    :  DATE :  ", date, end.empty() ? start : end)};
  }
  static Lines block(const std::string& text, const Lines& tail = stamps()) {
    // A statement's block begins with a line of one blank, then the text, then the tail, which by
    // default is the start and end line of one moment.
    Lines out{" ", text};
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
  }
};

// Runs three statements into one file: one that takes a second, one with query results but no
// elapsed time, and one that fails. The seconds line appears for the first alone, since 0 seconds
// writes none.
TEST_F(TraceFiles, OpenedByTheOptionsWithTheResultAndTimeLines) {
  trace_by_options(3, "run.pct");
  // Fails an order that names NOSUCH and answers others with the default reply. The error position
  // 15 comes back in the trace as SQLERRD(INDEX_6).
  scripted::script.answer = [](const std::string& order) {
    scripted::Reply r;
    if (order.find("NOSUCH") != std::string::npos) {
      r.code = -4004;
      r.error_position = 15;
      r.text = "UNKNOWN TABLE NAME";
    }
    return r;
  };
  statement("SELECT * FROM T", "00100000", "00100001");
  EXPECT_EQ(c.xa()->xa_trace_kind, 3);
  EXPECT_NE(trace()->fileno, 0);
  EXPECT_EQ(c.ca->sqlerrd[4], 1);  // a second, above the threshold 0
  // The statement layer's results of a query.
  results = [this] {
    std::memcpy(c.ca->sqlresultname, "RESULT            ", 18);
    c.ca->sqlerrd[2] = 5;
  };
  statement("SELECT * FROM R", "00100002", "00100002");
  // Without this the failing statement would also be given a result name and a row count.
  results = nullptr;
  statement("SELECT * FROM NOSUCH");
  EXPECT_EQ(c.ca->sqlcode, -4004);
  // The trace must be closed before its file is read back.
  p01xfinishtrace(c.ca);
  // Numbers are left-justified in eleven characters: "-4004" is followed by six blanks, "15" by
  // nine. The blanks are part of the comparison.
  const Lines expected = {
      " ", "SELECT * FROM T", "SQLERRD(INDEX_5) : 1          SEC. FOR STATEMENT",
      stamp("START  :  DATE :  ", "20260102", "00100000"),
      stamp("END    :  DATE :  ", "20260102", "00100001"),
      " ", "SELECT * FROM R",
      "SQLRESULTNAME  :  " + padded("RESULT", 18) + " ", "SQLERRD(INDEX_3) : 5          ",
      stamp("START  :  DATE :  ", "20260102", "00100002"),
      stamp("END    :  DATE :  ", "20260102", "00100002"),
      " ", "SELECT * FROM NOSUCH",
      "SQLCODE:  -4004      UNKNOWN TABLE NAME",
      "SQLERRD(INDEX_6) : 15         ",
      stamp("START  :  DATE :  ", "20260102", "00100000"),
      stamp("END    :  DATE :  ", "20260102", "00100000"),
  };
  EXPECT_EQ(lines_of(dir.file("run.pct")), expected);
}

// With the time lines off, a statement of nine seconds leaves sqlerrd[4] at 0 and writes its text
// alone. With them on again in ANSI mode, code 100 adds the SQLCODE and SQLSTATE lines.
TEST_F(TraceFiles, WithoutDateAndTimeLinesAndInAnsiMode) {
  trace_by_options(2, "run.pct");
  options()->time_lines = 0;
  statement("DELETE FROM T", "00100000", "00100009");
  EXPECT_EQ(c.ca->sqlerrd[4], 0);
  options()->time_lines = 1;
  c.ca->velnomode = sqlmode_ansi;
  scripted::script.answer = [](const std::string&) {
    scripted::Reply r;
    r.code = 100;
    return r;
  };
  statement("DELETE FROM T");
  // Compares six characters, so the terminator after the five-character state is checked too.
  EXPECT_EQ(std::string(c.ca->sqlstate, 6), std::string("02000\0", 6));
  p01xfinishtrace(c.ca);
  Lines expected = {" ",        "DELETE FROM T",        " ", "DELETE FROM T",
                    "SQLCODE:  100        ", "SQLSTATE   :   02000"};
  for (const auto& s : stamps()) expected.push_back(s);
  EXPECT_EQ(lines_of(dir.file("run.pct")), expected);
}

// With the trace area's name blank, the name comes from the options area if it has one, otherwise
// from the program name in a form that depends on the system kind: kind 1 turns CALLTRAC into
// CALLTRAC.pct.
TEST_F(TraceFiles, NamesFromTheOptionsAreaAndByDefault) {
  struct Case {
    const char* name;
    int16_t os_kind;
    const char* program;
    int16_t length;
    const char* options_name;
    std::string file;
  } cases[] = {
      {"call interface", 1, "CALLTRAC", 8, "", "CALLTRAC.pct"},
      {"driver", 1, "DAVADIZ\0", 7, "", "DAVADIZ.pct"},
      {"kind 2", 2, "CALLTRAC", 8, "", "RVXULG:CALLTRAC.PCT"},
      {"kind 11", 11, "CALLTRAC", 8, "", "#PCTRACE"},
      {"another kind", 6, "CALLTRAC", 8, "", "CALLTRAC  PCTRACE"},
      {"options area", 1, "CALLTRAC", 8, "second.pct", "second.pct"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Closes the file of the case before, so that the check opens one under the new name.
    p01xfinishtrace(c.ca);
    trace_by_options(2, "");
    c.xa()->xa_os_kind = k.os_kind;
    std::memset(c.xa()->xa_prog_name, ' ', 18);
    // Copies one byte more than the length, so a NUL follows the name and blanks follow the NUL.
    // The expected file names show that neither gets into them.
    std::memcpy(c.xa()->xa_prog_name, k.program, static_cast<size_t>(k.length) + 1);
    c.xa()->xa_prog_length = k.length;
    std::string second = padded(k.options_name, 64);
    std::memcpy(options()->tracefile, second.data(), 64);
    p01xtracefilecheck(c.ca, c.xa());
    EXPECT_EQ(c.ca->sqlcode, 0) << message();
    EXPECT_NE(trace()->fileno, 0);
    EXPECT_EQ(trace_name(), padded(k.file, 64));
    EXPECT_TRUE(lorva_test::file_exists(dir.file(k.file)));
  }
}

TEST_F(TraceFiles, NoTraceWithoutAKind) {
  p01xtracefilecheck(c.ca, c.xa());
  EXPECT_EQ(c.xa()->xa_trace_kind, 1);
  EXPECT_EQ(trace()->fileno, 0);
  EXPECT_FALSE(lorva_test::file_exists(dir.file("CALLTRAC.pct")));
}

TEST_F(TraceFiles, AFileThatCannotBeOpenedGivesItsErrorOnceAndTheCallsGoOn) {
  dir.write("victim", "kept\n");
  // Opening through the link would empty or overwrite the victim; its content is compared at the
  // end.
  ASSERT_EQ(symlink(dir.file("victim").c_str(), dir.file("link.pct").c_str()), 0);
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"missing/run.pct", "Create ERROR"},
      {"link.pct", "Symbolic link not written through"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    trace_by_options(3, k.name);
    // The failed open of the first case left the kind at 1, so it is set back to 0 for the second.
    c.xa()->xa_trace_kind = 0;
    sqlresult(0);
    statement("SELECT 1 FROM DUAL");
    EXPECT_EQ(c.ca->sqlcode, -815);
    // 65 is a fixed text of 25 characters and a reason of 40, both padded with blanks.
    EXPECT_EQ(c.ca->sqlerrml, 65);
    EXPECT_EQ(message(), padded("TRACE FILE OPEN ERROR", 25) + padded(k.text, 40));
    EXPECT_EQ(sql01_return_value, 7);
    EXPECT_EQ(trace()->fileno, 0);
    EXPECT_EQ(trace()->kind, 1);
    EXPECT_EQ(c.xa()->xa_trace_kind, 1);
    // The next call runs, untraced, and nothing tries the file again.
    mkdir(dir.file("missing").c_str(), 0700);
    const int requests = scripted::script.requests;
    statement("SELECT 1 FROM DUAL");
    EXPECT_EQ(c.ca->sqlcode, 0) << message();
    EXPECT_EQ(scripted::script.requests, requests + 1);
    EXPECT_EQ(trace()->fileno, 0);
    // The directory existed during the second call, so another try at opening would have created
    // run.pct. rmdir fails on a directory that is not empty, so such a file would still be there
    // for the check after the loop.
    rmdir(dir.file("missing").c_str());
  }
  EXPECT_FALSE(lorva_test::file_exists(dir.file("missing/run.pct")));
  EXPECT_EQ(lorva_test::read_file(dir.file("victim")), "kept\n");
}

// With a count of 2, S1 and S2 go to sw.pct, S3 and S4 to sw.prot, and S5 to sw.pct again.
TEST_F(TraceFiles, TheSwitchAlternatesBetweenPctAndProt) {
  trace_by_options(2, "sw.pct");
  options()->switch_count = 2;
  for (const char* s : {"S1", "S2", "S3", "S4", "S5"}) statement(s);
  EXPECT_EQ(trace_name(), padded("sw.pct", 64));
  p01xfinishtrace(c.ca);
  // Each reopening empties the file: S1 and S2 went with the second.
  EXPECT_EQ(lines_of(dir.file("sw.pct")), block("S5"));
  Lines prot = block("S3");
  for (const auto& l : block("S4")) prot.push_back(l);
  EXPECT_EQ(lines_of(dir.file("sw.prot")), prot);
}

TEST_F(TraceFiles, ANameThatCannotSwitchStopsTheSwitching) {
  // 60 characters and ".pct" fill the 64 of the name field, so the longer ".prot" has no room. The
  // other name has no ".pct" to replace.
  const std::string at_the_end = std::string(60, 'n') + ".pct";
  for (const std::string& name : {std::string("plain.trc"), at_the_end}) {
    SCOPED_TRACE(name);
    p01xfinishtrace(c.ca);
    trace_by_options(2, name);
    options()->switch_count = 1;
    // Resets the statement counter so that the second name starts its count afresh.
    trace()->since_switch = 0;
    statement("S1");
    statement("S2");
    EXPECT_EQ(options()->switch_count, 0);
    EXPECT_EQ(trace_name(), padded(name, 64));
    p01xfinishtrace(c.ca);
    Lines both = block("S1");
    for (const auto& l : block("S2")) both.push_back(l);
    EXPECT_EQ(lines_of(dir.file(name)), both);
  }
}

// The text goes to a scratch file first and reaches slow.pct when the statement took longer than
// the threshold of 5 seconds: 6 is kept, 3 and exactly 5 are dropped.
TEST_F(TraceFiles, TheSlowStatementTraceKeepsOnlyTheSlowStatements) {
  trace_by_options(3, "slow.pct");
  options()->slow_threshold = 5;
  statement("FAST", "00100000", "00100003");
  EXPECT_EQ(c.ca->sqlerrd[4], 0);
  EXPECT_EQ(trace_name(), padded("SQLTMP.pct", 64));
  statement("SLOW", "00100010", "00100016");
  EXPECT_EQ(c.ca->sqlerrd[4], 6);
  statement("EXACTLY THE THRESHOLD", "00100100", "00100105");
  EXPECT_EQ(c.ca->sqlerrd[4], 0);
  // Eleven seconds pass here, but the two dates differ, which gives 0 seconds, so the statement is
  // not kept.
  statement("OVER MIDNIGHT", "00235958", "00000009", "20260102", "20260103");
  EXPECT_EQ(c.ca->sqlerrd[4], 0);
  statement("SLOW AGAIN", "00120000", "00121000");
  p01xfinishtrace(c.ca);
  Lines expected = {" ", "SLOW", "SQLERRD(INDEX_5) : 6          SEC. FOR STATEMENT"};
  for (const auto& s : stamps("20260102", "00100010", "00100016")) expected.push_back(s);
  for (const auto& l : Lines{" ", "SLOW AGAIN", "SQLERRD(INDEX_5) : 600        SEC. FOR STATEMENT"})
    expected.push_back(l);
  for (const auto& s : stamps("20260102", "00120000", "00121000")) expected.push_back(s);
  EXPECT_EQ(lines_of(dir.file("slow.pct")), expected);
  // The scratch file, beside the program, is empty again after each
  // statement.
  EXPECT_TRUE(lorva_test::file_exists(dir.file("SQLTMP.pct")));
  EXPECT_EQ(lorva_test::read_file(dir.file("SQLTMP.pct")), "");
}

// The scratch file can be created here but the real one cannot, as its directory does not exist.
// The error is reported once; the second statement runs untraced.
TEST_F(TraceFiles, ASlowStatementTraceWithoutItsRealFileFailsAsAnOpen) {
  trace_by_options(3, "missing/slow.pct");
  options()->slow_threshold = 5;
  statement("SLOW", "00100010", "00100016");
  EXPECT_EQ(c.ca->sqlcode, -815);
  EXPECT_EQ(message(), padded("TRACE FILE OPEN ERROR", 25) + padded("Create ERROR", 40));
  EXPECT_EQ(c.xa()->xa_trace_kind, 1);
  EXPECT_EQ(trace()->fileno, 0);
  statement("SLOW", "00100010", "00100016");
  EXPECT_EQ(c.ca->sqlcode, 0) << message();
}

// Opening a closed trace again keeps what it holds, unlike the switch between two files, which
// empties the file it turns to.
TEST_F(TraceFiles, AReopenedTraceIsAppendedTo) {
  trace_by_options(2, "run.pct");
  statement("FIRST");
  // A precompiled command closed the file at its end.
  p01xvfclosetrace(c.ca);
  c.ca->areas.packet->trace_file_state = 9;
  statement("SECOND");
  EXPECT_EQ(c.ca->areas.packet->trace_file_state, 1);
  p01xfinishtrace(c.ca);
  Lines both = block("FIRST");
  for (const auto& l : block("SECOND")) both.push_back(l);
  EXPECT_EQ(lines_of(dir.file("run.pct")), both);
}

TEST(TraceTexts, DateTimeAndSeconds) {
  // Both forms fill 18 characters, padded with blanks and without a terminator.
  char text[18];
  p01x_p_date("20261231", text);
  EXPECT_EQ(std::string(text, 18), padded("2026-12-31", 18));
  p01x_p_time("00235901", text);
  EXPECT_EQ(std::string(text, 18), padded("0023:59:01", 18));

  Context c;
  ASSERT_TRUE(c.set_up);
  struct Case {
    const char* start_date;
    const char* start;
    const char* end_date;
    const char* end;
    int16_t threshold;
    int32_t seconds;
  } cases[] = {
      {"20260102", "00100000", "20260102", "00100001", 0, 1},
      {"20260102", "00100000", "20260102", "00110101", 0, 3661},
      {"20260102", "00100000", "20260102", "00100000", 0, 0},     // the same moment
      {"20260102", "00235959", "20260103", "00000001", 0, 0},     // another date
      {"20260102", "00100000", "20260102", "00100005", 5, 0},     // exactly the threshold
      {"20260102", "00100000", "20260102", "00100006", 5, 6},
      {"20260102", "00100005", "20260102", "00100000", 0, 0},     // the clock went back
  };
  for (const Case& k : cases) {
    sqlca_trace_area* t = c.ca->areas.trace;
    std::memcpy(t->start_date, k.start_date, 8);
    std::memcpy(t->start_time, k.start, 8);
    std::memcpy(t->end_date, k.end_date, 8);
    std::memcpy(t->end_time, k.end, 8);
    c.ca->areas.options->slow_threshold = k.threshold;
    // A value that no case expects, so a result of 0 shows that the field was really written.
    c.ca->sqlerrd[4] = 99;
    p01x_p_second(c.ca);
    EXPECT_EQ(c.ca->sqlerrd[4], k.seconds) << k.start << " " << k.end;
  }
}

// In ANSI mode a truncation warning wins over the one in sqlwarn[2], positive codes other than 100
// turn negative, so 250 becomes -250 with state I0250, and a negative code ignores the warnings.
TEST(TraceTexts, SqlstateOfAnsiMode) {
  Context c;
  ASSERT_TRUE(c.set_up);
  struct Case {
    int16_t mode;
    int32_t code;
    char warn1, warn2;
    int32_t code_after;
    const char* state;
  } cases[] = {
      {sqlmode_ansi, 0, ' ', ' ', 0, "00000"},
      {sqlmode_ansi, 0, 'W', 'W', 0, "01004"},
      {sqlmode_ansi, 0, ' ', 'W', 0, "01003"},
      {sqlmode_ansi, 100, ' ', ' ', 100, "02000"},
      {sqlmode_ansi, 250, ' ', ' ', -250, "I0250"},
      {sqlmode_ansi, 320, ' ', ' ', -320, "I0320"},
      {sqlmode_ansi, -8888, 'W', ' ', -8888, "08001"},  // an error keeps its own state
      {sqlmode_corvan, 250, ' ', ' ', 250, "     "},   // not in ANSI mode
  };
  for (const Case& k : cases) {
    c.ca->velnomode = k.mode;
    c.ca->sqlcode = k.code;
    std::memset(c.ca->sqlwarn, ' ', sizeof c.ca->sqlwarn);
    c.ca->sqlwarn[1] = k.warn1;
    c.ca->sqlwarn[2] = k.warn2;
    // Blanks show that the state was left alone, as the case outside ANSI mode expects.
    std::memset(c.ca->sqlstate, ' ', sizeof c.ca->sqlstate);
    p01xsqlstateget(c.ca);
    EXPECT_EQ(c.ca->sqlcode, k.code_after) << k.code;
    EXPECT_EQ(std::string(c.ca->sqlstate, 5), k.state) << k.code;
    if (k.mode == sqlmode_ansi) {
      EXPECT_EQ(c.ca->sqlstate[5], '\0');
    }
  }
}

}  // namespace
