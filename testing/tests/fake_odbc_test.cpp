// The fake ODBC driver itself: what later tests rely on beyond what the
// database layer's tests use (parameters as an execution reads them, data at
// execution, bound columns, the script's rules, diagnostics read once).
#include "testing/fake_odbc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using fake_odbc::Diagnostic;
using fake_odbc::ResultSet;

// An environment, a connected connection and a statement.
class FakeOdbcTest : public ::testing::Test {
 protected:
  // Each handle is allocated from the one before it, so the order is fixed. A failed ASSERT here
  // keeps the test body from running. The four calls stay in the log and take the first handle
  // numbers, which tests that count calls or statements have to include.
  void SetUp() override {
    fake_odbc::reset();
    ASSERT_EQ(SQL_SUCCESS, SQLAllocEnv(&henv));
    ASSERT_EQ(SQL_SUCCESS, SQLAllocConnect(henv, &hdbc));
    // The ODBC prototypes take a non-const UCHAR pointer, so texts are held in arrays rather than
    // passed as literals.
    UCHAR in[] = "DSN=lorva;UID=U;PWD=P";
    ASSERT_EQ(SQL_SUCCESS, SQLDriverConnect(hdbc, nullptr, in, SQL_NTS, nullptr, 0, nullptr,
                                            SQL_DRIVER_NOPROMPT));
    ASSERT_EQ(SQL_SUCCESS, SQLAllocStmt(hdbc, &hstmt));
  }
  // Answers, actions and handles left over by a test are dropped here, so a test may end with a
  // statement still waiting for data.
  void TearDown() override { fake_odbc::reset(); }

  // SQLError on the statement: the state and the text, or "" when none.
  std::string Diag(HSTMT h) {
    UCHAR state[6] = {0};
    UCHAR text[200] = {0};
    SDWORD native = 0;
    SWORD length = 0;
    // With 0 for the environment and the connection only the statement is asked. Reading consumes
    // the diagnostic, so a second Diag() on the same handle gives "". A text too long for the 200
    // bytes would come back with SQL_SUCCESS_WITH_INFO and also give "".
    RETCODE rc = SQLError(0, 0, h, state, &native, text, sizeof text, &length);
    if (rc != SQL_SUCCESS) return "";
    return std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(text);
  }

  HENV henv = 0;
  HDBC hdbc = 0;
  HSTMT hstmt = 0;
};

// One counter numbers handles of all kinds, and reset() in SetUp starts it again at 101. The
// logged line shows the arguments going in: the handle coming out is kept in `out_handle`, a null
// window handle is printed as 0 and SQL_NTS as -3.
TEST_F(FakeOdbcTest, HandlesAreNumberedFrom101AndLogged) {
  EXPECT_EQ(101, henv);
  EXPECT_EQ(102, hdbc);
  EXPECT_EQ(103, hstmt);
  EXPECT_EQ(
      (std::vector<std::string>{"SQLAllocEnv()", "SQLAllocConnect(101)",
                                "SQLDriverConnect(102, 0, \"DSN=lorva;UID=U;PWD=P\", -3, 0, 0)",
                                "SQLAllocStmt(102)"}),
      fake_odbc::lines());
  EXPECT_EQ(103, fake_odbc::calls("SQLAllocStmt")[0].out_handle);
  EXPECT_TRUE(fake_odbc::connected(hdbc));
}

TEST_F(FakeOdbcTest, StatementBytesAreLoggedByTheirCount) {
  // Five bytes, of which the call passes four: the zero byte and the quote belong to the
  // statement, the last zero byte does not.
  UCHAR text[] = {'a', 0, 'b', '"', 0};
  ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(hstmt, text, 4));
  auto call = fake_odbc::calls("SQLExecDirect").at(0);
  // The explicit length keeps std::string from stopping at the zero byte inside the literal.
  // `texts` holds the raw bytes, while line() escapes the zero byte and the quote.
  EXPECT_EQ(std::string("a\0b\"", 4), call.texts.at(0));
  EXPECT_EQ("SQLExecDirect(103, \"a\\0b\\\"\", 4)", call.line());
}

