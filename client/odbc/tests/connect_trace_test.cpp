// The API trace of the connect calls against a golden file: SQLDriverConnect
// with SQLConnect under it, the connection options, SQLTransact over an
// environment, a reconnect after a time-out and SQLDisconnect, with the
// engine routines below them. Passwords and connect strings appear only as
// "?".
#include <gtest/gtest.h>

#include <string>

#include "client/odbc/tests/driver_fixture.h"
#include "client/odbc/tests/trace_golden.h"
#include "client/runtime/tests/runtime_fixture.h"

namespace {

using driver_test::expect_golden;
using driver_test::traced;
using driver_test::TracedRun;
using driver_test::without_addresses;

// ODBC declares its input strings as non-const UCHAR*, so the const is cast away. Pass the result
// only for arguments the driver reads; writing through it into a literal is undefined.
UCHAR* text(const char* s) { return reinterpret_cast<UCHAR*>(const_cast<char*>(s)); }

TEST(ConnectTrace, TheConnectCallsAndTheEngineUnderThemAsTheGoldenFileHasThem) {
  const TracedRun run = traced(
      [] {
        HENV henv = 0;
        HDBC hdbc = 0;
        CHILD_CHECK(SQLAllocEnv(&henv) == SQL_SUCCESS);
        CHILD_CHECK(SQLAllocConnect(henv, &hdbc) == SQL_SUCCESS);
        UCHAR out[255];
        SWORD length = 0;
        CHILD_CHECK(SQLDriverConnect(hdbc, nullptr,
                                     text("DSN=lorva;SERVERNODE=;SERVERDB=;UID=deuser;PWD=Ab7xQz"),
                                     SQL_NTS, out, sizeof out, &length,
                                     SQL_DRIVER_NOPROMPT) == SQL_SUCCESS);
        // The handle is connected already, so this must fail; the call still puts a password
        // argument of its own into the trace.
        CHILD_CHECK(SQLConnect(hdbc, text("lorva"), SQL_NTS, text("deuser"), SQL_NTS,
                               text("Ab7xQz"), SQL_NTS) == SQL_ERROR);
        CHILD_CHECK(SQLSetConnectOption(hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF) == SQL_SUCCESS);
        int32_t autocommit = -1;
        CHILD_CHECK(SQLGetConnectOption(hdbc, SQL_AUTOCOMMIT, &autocommit) == SQL_SUCCESS);
        // The error has to be scripted before the commit that is to meet it. With a null
        // connection handle SQLTransact covers the connections of the environment, and the failure
        // must come back through that path; the rollback after it succeeds again.
        scripted_runtime::answer(scripted_runtime::Entry::statement,
                                 scripted_runtime::error_reply(700, "TIMEOUT"));
        CHILD_CHECK(SQLTransact(henv, 0, SQL_COMMIT) == SQL_ERROR);
        CHILD_CHECK(SQLTransact(henv, hdbc, SQL_ROLLBACK) == SQL_SUCCESS);
        CHILD_CHECK(SQLDisconnect(hdbc) == SQL_SUCCESS);
        CHILD_CHECK(SQLFreeConnect(hdbc) == SQL_SUCCESS);
        CHILD_CHECK(SQLFreeEnv(henv) == SQL_SUCCESS);
        return 0;
      },
      "[lorva]\nServerDB = LORVADB\n");
  ASSERT_EQ(0, run.child.exit_code) << run.child.out << run.child.err;
  // The password is looked for as typed and in upper case, since a folded copy would disclose it
  // too. Finding the masked argument shows that the trace was really written, which the two
  // absence checks alone would not.
  EXPECT_EQ(std::string::npos, run.trace.find("Ab7xQz"));
  EXPECT_EQ(std::string::npos, run.trace.find("AB7XQZ"));
  EXPECT_NE(std::string::npos, run.trace.find("szAuthStr: ?"));
  expect_golden("connect.trace", without_addresses(run.trace));
}

}  // namespace
