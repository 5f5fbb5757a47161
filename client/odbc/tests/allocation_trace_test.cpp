// The API trace of the allocation calls, of SQLError and of the routines
// under them against a golden file; the snapshot and the end check in the
// trace file. Each case runs in a child with the trace on
// (trace_golden.h).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/odbc/api_trace.h"
#include "client/odbc/tests/driver_fixture.h"
#include "client/odbc/tests/trace_golden.h"
#include "client/runtime/tests/runtime_fixture.h"

namespace {

using driver_test::expect_golden;
using driver_test::traced;
using driver_test::TracedRun;
using driver_test::without_addresses;


// Runs one handle of each kind through its whole life in a child, with failing calls mixed in, and
// compares the whole trace with a golden file. A call added, dropped or moved here changes the
// trace, so allocation.trace has to change with it.
TEST(AllocationTrace, TheCallsAndTheRoutinesUnderThemAsTheGoldenFileHasThem) {
  const TracedRun run = traced([] {
    HENV henv = 0;
    HDBC hdbc = 0;
    HSTMT hstmt = 0;
    CHILD_CHECK(SQLAllocEnv(&henv) == SQL_SUCCESS);
    CHILD_CHECK(SQLAllocConnect(henv, &hdbc) == SQL_SUCCESS);
    // The connection is allocated but not yet connected, so the statement is refused and the
    // connection is left with a diagnostic for SQLError to fetch.
    CHILD_CHECK(SQLAllocStmt(hdbc, &hstmt) == SQL_ERROR);
    UCHAR state[6];
    SDWORD native = 0;
    UCHAR text[100];
    SWORD length = 0;
    CHILD_CHECK(SQLError(henv, hdbc, 0, state, &native, text, sizeof text, &length) ==
                 SQL_SUCCESS);
    // No server is involved: the state and the database number are set by hand so that the same
    // SQLAllocStmt call now succeeds.
    dbc_of(hdbc)->state = dbc_connected;
    dbc_of(hdbc)->dbno = 1;
    CHILD_CHECK(SQLAllocStmt(hdbc, &hstmt) == SQL_SUCCESS);
    CHILD_CHECK(SQLFreeStmt(hstmt, 7) == SQL_ERROR);
    // Ten bytes are too few for the message of the refused option 7, so the call reports the cut
    // with SQL_SUCCESS_WITH_INFO, where the 100 bytes above gave plain SQL_SUCCESS.
    CHILD_CHECK(SQLError(0, 0, hstmt, state, &native, text, 10, &length) ==
                 SQL_SUCCESS_WITH_INFO);
    // An executed statement with one result column gives SQLCancel something to close, which it
    // reports with SQL_SUCCESS_WITH_INFO.
    stmt_of(hstmt)->state = stmt_executed;
    stmt_of(hstmt)->number_cols = 1;
    CHILD_CHECK(SQLCancel(hstmt) == SQL_SUCCESS_WITH_INFO);
    CHILD_CHECK(SQLFreeStmt(hstmt, SQL_DROP) == SQL_SUCCESS);
    CHILD_CHECK(SQLFreeConnect(hdbc) == SQL_ERROR);
    // SQLFreeConnect refuses a connection still marked connected, so the state is put back by hand
    // before the second try.
    dbc_of(hdbc)->state = dbc_allocated;
    CHILD_CHECK(SQLFreeConnect(hdbc) == SQL_SUCCESS);
    CHILD_CHECK(SQLError(henv, 0, 0, nullptr, nullptr, nullptr, 0, nullptr) ==
                 SQL_NO_DATA_FOUND);
    CHILD_CHECK(SQLFreeEnv(henv) == SQL_SUCCESS);
    // The handle went with the first SQLFreeEnv, so the second call traces the path of an invalid
    // handle.
    CHILD_CHECK(SQLFreeEnv(henv) == SQL_INVALID_HANDLE);
    return 0;
  });
  ASSERT_EQ(0, run.child.exit_code) << run.child.out << run.child.err;
  // Pointer values such as those of the locals above differ from run to run, so they are taken out
  // before the comparison.
  expect_golden("allocation.trace", without_addresses(run.trace));
}

TEST(AllocationTrace, TheSnapshotLandsInTheTraceFileAndNotOnStandardOutput) {
  const TracedRun run = traced([] {
    HENV henv = 0;
    HDBC hdbc = 0;
    HSTMT hstmt = 0;
    CHILD_CHECK(driver_test::open_statement(&henv, &hdbc, &hstmt) == SQL_SUCCESS);
    stmt_block* s = stmt_of(hstmt);
    // These values are set apart from one another and from zero where possible, so that a snapshot
    // line showing the wrong field does not match by chance.
    s->number_parms = 1;
    s->number_cols = 2;
    s->number_rows = 7;
    // Entry 0 of an attribute array appears in the snapshot as number (1), and entry 1 of the
    // output array below as number (2).
    attr_of(s->input_attr_handle)[0].sql_type = SQL_INTEGER;
    attr_of(s->input_attr_handle)[0].esq_len = 4;
    attr_of(s->output_attr_handle)[1].c_type = SQL_C_CHAR;
    attr_of(s->output_attr_handle)[1].cbValue = 19;
    apmster(0, 0, hstmt, key_S1009, nullptr);
    apdsnap(henv);
    // Neither this value nor the statement handle after it names an environment; both must give an
    // error line instead of a dump.
    apdsnap(999);
    apdsnap(hstmt);
    // Flushes the child's buffer so that anything the snapshot printed by mistake reaches
    // run.child.out and fails the check for an empty output.
    std::fflush(stdout);
    return 0;
  });
  ASSERT_EQ(0, run.child.exit_code) << run.child.out << run.child.err;
  EXPECT_EQ("", run.child.out);
  const std::string& t = run.trace;
  // The trace begins with the calls of open_statement; the search is confined to what follows the
  // first apdsnap so that their lines cannot satisfy it.
  const size_t at = t.find("ENTER: apdsnap");
  ASSERT_NE(std::string::npos, at) << t;
  const std::string snap = t.substr(at);
  const std::string v = "        ";  // value lines inside apdsnap, level 1
  // The braced list needs a single element type, hence the explicit std::string around the two
  // plain literals. Those error lines also have one blank less in front than the lines that
  // describe a block.
  for (const std::string& line : {
           v + " ENV: 101\n" + v + "   type: 1\n" + v + "   child_hdbc: 102\n",
           v + " DBC: 102\n" + v + "   type: 2\n" + v + "   parent_henv: 101\n",
           v + "   state: 3\n" + v + "   status: 2\n",
           v + "   error_block.sqlkey: 0s\n",
           v + " STMT: 103\n" + v + "   type: 3\n" + v + "   parent_hdbc: 102\n",
           v + "   statiement_id: 1\n" + v + "   number_rows: 7\n" + v + "   number_cols: 2\n" + v +
               "   number_parms: 1\n",
           v + "   cursor_name: SQL_CURSOR_0001\n",
           v + "   error_block.sqlkey: 52\n" + v + "   input_sqlda_sqln: 0\n" + v +
               "   input_sqlda_sqld: 0\n" + v + "   output_sqlda_sqln: 0\n",
           v + "   sql_type (1): 4\n" + v + "   esq_len (1): 4\n",
           v + "   fCtype (2): 1\n",
           v + "   cbValue (2): 19\n",
           std::string("        error: bad henv value: 999\n"),
           std::string("        error: bad henv value: 103\n"),
       }) {
    // Lines within one group must be adjacent and in order, but the order of the groups is not
    // checked.
    EXPECT_NE(std::string::npos, snap.find(line)) << line << "\nin\n" << snap;
  }
  // Every ENTER has its EXIT, a bad handle's too.
  size_t enters = 0, exits = 0;
  // Starting one past the last hit moves the search on; starting at p would find the same entry
  // forever.
  for (size_t p = snap.find("ENTER: apdsnap"); p != std::string::npos;
       p = snap.find("ENTER: apdsnap", p + 1))
    ++enters;
  for (size_t p = snap.find("EXIT : apdsnap"); p != std::string::npos;
       p = snap.find("EXIT : apdsnap", p + 1))
    ++exits;
  EXPECT_EQ(3u, enters);
  EXPECT_EQ(3u, exits);
}

TEST(AllocationTrace, TheEndCheckIsCleanAfterATeardownAndNamesTheBlockATestLeavesBehind) {
  const TracedRun run = traced([] {
    HENV henv = 0;
    HDBC hdbc = 0;
    HSTMT hstmt = 0;
    CHILD_CHECK(driver_test::open_statement(&henv, &hdbc, &hstmt) == SQL_SUCCESS);
    CHILD_CHECK(driver_test::close_statement(henv, hdbc, hstmt) == SQL_SUCCESS);
    apd_note("--- clean");
    // apdchkm returns 1 when no block is left and 0 when one is. This return value is the only
    // evidence of the clean case, as the next SQLAllocEnv empties the trace.
    CHILD_CHECK(apdchkm() == 1);
    apd_note("--- left behind");
    CHILD_CHECK(SQLAllocEnv(&henv) == SQL_SUCCESS);
    int32_t forgotten = 0;
    CHILD_CHECK(apmasda(&forgotten, 3) == 1);
    CHILD_CHECK(apdchkm() == 0);
    // The handle leaves the child as its exit code. The parent expects 102: the new environment
    // has taken 101 again and the array gets the next number.
    return forgotten;
  });
  ASSERT_EQ(102, run.child.exit_code) << run.child.out << run.child.err;
  // The second SQLAllocEnv set the trace up anew: the file holds what came
  // after it.
  const std::string& t = run.trace;
  // Takes the last apdchkm in the file, so that the two warnings below are looked for in the
  // output of the failing check.
  const size_t check = t.rfind("ENTER: apdchkm");
  ASSERT_NE(std::string::npos, check) << t;
  const std::string v = "       ";
  // The environment, 101, is still allocated too, so it is listed ahead of the forgotten array.
  EXPECT_NE(std::string::npos, t.find(v + " Warning: entry left in memory table\n" + v +
                                          " handle: 101\n" + v +
                                          " Warning: entry left in memory table\n" + v +
                                          " handle: 102\n",
                                      check))
      << t.substr(check);
}

}  // namespace