// Four ways to give a value: text up to its zero byte (SQL_NTS), an integer and a bit whose size
// follows from the type (their indicator of 0 is no length), and characters with a count. Binding
// stores only addresses, so the variables must stay alive until the last execution.
TEST_F(FakeOdbcTest, ExecuteReadsTheBoundValuesAtExecution) {
  UCHAR sql[] = "insert into T values (?, ?, ?, ?)";
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(hstmt, sql, SQL_NTS));
  char name[20] = "before";
  SDWORD name_ind = SQL_NTS;
  int32_t number = 0;
  SDWORD number_ind = 0;
  unsigned char bit = 1;
  SDWORD bit_ind = 0;
  char counted[8] = {'x', 'y', 0, 'z'};
  SDWORD counted_ind = 4;
  ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 18, 0,
                                          name, 0, &name_ind));
  ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 2, SQL_PARAM_INPUT, SQL_C_DEFAULT, SQL_INTEGER, 10,
                                          0, &number, 0, &number_ind));
  ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 3, SQL_PARAM_INPUT, SQL_C_BIT, SQL_SMALLINT, 5, 0,
                                          &bit, 0, &bit_ind));
  ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 8, 0,
                                          counted, 0, &counted_ind));
  // Changed after binding: the execution reads what is there now.
  std::strcpy(name, "after");
  number = 4711;
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt));
  // Only the second execution may see the NULL. The first record must still hold 4711 below, which
  // shows that the log keeps each run's values and not the addresses.
  number_ind = SQL_NULL_DATA;
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt));

  auto runs = fake_odbc::calls("SQLExecute");
  ASSERT_EQ(2u, runs.size());
  const auto& p = runs[0].params;
  ASSERT_EQ(4u, p.size());
  EXPECT_EQ("after", p[0].bytes);
  EXPECT_EQ(SQL_NTS, p[0].indicator);
  EXPECT_EQ(4711, p[1].as_int32());
  EXPECT_EQ(4u, p[1].bytes.size());
  // The bit is logged as the single byte of its C type, although the SQL type is SQL_SMALLINT.
  EXPECT_EQ(std::string(1, '\1'), p[2].bytes);
  EXPECT_EQ("xy", p[3].bytes);  // up to the first zero byte within the count
  EXPECT_TRUE(runs[1].params[1].null);
  // The line leaves out the two pointers. What remains for parameter 2 is 1 (SQL_PARAM_INPUT), 99
  // (SQL_C_DEFAULT), 4 (SQL_INTEGER), precision 10, scale 0 and buffer size 0.
  EXPECT_EQ("SQLBindParameter(103, 2, 1, 99, 4, 10, 0, 0)",
            fake_odbc::lines("SQLBindParameter")[1]);
}

// The sequence is SQLExecute, SQLParamData to learn which parameter is wanted, SQLPutData for each
// piece, then SQLParamData again, which ends the parameter and runs the statement.
TEST_F(FakeOdbcTest, DataAtExecutionGoesThroughParamDataAndPutData) {
  UCHAR sql[] = "update Container set data = ? where id = 1";
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(hstmt, sql, SQL_NTS));
  // The macro turns length 0 into -100; values from there downwards mark data at execution. The
  // value pointer bound below is then a token handed back to the caller and is not read as an
  // address.
  SDWORD ind = SQL_LEN_DATA_AT_EXEC(0);
  ASSERT_EQ(SQL_SUCCESS,
            SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 0, 0,
                             reinterpret_cast<PTR>(1), 0, &ind));
  ASSERT_EQ(SQL_NEED_DATA, SQLExecute(hstmt));
  PTR token = nullptr;
  ASSERT_EQ(SQL_NEED_DATA, SQLParamData(hstmt, &token));
  EXPECT_EQ(reinterpret_cast<PTR>(1), token);
  // No piece yet: the same parameter is asked for again.
  ASSERT_EQ(SQL_NEED_DATA, SQLParamData(hstmt, &token));
  // The first piece starts with a zero byte, so the pieces must be joined by their counts: 3 + 4
  // gives 7 bytes, without the zero byte that ends "tail".
  char piece1[] = {'\0', '\1', '\2'};
  char piece2[] = "tail";
  ASSERT_EQ(SQL_SUCCESS, SQLPutData(hstmt, piece1, 3));
  ASSERT_EQ(SQL_SUCCESS, SQLPutData(hstmt, piece2, 4));
  ASSERT_EQ(SQL_SUCCESS, SQLParamData(hstmt, &token));
  // The finished value is logged with the SQLParamData call that completed the execution, hence
  // back() and not the SQLExecute record.
  auto done = fake_odbc::calls("SQLParamData").back();
  ASSERT_EQ(1u, done.params.size());
  EXPECT_TRUE(done.params[0].at_exec);
  EXPECT_EQ(std::string("\0\1\2tail", 7), done.params[0].bytes);
  // Once executed, there is nothing to wait for.
  EXPECT_EQ(SQL_ERROR, SQLParamData(hstmt, &token));
  EXPECT_EQ("S1010 Function sequence error", Diag(hstmt));
}

