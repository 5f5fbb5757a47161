// The command trace written to a real trace file: the folding of statement
// texts into lines of at most 80 characters, passwords left out, the lines
// of a connect and of every other command, the result lines of a reply, the
// runtime errors of the statement analyses behind their statement, the
// writer's failure, and the lengths of a short field info.
#include "client/runtime/command_trace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/rte/process.h"
#include "client/runtime/areas.h"
#include "client/runtime/connect_statement.h"
#include "client/runtime/macros.h"
#include "client/runtime/reply_results.h"
#include "client/runtime/runtime_errors.h"
#include "client/runtime/tests/scripted_kernel.h"
#include "client/runtime/tests/statement_fixture.h"
#include "client/runtime/tests/trace_file.h"
#include "testing/rte_support.h"

namespace {

using runtime_test::Context;
using scripted::padded;
using statement_test::set_text;
using Lines = std::vector<std::string>;

// The comma expression calls use_diag_file() during static initialisation, so the call has run
// before main starts and before a Context is built. The variable itself just holds true.
const bool diag_ready = (lorva_test::use_diag_file(), true);

// googletest builds a new fixture object for each test, so trace settings changed in one Context
// do not reach the next test. Globals outside it, such as sql01_return_value, do carry over.
struct CommandTrace : ::testing::Test {
  Context c;
  void SetUp() override {
    (void)diag_ready;
    // A fatal failure in SetUp skips the test body, so no test works on a Context that could not
    // be set up.
    ASSERT_TRUE(c.set_up);
    scripted::reset_sessions(c.ca);
  }
  // The lines p08varparttrace writes for `text` from an empty line.
  Lines folded(const std::string& text) {
    // A new trace file for each call keeps the lines of earlier table rows out of the result.
    trace_test::TraceFile file(c.ca);
    EXPECT_TRUE(file.ok());
    set_text(c, text);
    // The rows of a table share one Context. Characters still counted from the row before would
    // use up part of the 80 and move the break.
    c.ca->areas.trace->line_length = 0;
    p08varparttrace(c.ca, c.xa());
    return file.lines();
  }
};

// A line is cut at 80 characters unless a blank or comma allows an earlier break, and that
// character stays at the end of its line: 70 A, a blank and 20 B give lines of 71 and 20. End
// signs are dropped after the cut: 78 e and "!!" fill the 80, yet the line written has 78.
TEST_F(CommandTrace, StatementTextsFoldedIntoLines) {
  const std::string a70(70, 'A');
  struct Case {
    const char* name;
    std::string text;
    // An empty list means that no line is written at all, not even an empty one, as for "!" and
    // "".
    Lines lines;
  } cases[] = {
      {"no break character", std::string(200, 'x'),
       {std::string(80, 'x'), std::string(80, 'x'), std::string(40, 'x')}},
      {"broken behind a blank", a70 + " " + std::string(20, 'B'),
       {a70 + " ", std::string(20, 'B')}},
      {"broken behind a comma", std::string(78, 'c') + "," + std::string(10, 'd'),
       {std::string(78, 'c') + ",", std::string(10, 'd')}},
      {"short enough", std::string(76, 's'), {std::string(76, 's')}},
      {"end sign and blanks left out", "SELECT 1 FROM DUAL!   ", {"SELECT 1 FROM DUAL"}},
      {"end signs at a line's end", std::string(78, 'e') + "!!" + std::string(5, 'f'),
       {std::string(78, 'e'), std::string(5, 'f')}},
      {"only the end sign", "!", {}},
      {"empty", "", {}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(folded(k.text), k.lines) << k.name;
  }
}

// A literal password becomes "?" and the text behind it is dropped, so "old to new" leaves a
// single "?". Host variables and "?" markers hold no secret and stay, together with the clauses
// after them. The word PASSWORD triggers nothing when it is quoted or names a column in CREATE
// TABLE.
TEST_F(CommandTrace, PasswordsNeverReachTheTrace) {
  struct Case {
    std::string text;
    std::string line;
  } cases[] = {
      {"CREATE USER U1 PASSWORD secret!", "CREATE USER U1 PASSWORD ?"},
      {"alter password old to new!", "alter password ?"},
      {"CONNECT DEUSER IDENTIFIED BY SECRET!", "CONNECT DEUSER IDENTIFIED BY ?"},
      {"CONNECT DEUSER IDENTIFIED BY 'Sec ret'!", "CONNECT DEUSER IDENTIFIED BY ?"},
      {"CONNECT \"DEUSER\" IDENTIFIED BY :A  SQLMODE ORACLE!",
       "CONNECT \"DEUSER\" IDENTIFIED BY :A  SQLMODE ORACLE"},
      {"CONNECT ? IDENTIFIED BY ? SQLMODE CORVAN!", "CONNECT ? IDENTIFIED BY ? SQLMODE CORVAN"},
      {"SELECT \"PASSWORD\" FROM T WHERE C = 'password'!",
       "SELECT \"PASSWORD\" FROM T WHERE C = 'password'"},
      {"ALTER USER U1 PASSWORD new!", "ALTER USER U1 PASSWORD ?"},
      {"CREATE TABLE T (NAME CHAR(8), PASSWORD CHAR(24))!",
       "CREATE TABLE T (NAME CHAR(8), PASSWORD CHAR(24))"},
      {"GRANT USER U1 IDENTIFIED BY pw!", "GRANT USER U1 IDENTIFIED BY ?"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(folded(k.text), Lines{k.line}) << k.text;
  }
}

// A connect is traced as a block of session data behind a separator line. The statement text is
// not part of it; the connect analysis adds that, as AnalysisErrorsStandBehindTheirStatement
// shows.
TEST_F(CommandTrace, LinesOfAConnect) {
  trace_test::TraceFile file(c.ca);
  sqlca_session_entry* e3 = sqlca_session(c.ca, 3);
  c.ca->areas.packet->current_session = 3;
  c.ca->velnomode = sqlmode_oracle;
  c.ca->sqlcaxa.xa_stmt_kind = 2;
  // The names are fixed-width, blank-padded fields without a terminating zero, so the full width
  // is copied.
  std::memcpy(e3->atname, padded("DB1", 18).data(), 18);
  std::memcpy(e3->serverdb, padded("SRVDB", 18).data(), 18);
  std::memcpy(e3->servernode, padded("dbhost", 64).data(), 64);
  e3->cachelimit = 2000;
  set_text(c, "CONNECT ? IDENTIFIED BY ? SQLMODE ORACLE AT DB1!");
  p08cmdtrace(c.ca, c.xa());
  // Session 9 (none chosen by name), without a cache limit.
  c.ca->areas.packet->current_session = 9;
  // 7 is not a mode the trace has a name for, so the SQLMODE line reads EMPTY.
  c.ca->velnomode = 7;
  p08cmdtrace(c.ca, c.xa());
  EXPECT_EQ(file.lines(),
            (Lines{" ", "SESSION  : 3;     ",
                   "SQLMODE  : ORACLE   AT DATABASE :   DB1               ",
                   "SERVERDB :  SRVDB             ", "SERVERNODE: " + padded("dbhost", 64),
                   "CACHELIMIT:  2000       ", " ", "SESSION  : EMPTY; ", "SQLMODE  : EMPTY  ",
                   "SERVERDB :  ", "SERVERNODE: "}));
}

TEST_F(CommandTrace, LinesOfOtherCommands) {
  trace_test::TraceFile file(c.ca);
  c.ca->sqlcaxa.xa_stmt_kind = 1;
  set_text(c, "DROP TABLE T1!");
  p08cmdtrace(c.ca, c.xa());
  c.ca->areas.packet->current_session = 2;
  set_text(c, "PARSE     SELECT * FROM T1!");
  // The PARSE prefix brings a heading line, and session 2 puts "S2:" in front of the text.
  p08cmdtrace(c.ca, c.xa());
  // SET FORMAT of a connect: its text, without the separator.
  c.ca->sqlcaxa.xa_stmt_kind = 2;
  c.ca->areas.packet->current_session = 1;
  set_text(c, "SET FORMAT  ANSI    ");
  p08cmdtrace(c.ca, c.xa());
  EXPECT_EQ(file.lines(), (Lines{" ", "DROP TABLE T1", " ", "PREPARE STATEMET :",
                                 "S2:PARSE     SELECT * FROM T1", "SET FORMAT  ANSI"}));
}

TEST_F(CommandTrace, PrecompiledStatementsOpenAndDescribe) {
  trace_test::TraceFile file(c.ca);
  statement_test::Module m(language_c);
  // Kind 8 gives the OPEN heading, and the negative parameter count turns the statement line into
  // a DESCRIBE line.
  m.statement().kind = 8;
  m.statement().parameter_count = -5;
  sqlxatype* xa = m.xa();
  // The module has its own sqlxatype, so tracing is switched on here and not through
  // c.ca->sqlcaxa.
  xa->xa_trace_kind = 3;
  set_text(c, "OPEN C1!");
  p08cmdtrace(c.ca, xa);
  // A connect statement entry is traced as a connect, unless it was marked
  // after its parse of kind 2.
  m.statement().kind = 2;
  m.statement().parameter_count = 0;
  p08cmdtrace(c.ca, xa);
  m.statement().connect_mark = 3;
  m.statement().parsid[10] = 2;
  p08cmdtrace(c.ca, xa);
  Lines lines = file.lines();
  // The three calls write 3, 5 and 2 lines. The connect block has five because no cache limit is
  // set, which puts its SESSION line at index 4, behind the separator at index 3.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3),
            (Lines{" ", "OPEN STATEMENT :  ", " DESCRIBE : OPEN C1"}));
  EXPECT_EQ(lines[4], "SESSION  : 1;     ");
  EXPECT_EQ(Lines(lines.end() - 2, lines.end()), (Lines{" ", "OPEN C1"}));
}

TEST_F(CommandTrace, ReplyResultLines) {
  trace_test::TraceFile file(c.ca);
  order_packet& reply = c.reply();
  // Clears the result of the previous reply, so that each line shows its own reply's values.
  p03sqlcaareainit(c.ca);
  reply.return_code = -4711;
  reply.error_position = 3;
  reply.text_length = 9;
  std::memcpy(reply.text, "BAD THING", 9);
  p03returncodeget(c.ca, c.xa());
  // Warnings 2 and 15 with return code 0.
  p03sqlcaareainit(c.ca);
  reply.return_code = 0;
  // With return code 0 the error position is read as 16 warning bits, highest first: 0x8000 gives
  // the W at index 0, 0x2000 the 2 at index 2 and 0x0001 the F at index 15. The cast keeps the bit
  // pattern in a signed field.
  reply.error_position = static_cast<int16_t>(0x8000 | 0x2000 | 0x0001);
  p03returncodeget(c.ca, c.xa());
  // A message longer than 40 characters is cut in the line.
  p03sqlcaareainit(c.ca);
  // The warning bits still stand in error_position, but with a return code other than 0 they give
  // no WARNING line.
  reply.return_code = -1;
  reply.text_length = 60;
  std::memset(reply.text, 'M', 60);
  p03returncodeget(c.ca, c.xa());
  EXPECT_EQ(file.lines(), (Lines{"SQLCODE:  -4711      BAD THING", "WARNING: W-2------------F",
                                 "SQLCODE:  -1         " + std::string(40, 'M')}));
}

TEST_F(CommandTrace, AnalysisErrorsStandBehindTheirStatement) {
  trace_test::TraceFile file(c.ca);
  c.ca->sqlcaxa.xa_stmt_kind = 2;
  c.ca->velnomode = sqlmode_corvan;
  std::memcpy(sqlca_session(c.ca, 1)->serverdb, padded("DB1", 18).data(), 18);
  // TIMEOUT without a number is the syntax error. It is missing from the traced text because it
  // stands behind the masked password.
  set_text(c, "CONNECT DEUSER IDENTIFIED BY SECRET TIMEOUT!");
  p08analyzeconnectstatm(c.ca, c.xa());
  EXPECT_EQ(c.ca->sqlcode, -707);
  // A macro that is not set: the statement and the error, no CONNECT line.
  c.ca->sqlcaxa.xa_stmt_kind = 1;
  set_text(c, "SELECT %3 FROM T!");
  int32_t end = 0;
  char value[macro_value_size];
  // 8 is the position of the % in the statement, counted from 1. The -707 still set does not keep
  // the new error from replacing it.
  p08macrosubstitution(c.ca, c.xa(), &end, 8, value);
  EXPECT_EQ(c.ca->sqlcode, -818);
  EXPECT_EQ(file.lines(),
            (Lines{" ", "SESSION  : 1;     ", "SQLMODE  : CORVAN ",
                   "SERVERDB :  DB1               ", "SERVERNODE: " + std::string(64, ' '),
                   " CONNECT  : CONNECT DEUSER IDENTIFIED BY ?",
                   "SQLCODE:  -707       INVALID CONNECT STATEMENT SYNTAX        ", " ",
                   "SELECT %3 FROM T",
                   "SQLCODE:  -818       MISSING MACRO PARAMETER INITIALIZATION  "}));
}

// With trace kind 1 each writer returns without output although a file is open, while the reply's
// return code still reaches sqlcode.
TEST_F(CommandTrace, NothingWithTheTraceOff) {
  trace_test::TraceFile file(c.ca);
  c.ca->sqlcaxa.xa_trace_kind = 1;
  set_text(c, "DROP TABLE T1!");
  p08cmdtrace(c.ca, c.xa());
  p08puttracename(c.ca, c.xa(), "LABEL", 5, 1);
  trace_put_line(c.ca, c.xa(), "LINE", 4);
  c.reply().return_code = -1;
  p03returncodeget(c.ca, c.xa());
  EXPECT_EQ(c.ca->sqlcode, -1);
  EXPECT_TRUE(file.lines().empty());
}

// The last argument decides whether the line is written (1) or kept open for the next name (0).
// The length cuts the text: 18 of the 24 digits appear. Length 0 gives an empty line, and a null
// name with length -1 gives a single blank.
TEST_F(CommandTrace, NamesAppendedToTheLine) {
  trace_test::TraceFile file(c.ca);
  p08puttracename(c.ca, c.xa(), "PARSEID: INPUT :  ", 18, 0);
  p08puttracename(c.ca, c.xa(), "0102030405060708090A0B0C", 18, 1);
  p08puttracename(c.ca, c.xa(), "ignored", 0, 1);
  p08puttracename(c.ca, c.xa(), nullptr, -1, 1);
  EXPECT_EQ(file.lines(), (Lines{"PARSEID: INPUT :  010203040506070809", "", " "}));
}

TEST_F(CommandTrace, AFailedWriteSwitchesTheTraceOff) {
  // The return value is global, so it is set to 0 both before the test, to make the 7 below
  // meaningful, and after it, to leave nothing to later tests.
  sqlresult(0);
  c.ca->areas.trace->fileno = 8;  // no file open under that number
  // Both kinds start as switched on, so the checks for 1 below prove that the failed write reset
  // them.
  c.ca->areas.trace->kind = 3;
  c.ca->sqlcaxa.xa_trace_kind = 3;
  trace_put_line(c.ca, c.xa(), "LINE", 4);
  EXPECT_EQ(c.ca->sqlcode, -816);
  EXPECT_EQ(c.ca->sqlerrml, 65);
  EXPECT_EQ(std::string(c.ca->sqlerrmc, 24), padded("TRACE FILE WRITE ERROR", 24));
  EXPECT_EQ(std::string(c.ca->sqlerrmc + 24, 40), padded("Invalid file number", 40));
  EXPECT_EQ(c.ca->sqlcaxa.xa_trace_kind, 1);
  EXPECT_EQ(c.ca->areas.trace->kind, 1);
  EXPECT_EQ(c.ca->areas.trace->fileno, 0);
  EXPECT_EQ(sql01_return_value, 7);
  EXPECT_FALSE(command_trace_on(c.ca, c.xa()));
  sqlresult(0);
}

// Byte 2 selects how the lengths are read. A small field has its length in byte 3 and its io
// length in byte 5. A long one has the io length in bytes 4-5, low byte first: 0x2C, 0x01 is 300,
// and the length is one less, 299. Double-byte fields count two bytes a character, so 20 becomes
// 40. Byte 4 is a fraction for fixed numbers but not for LONG, where a 5 still gives fraction 0.
TEST(FieldLengths, FromTheShortFieldInfo) {
  struct Case {
    unsigned char sfi[8];
    int32_t length, fraction, io_length;
  } cases[] = {
      {{1, 0, 0, 10, 2, 7, 1, 0}, 10, 2, 7},     // fixed(10,2)
      {{1, 0, 2, 0, 0x2C, 0x01, 1, 0}, 299, 0, 300},  // char(299): the io length in bytes 4-5
      {{1, 0, 9, 20, 0, 41, 1, 0}, 40, 0, 41},    // double-byte characters
      {{1, 0, 11, 32, 5, 33, 1, 0}, 32, 0, 33},   // LONG
      {{1, 0, 13, 0, 49, 0, 1, 0}, 48, 0, 49},    // LONG through the io length
  };
  for (const Case& k : cases) {
    // None of the expected values is -1, so an output that is not written shows up as a failure.
    int32_t length = -1, fraction = -1, io_length = -1;
    p08gsflength(k.sfi, &length, &fraction, &io_length);
    EXPECT_EQ(length, k.length) << int(k.sfi[2]);
    EXPECT_EQ(fraction, k.fraction) << int(k.sfi[2]);
    EXPECT_EQ(io_length, k.io_length) << int(k.sfi[2]);
  }
}

}  // namespace
