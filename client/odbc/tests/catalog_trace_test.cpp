// The API trace of the driver-information and catalog functions against a
// golden file: SQLGetInfo with the name of its information type,
// SQLGetFunctions, SQLTables with the listing it chose, SQLSpecialColumns
// falling back to the SYSKEY row with the rows its first execution
// processed, SQLGetTypeInfo, each with the prepare and execute under it.
#include <gtest/gtest.h>

#include "client/odbc/tests/trace_golden.h"
#include "client/runtime/tests/runtime_fixture.h"

namespace {

using scripted_runtime::Entry;

UCHAR* text(const char* s) { return reinterpret_cast<UCHAR*>(const_cast<char*>(s)); }

TEST(CatalogTrace, TheCatalogCallsAsTheGoldenFileHasThem) {
  const driver_test::TracedRun run = driver_test::traced([] {
    HENV henv = 0;
    HDBC hdbc = 0;
    HSTMT hstmt = 0;
    CHILD_CHECK(driver_test::open_statement(&henv, &hdbc, &hstmt) == SQL_SUCCESS);
    char version[16];
    SWORD length = 0;
    CHILD_CHECK(SQLGetInfo(hdbc, SQL_DBMS_VER, version, sizeof version, &length) ==
                SQL_SUCCESS_WITH_INFO);
    UWORD exists = 0;
    CHILD_CHECK(SQLGetFunctions(hdbc, SQL_API_SQLTABLES, &exists) == SQL_SUCCESS);
    CHILD_CHECK(SQLTables(hstmt, text(""), SQL_NTS, text("%"), SQL_NTS, text(""), 0, nullptr, 0) ==
                SQL_SUCCESS);
    CHILD_CHECK(SQLFreeStmt(hstmt, SQL_CLOSE) == SQL_SUCCESS);
    scripted_runtime::Reply none;
    none.rows = 0;
    scripted_runtime::answer(Entry::execute, none);
    CHILD_CHECK(SQLSpecialColumns(hstmt, SQL_BEST_ROWID, nullptr, 0, text("DEUSER"), 6,
                                  text("NOKEY"), SQL_NTS, SQL_SCOPE_CURROW,
                                  SQL_NO_NULLS) == SQL_SUCCESS);
    CHILD_CHECK(SQLFreeStmt(hstmt, SQL_CLOSE) == SQL_SUCCESS);
    CHILD_CHECK(SQLGetTypeInfo(hstmt, SQL_CHAR) == SQL_SUCCESS);
    CHILD_CHECK(driver_test::close_statement(henv, hdbc, hstmt) == SQL_SUCCESS);
    return 0;
  });
  ASSERT_EQ(0, run.child.exit_code) << run.child.out << run.child.err;
  driver_test::expect_golden("catalog.trace", driver_test::without_addresses(run.trace));
}

}  // namespace