TEST_F(FakeOdbcTest, CancelAbandonsAStatementThatWaitsForData) {
  UCHAR sql[] = "update Container set data = ?";
  // The plain form SQL_DATA_AT_EXEC (-2) carries no length and must ask for data just as the macro
  // with a length does.
  SDWORD ind = SQL_DATA_AT_EXEC;
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(hstmt, sql, SQL_NTS));
  ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY,
                                          SQL_LONGVARBINARY, 0, 0, nullptr, 0, &ind));
  ASSERT_EQ(SQL_NEED_DATA, SQLExecute(hstmt));
  EXPECT_EQ(SQL_SUCCESS, SQLCancel(hstmt));
  // After the cancel no parameter is waiting, so a piece is refused; `sql` only serves as some
  // readable byte. The statement handle itself stays valid and can be dropped.
  EXPECT_EQ(SQL_ERROR, SQLPutData(hstmt, sql, 1));
  EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_DROP));
  EXPECT_EQ(0u, fake_odbc::statements());
}

// Two ways to read a row: column 1 is bound and filled by the fetch, column 2 is read piece by
// piece with SQLGetData. The second row repeats both with NULL.
TEST_F(FakeOdbcTest, FetchFillsBoundColumnsAndGetDataCutsPieces) {
  ResultSet rs;
  rs.columns = {{"NAME", SQL_VARCHAR, 18, 0, SQL_NULLABLE},
                {"DATA", SQL_LONGVARBINARY, 2147483647, 0, SQL_NULLABLE}};
  rs.rows = {{fake_odbc::text("abcdef"), fake_odbc::text(std::string("\x01\xAB", 2))},
             {fake_odbc::null_value(), fake_odbc::null_value()}};
  // The result has to be queued before the execution that is to take it.
  fake_odbc::queue_result(rs);
  UCHAR sql[] = "select NAME, DATA from T";
  ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(hstmt, sql, SQL_NTS));
  SWORD count = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLNumResultCols(hstmt, &count));
  EXPECT_EQ(2, count);
  // Room for three characters and the zero byte: "abcdef" arrives as "abc", while the length
  // reports all 6. The fetch still returns SQL_SUCCESS for this cut.
  char bound[4];
  SDWORD bound_length = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLBindCol(hstmt, 1, SQL_C_CHAR, bound, sizeof bound, &bound_length));
  ASSERT_EQ(SQL_SUCCESS, SQLFetch(hstmt));
  EXPECT_STREQ("abc", bound);
  EXPECT_EQ(6, bound_length);

  char piece[4];
  SDWORD length = 0;
  // Bytes read as characters become two hexadecimal digits each, so 01 AB is "01AB". A buffer of 4
  // takes "01A" and reports the 4 characters there were before the call; the next call gives "B"
  // with 1, and the one after that finds nothing left.
  EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetData(hstmt, 2, SQL_C_CHAR, piece, 4, &length));
  EXPECT_STREQ("01A", piece);
  EXPECT_EQ(4, length);
  EXPECT_EQ("01004 Data truncated", Diag(hstmt));
  EXPECT_EQ("", Diag(hstmt));  // read once
  EXPECT_EQ(SQL_SUCCESS, SQLGetData(hstmt, 2, SQL_C_CHAR, piece, 4, &length));
  EXPECT_STREQ("B", piece);
  EXPECT_EQ(1, length);
  EXPECT_EQ(SQL_NO_DATA_FOUND, SQLGetData(hstmt, 2, SQL_C_CHAR, piece, 4, &length));

  ASSERT_EQ(SQL_SUCCESS, SQLFetch(hstmt));
  EXPECT_EQ(SQL_NULL_DATA, bound_length);
  // A bound column can be read with SQLGetData as well. NULL is a success with SQL_NULL_DATA as
  // the length, not the end of the data.
  EXPECT_EQ(SQL_SUCCESS, SQLGetData(hstmt, 1, SQL_C_CHAR, piece, 4, &length));
  EXPECT_EQ(SQL_NULL_DATA, length);
  EXPECT_EQ(SQL_NO_DATA_FOUND, SQLFetch(hstmt));
  // The fetch that found no row left the cursor without a current one, so there is nothing to read
  // from.
  EXPECT_EQ(SQL_ERROR, SQLGetData(hstmt, 1, SQL_C_CHAR, piece, 4, &length));
  EXPECT_EQ("24000 Invalid cursor state", Diag(hstmt));
}

