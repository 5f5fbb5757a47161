// The API trace of the statement functions and the engine calls under them
// against a golden file: a prepared INSERT with a bound parameter executed
// (its value masked), a query run at once, a refused text, a new cursor
// name on a prepared query, the options and the row count.
#include <gtest/gtest.h>

#include "client/odbc/tests/trace_golden.h"
#include "client/runtime/tests/runtime_fixture.h"

namespace {

using scripted_runtime::Entry;

// Runs one fixed sequence of statement calls in a child process and compares the API trace it
// writes with a golden file. The calls share one statement handle, and the runtime's answers are
// queued just before the calls that use them. Adding, dropping or reordering a call changes the
// trace and so needs a new golden file.
UCHAR* text(const char* s) { return reinterpret_cast<UCHAR*>(const_cast<char*>(s)); }

TEST(StatementTrace, TheStatementCallsAsTheGoldenFileHasThem) {
  const driver_test::TracedRun run = driver_test::traced([] {
    HENV henv = 0;
    HDBC hdbc = 0;
    HSTMT hstmt = 0;
    CHILD_CHECK(driver_test::open_statement(&henv, &hdbc, &hstmt) == SQL_SUCCESS);
    scripted_runtime::Field parameter;
    parameter.coltype = 2;
    parameter.length = 18;
    scripted_runtime::Reply parsed;
    parsed.fields = {parameter};
    scripted_runtime::answer(Entry::parse, parsed);
    CHILD_CHECK(SQLPrepare(hstmt, text("insert into t values (?)"), SQL_NTS) == SQL_SUCCESS);
    char password[19] = "secret";
    SDWORD nts = SQL_NTS;
    CHILD_CHECK(SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 18, 0, password,
                                 0, &nts) == SQL_SUCCESS);
    CHILD_CHECK(SQLExecute(hstmt) == SQL_SUCCESS);
    SDWORD rows = 0;
    CHILD_CHECK(SQLRowCount(hstmt, &rows) == SQL_SUCCESS);

    scripted_runtime::Field column;
    column.name = "A";
    column.coltype = 15;
    column.length = 5;
    column.io = 1;
    scripted_runtime::Reply described;
    described.fields = {column};
    // An empty parse reply: the query has no parameters, unlike the INSERT before it.
    scripted_runtime::answer(Entry::parse, scripted_runtime::Reply{});
    scripted_runtime::answer(Entry::describe, described);
    CHILD_CHECK(SQLExecDirect(hstmt, text("select a from t"), SQL_NTS) == SQL_SUCCESS);
    // An executed statement refuses SQL_CONCURRENCY with S1011, so the cursor is closed before the
    // option is set below.
    CHILD_CHECK(SQLFreeStmt(hstmt, SQL_CLOSE) == SQL_SUCCESS);
    // The same text is refused twice, first for its negative length and then for what it says.
    CHILD_CHECK(SQLExecDirect(hstmt, text("open c"), -7) == SQL_ERROR);
    CHILD_CHECK(SQLExecDirect(hstmt, text("open c"), SQL_NTS) == SQL_ERROR);

    CHILD_CHECK(SQLSetStmtOption(hstmt, SQL_CONCURRENCY, SQL_CONCUR_LOCK) == SQL_SUCCESS);
    scripted_runtime::answer(Entry::describe, described);
    // The second description serves SQLSetCursorName, which declares the prepared query again.
    scripted_runtime::answer(Entry::describe, described);
    CHILD_CHECK(SQLPrepare(hstmt, text("select a from t"), SQL_NTS) == SQL_SUCCESS);
    CHILD_CHECK(SQLSetCursorName(hstmt, text("ORDERS"), SQL_NTS) == SQL_SUCCESS);
    UCHAR name[8];
    SWORD length = 0;
    CHILD_CHECK(SQLGetCursorName(hstmt, name, sizeof name, &length) == SQL_SUCCESS);
    UDWORD value = 0;
    CHILD_CHECK(SQLGetStmtOption(hstmt, SQL_CONCURRENCY, &value) == SQL_SUCCESS);
    CHILD_CHECK(driver_test::close_statement(henv, hdbc, hstmt) == SQL_SUCCESS);
    return 0;
  });
  // Checked first, because a child that stopped early leaves an incomplete trace.
  ASSERT_EQ(0, run.child.exit_code) << run.child.out << run.child.err;
  // Searches the trace itself, so an unmasked value fails even when the golden file is being
  // rewritten from this run.
  EXPECT_EQ(std::string::npos, run.trace.find("secret")) << "values are shown masked";
  driver_test::expect_golden("statement.trace", driver_test::without_addresses(run.trace));
}

}  // namespace
