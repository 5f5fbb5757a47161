// The API trace of the bind and description functions and of the routines
// under them against a golden file; the bound parameter values as the
// trace shows them, masked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/odbc/result_description.h"
#include "client/odbc/tests/trace_golden.h"
#include "client/runtime/tests/runtime_fixture.h"
#include "client/odbc/value_movement.h"

namespace {

// A column NAME CHAR(10) described into the statement as prepare does.
int describe_one_column(HSTMT hstmt) {
  // Puts one entry into the statement's output description by hand, so the description functions
  // have a column to report without a server preparing anything. The order matters: the entry and
  // the count are filled in first, apgpopu then takes the sqlda together with the attribute
  // handle, and apcncol counts the columns from the same sqlda.
  stmt_block* s = stmt_of(hstmt);
  sqldatype* sqlda = sqlda_of(s->output_sqlda_handle);
  sqlvartype& v = sqlda_entries(sqlda)[0];
  // The field is blank-filled first and the four letters go in without a NUL, so the name reads
  // NAME followed by blanks up to the field's end.
  std::memset(v.colname, ' ', sizeof v.colname);
  std::memcpy(v.colname, "NAME", 4);
  v.coltype = dtype_char;
  v.collength = 10;
  v.colmode = 1;
  v.colio = 1;
  sqlda->sqln = 1;
  uint32_t size = 0;
  CHILD_CHECK(apgpopu(sqlda, attr_of(s->output_attr_handle), 1, &size, s) == API_OK);
  s->number_cols = static_cast<uint16_t>(apcncol(sqlda));
  // The state is set last, when the description is complete. SQLNumResultCols returns SQL_ERROR on
  // this statement before the helper has run and SQL_SUCCESS afterwards.
  s->state = stmt_prepared;
  return 0;
}

TEST(BindTrace, TheBindAndDescriptionCallsAsTheGoldenFileHasThem) {
  // The lambda captures nothing and reports through its return value, which comes back as
  // run.child.exit_code; the trace text comes back beside it.
  const driver_test::TracedRun run = driver_test::traced([] {
    HENV henv = 0;
    HDBC hdbc = 0;
    HSTMT hstmt = 0;
    CHILD_CHECK(driver_test::open_statement(&henv, &hdbc, &hstmt) == SQL_SUCCESS);
    char name[20] = "secret";
    // With SQL_NTS the length has to be found from the terminator. For "secret" that is 6, the
    // number looked for in the trace below.
    SDWORD name_length = SQL_NTS;
    SDWORD number = 4711;
    SDWORD number_length = 0;
    double real = 2.5;
    unsigned char bytes[3] = {1, 2, 3};
    SDWORD bytes_length = 3;
    SDWORD at_exec = SQL_DATA_AT_EXEC;
    CHILD_CHECK(SQLBindCol(hstmt, 0, 42, name, -1, &name_length) == SQL_ERROR);
    CHILD_CHECK(SQLBindCol(hstmt, 7, SQL_C_CHAR, name, sizeof name, &name_length) == SQL_SUCCESS);
    CHILD_CHECK(SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 18, 0, name, 0,
                                 &name_length) == SQL_SUCCESS);
    CHILD_CHECK(SQLBindParameter(hstmt, 2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 10, 0, &number,
                                 0, &number_length) == SQL_SUCCESS);
    CHILD_CHECK(SQLBindParameter(hstmt, 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &real,
                                 0, nullptr) == SQL_SUCCESS);
    CHILD_CHECK(SQLBindParameter(hstmt, 4, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, 3, 0,
                                 bytes, 3, &bytes_length) == SQL_SUCCESS);
    // For a value supplied at execution the pointer is just a token the application gets back
    // later. The 1 is no address, so tracing this parameter must not read through it.
    CHILD_CHECK(SQLBindParameter(hstmt, 5, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 0, 0,
                                 reinterpret_cast<void*>(1), 0, &at_exec) == SQL_SUCCESS);
    // A LONG cannot be bound to a DATE, so this call is refused, and the SQLSetParam call after it
    // binds the same number 6 with text.
    CHILD_CHECK(SQLBindParameter(hstmt, 6, SQL_PARAM_INPUT, SQL_C_LONG, SQL_DATE, 10, 0, &number, 0,
                                 nullptr) == SQL_ERROR);
    CHILD_CHECK(SQLSetParam(hstmt, 6, SQL_C_CHAR, SQL_CHAR, 18, 0, name, &name_length) ==
                SQL_SUCCESS);
    stmt_block* s = stmt_of(hstmt);
    // No statement is executed here, so the routine that traces the values is called directly, for
    // the parameters up to the highest one bound.
    apdtrval(attr_of(s->input_attr_handle), s->highest_bound_parm);

    SWORD count = -1;
    CHILD_CHECK(SQLNumResultCols(hstmt, &count) == SQL_ERROR);
    CHILD_CHECK(describe_one_column(hstmt) == 0);
    CHILD_CHECK(SQLNumResultCols(hstmt, &count) == SQL_SUCCESS);
    // Five bytes hold NAME and its NUL exactly, so the first call succeeds. With a length of 3 the
    // name is cut and the result is SQL_SUCCESS_WITH_INFO.
    UCHAR column[5];
    SWORD placed = 0, type = 0, scale = 0, nullable = 0;
    UDWORD precision = 0;
    CHILD_CHECK(SQLDescribeCol(hstmt, 1, column, sizeof column, &placed, &type, &precision, &scale,
                               &nullable) == SQL_SUCCESS);
    CHILD_CHECK(SQLDescribeCol(hstmt, 1, column, 3, &placed, &type, &precision, &scale,
                               &nullable) == SQL_SUCCESS_WITH_INFO);
    CHILD_CHECK(SQLDescribeCol(hstmt, 2, column, 3, &placed, &type, &precision, &scale,
                               &nullable) == SQL_ERROR);
    char text[20];
    SWORD text_length = 0;
    SDWORD value = 0;
    CHILD_CHECK(SQLColAttributes(hstmt, 1, SQL_COLUMN_TYPE_NAME, text, sizeof text, &text_length,
                                 &value) == SQL_SUCCESS);
    CHILD_CHECK(SQLColAttributes(hstmt, 1, SQL_COLUMN_DISPLAY_SIZE, text, sizeof text, &text_length,
                                 &value) == SQL_SUCCESS);
    CHILD_CHECK(SQLColAttributes(hstmt, 1, 19, text, sizeof text, &text_length, &value) ==
                SQL_ERROR);
    return driver_test::close_statement(henv, hdbc, hstmt) == SQL_SUCCESS ? 0 : 1;
  });
  // A failed check in the child ends the test here, with the child's output as the message, before
  // its trace is compared.
  ASSERT_EQ(0, run.child.exit_code) << run.child.out << run.child.err;
  EXPECT_EQ(std::string::npos, run.trace.find("secret")) << "values appear only masked";
  EXPECT_EQ(std::string::npos, run.trace.find("4711"));
  // The mask hides the value but keeps the C type and the length, 6 for "secret".
  EXPECT_NE(std::string::npos, run.trace.find(" SQL_C_CHAR: ? (length 6)"));
  // Addresses differ from run to run, so they are taken out before the comparison.
  driver_test::expect_golden("bind.trace", driver_test::without_addresses(run.trace));
}

}  // namespace