TEST_F(FakeOdbcTest, BinaryPiecesReportWhatWasLeftOrNoTotal) {
  ResultSet rs;
  rs.columns = {{"DATA", SQL_LONGVARBINARY, 2147483647, 0, SQL_NULLABLE}};
  // The same ten bytes twice, once with a known length and once as a value whose length the driver
  // cannot tell.
  rs.rows = {{fake_odbc::text("0123456789")}, {fake_odbc::unknown_length("0123456789")}};
  fake_odbc::queue_result(rs);
  UCHAR sql[] = "select DATA from T";
  ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(hstmt, sql, SQL_NTS));
  char piece[4];
  SDWORD length = 0;
  std::vector<SDWORD> lengths;
  for (int row = 0; row < 2; ++row) {
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(hstmt));
    RETCODE rc;
    // Binary pieces have no zero byte, so each call takes the full 4 bytes: the first row reports
    // 10, 6 and 2 bytes before each piece. The second reports SQL_NO_TOTAL each time, even for the
    // last piece of 2 bytes, so only SQL_NO_DATA_FOUND ends the loop for both.
    while ((rc = SQLGetData(hstmt, 1, SQL_C_BINARY, piece, 4, &length)) != SQL_NO_DATA_FOUND) {
      ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO);
      lengths.push_back(length);
    }
  }
  EXPECT_EQ((std::vector<SDWORD>{10, 6, 2, SQL_NO_TOTAL, SQL_NO_TOTAL, SQL_NO_TOTAL}), lengths);
}

TEST_F(FakeOdbcTest, ScriptedCodesAndPasses) {
  // A failing code does nothing: no handle comes out, the diagnostic given
  // is pending on the handle the call reports on.
  fake_odbc::answer("SQLAllocStmt", SQL_ERROR, Diagnostic{"S1001", 0, "Memory allocation failure"});
  // Starting from 77 shows that the failing call writes a zero handle rather than leaving the
  // variable alone.
  HSTMT none = 77;
  EXPECT_EQ(SQL_ERROR, SQLAllocStmt(hdbc, &none));
  EXPECT_EQ(0, none);
  // The diagnostic is on the connection, because a failed allocation has no statement to carry it.
  EXPECT_TRUE(fake_odbc::has_diagnostic(hdbc));
  EXPECT_EQ(1u, fake_odbc::statements());

  // A success code lets the call work and then returns the code.
  fake_odbc::pass("SQLAllocStmt");
  fake_odbc::answer("SQLAllocStmt", SQL_SUCCESS_WITH_INFO, Diagnostic{"01000", 0, "warned"});
  HSTMT first = 0;
  HSTMT second = 0;
  EXPECT_EQ(SQL_SUCCESS, SQLAllocStmt(hdbc, &first));
  EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLAllocStmt(hdbc, &second));
  EXPECT_NE(0, first);
  EXPECT_NE(0, second);
  // The fixture's statement and the two new ones: the call answered with SQL_SUCCESS_WITH_INFO did
  // allocate.
  EXPECT_EQ(3u, fake_odbc::statements());
  EXPECT_EQ(SQL_SUCCESS_WITH_INFO, fake_odbc::calls("SQLAllocStmt").back().rc);

  // Odd codes come back as they are.
  fake_odbc::answer("SQLFetch", SQL_STILL_EXECUTING);
  // 7 is none of the ODBC return codes; a caller's handling of unexpected codes can be tested this
  // way.
  fake_odbc::answer("SQLFetch", 7);
  EXPECT_EQ(SQL_STILL_EXECUTING, SQLFetch(hstmt));
  EXPECT_EQ(7, SQLFetch(hstmt));
  EXPECT_EQ(SQL_ERROR, SQLFetch(hstmt));  // the script is used up: no cursor
}

// Each queued action belongs to one call, and the answers are a queue of their own. The first
// commit runs "first" and takes SQL_ERROR; the second runs the other action, which counts the one
// call logged so far, and succeeds; the third finds both queues empty.
TEST_F(FakeOdbcTest, AnActionRunsBeforeItsCallOnceThenTheScriptHolds) {
  std::vector<std::string> seen;
  fake_odbc::before("SQLTransact", [&] { seen.push_back("first"); });
  fake_odbc::before("SQLTransact", [&] {
    // What the action sees: the call is not logged yet.
    seen.push_back(std::to_string(fake_odbc::count("SQLTransact")));
  });
  fake_odbc::answer("SQLTransact", SQL_ERROR);
  EXPECT_EQ(SQL_ERROR, SQLTransact(henv, hdbc, SQL_COMMIT));
  EXPECT_EQ(SQL_SUCCESS, SQLTransact(henv, hdbc, SQL_COMMIT));
  EXPECT_EQ(SQL_SUCCESS, SQLTransact(henv, hdbc, SQL_COMMIT));
  EXPECT_EQ((std::vector<std::string>{"first", "1"}), seen);
  // clear_script forgets the actions still queued.
  fake_odbc::before("SQLTransact", [&] { seen.push_back("never"); });
  // The rollback below would otherwise run the action and add a third entry to `seen`.
  fake_odbc::clear_script();
  EXPECT_EQ(SQL_SUCCESS, SQLTransact(henv, hdbc, SQL_ROLLBACK));
  EXPECT_EQ(2u, seen.size());
}

TEST_F(FakeOdbcTest, SqlErrorCutsLongTextsAndPrefersTheMostSpecificHandle) {
  fake_odbc::set_diagnostic(hdbc, Diagnostic{"08S01", -9254, "connection text"});
  fake_odbc::set_diagnostic(hstmt, Diagnostic{"42000", -3014, std::string(600, 'x')});
  UCHAR state[6];
  // 511 bytes hold 510 characters and the zero byte. The text of 600 is cut to that, the call
  // returns SQL_SUCCESS_WITH_INFO, and `length` still gives the full 600.
  UCHAR text[511];
  SDWORD native = 0;
  SWORD length = 0;
  EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
            SQLError(henv, hdbc, hstmt, state, &native, text, sizeof text, &length));
  EXPECT_STREQ("42000", reinterpret_cast<char*>(state));
  EXPECT_EQ(-3014, native);
  EXPECT_EQ(600, length);
  EXPECT_EQ(510u, std::strlen(reinterpret_cast<char*>(text)));
  // Reading the statement's diagnostic left the connection's pending; with 0 as the statement the
  // connection is asked. Its text fits, so this is a plain SQL_SUCCESS, and the next call finds
  // nothing more.
  EXPECT_EQ(SQL_SUCCESS, SQLError(henv, hdbc, 0, state, &native, text, sizeof text, &length));
  EXPECT_STREQ("connection text", reinterpret_cast<char*>(text));
  EXPECT_EQ(SQL_NO_DATA_FOUND, SQLError(henv, hdbc, 0, state, &native, text, sizeof text, &length));
  // 999 was never handed out. An unknown statement handle fails the call even though the
  // environment and the connection are valid.
  EXPECT_EQ(SQL_INVALID_HANDLE,
            SQLError(henv, hdbc, 999, state, &native, text, sizeof text, &length));
}

// Handles are released in the order disconnect, connection, environment; each step is refused
// while the one before it is outstanding. The refused calls change nothing, so the same handles
// still work below.
TEST_F(FakeOdbcTest, DisconnectFreesTheStatementsAndFreeingFollowsTheRules) {
  EXPECT_EQ(SQL_ERROR, SQLFreeConnect(hdbc));  // still connected
  EXPECT_EQ(SQL_ERROR, SQLFreeEnv(henv));      // still has a connection
  EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc));
  EXPECT_EQ(0u, fake_odbc::statements());
  // The disconnect has already freed the statement, so its handle is unknown rather than merely
  // out of sequence.
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLFreeStmt(hstmt, SQL_DROP));
  HSTMT again = 0;
  // The connection handle still exists but is no longer connected: a new statement and a second
  // disconnect fail with SQL_ERROR, not with SQL_INVALID_HANDLE.
  EXPECT_EQ(SQL_ERROR, SQLAllocStmt(hdbc, &again));
  EXPECT_EQ(SQL_ERROR, SQLDisconnect(hdbc));
  EXPECT_EQ(SQL_SUCCESS, SQLFreeConnect(hdbc));
  EXPECT_EQ(SQL_SUCCESS, SQLFreeEnv(henv));
  EXPECT_EQ(0u, fake_odbc::environments() + fake_odbc::connections());
}

TEST_F(FakeOdbcTest, RowCountAndAutocommit) {
  ResultSet rs;
  // A result without columns stands for a statement that changes rows; only its count matters.
  rs.row_count = 3;
  fake_odbc::queue_result(rs);
  UCHAR sql[] = "delete from T";
  ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(hstmt, sql, SQL_NTS));
  SDWORD rows = 0;
  EXPECT_EQ(SQL_SUCCESS, SQLRowCount(hstmt, &rows));
  EXPECT_EQ(3, rows);
  // A new connection commits automatically until the option is changed.
  EXPECT_EQ(static_cast<UDWORD>(SQL_AUTOCOMMIT_ON), fake_odbc::autocommit(hdbc));
  EXPECT_EQ(SQL_SUCCESS, SQLSetConnectOption(hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF));
  EXPECT_EQ(static_cast<UDWORD>(SQL_AUTOCOMMIT_OFF), fake_odbc::autocommit(hdbc));
}

TEST_F(FakeOdbcTest, IntegerColumnsGetExactlyTheirBytesAndDataAtExecutionKeepsItsToken) {
  ResultSet rs;
  rs.columns = {fake_odbc::Column{"SIZE", SQL_INTEGER}, fake_odbc::Column{"N", SQL_SMALLINT}};
  rs.rows = {{fake_odbc::text("4096"), fake_odbc::text("-2")}};
  fake_odbc::queue_result(rs);
  UCHAR sql[] = "SELECT SIZE, N FROM T";
  ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(hstmt, sql, SQL_NTS));
  unsigned char size[8];
  unsigned char n[4];
  // The buffers are larger than the values and filled with 0xEE, so a write beyond the 4 or 2
  // bytes would show in size[4] or n[2].
  std::memset(size, 0xEE, sizeof size);
  std::memset(n, 0xEE, sizeof n);
  SDWORD size_length = 0, n_length = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLBindCol(hstmt, 1, SQL_C_ULONG, size, 4, &size_length));
  ASSERT_EQ(SQL_SUCCESS, SQLBindCol(hstmt, 2, SQL_C_SSHORT, n, 2, &n_length));
  ASSERT_EQ(SQL_SUCCESS, SQLFetch(hstmt));
  uint32_t v = 0;
  // The bytes are copied out because a char array need not be aligned for an integer.
  std::memcpy(&v, size, 4);
  EXPECT_EQ(4096u, v);
  EXPECT_EQ(4, size_length);
  EXPECT_EQ(0xEE, size[4]);  // 4 bytes, never 8
  int16_t s = 0;
  std::memcpy(&s, n, 2);
  EXPECT_EQ(-2, s);
  EXPECT_EQ(0xEE, n[2]);
  // The cursor of the select must be closed before the same statement is prepared again.
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_CLOSE));
  // The token of a parameter at execution is its value pointer.
  UCHAR update[] = "UPDATE T SET D = ?";
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(hstmt, update, SQL_NTS));
  SDWORD at_exec = SQL_LEN_DATA_AT_EXEC(0);
  ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BINARY, 0,
                                          0, reinterpret_cast<PTR>(7), 0, &at_exec));
  ASSERT_EQ(SQL_NEED_DATA, SQLExecute(hstmt));
  // The token is already logged with the SQLExecute that asks for data, before any SQLParamData;
  // the pointer value 7 appears there as a number.
  EXPECT_EQ(7, fake_odbc::calls("SQLExecute").back().params.at(0).token);
}

}  // namespace
