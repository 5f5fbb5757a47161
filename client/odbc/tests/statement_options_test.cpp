// Tests of the statement options, cursor names and the row count on the
// scripted runtime: options set and read back in the states allocated,
// executed and positioned, the cursor type by SQL mode, the reads of their
// own; cursor names of 18 and 19 characters and with a double quote, a new
// name on a prepared query declared again with one " FOR UPDATE ", the
// name read into a short buffer; SQLRowCount before and after execution.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/odbc/statement_options.h"
#include "client/odbc/tests/driver_fixture.h"

namespace {

using scripted_runtime::Entry;

// Calls the ODBC statement functions on a live statement handle and checks the return code, the
// pending diagnostic and what can be read back afterwards. The tests also write fields of the
// statement and connection blocks directly, so an executed or positioned state is reached without
// running a query. Where a call does go to the runtime, its scripted answers have to be queued
// first, and the recorded calls then show what was sent and in which order. Table rows share one
// statement, so a row either resets what it depends on or builds on the row before.
UCHAR* text(const char* s) { return reinterpret_cast<UCHAR*>(const_cast<char*>(s)); }

class StatementOptions : public driver_test::StatementTest {
 protected:
  void TearDown() override {
    // Tests set states 3 and 4 by hand with no cursor behind them, so the state has to go back
    // before the base class takes the handles down.
    stmt_of(hstmt)->state = stmt_allocated;  // nothing to close in the kernel
    StatementTest::TearDown();
  }
  // The state a call left pending, "" for none.
  std::string pending() {
    // With "" for no diagnostic, a table row that expects "" also asserts that a successful call
    // left nothing pending.
    const Error e = error(0, 0, hstmt);
    return e.rc == SQL_NO_DATA_FOUND ? "" : e.sqlstate;
  }
  std::string cursor_name() {
    // The longest name accepted has 18 characters, so 32 bytes hold any name with its terminator
    // and plain SQL_SUCCESS can be expected.
    UCHAR name[32] = {};
    SWORD length = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetCursorName(hstmt, name, sizeof name, &length));
    return reinterpret_cast<char*>(name);
  }
};

TEST_F(StatementOptions, SetAndReadInTheStates) {
  struct Case {
    // 1 is allocated, 3 executed and 4 positioned on a row.
    uint16_t state;
    // The mode decides whether cursor type 1 is kept: mode 1 reads back 1, mode 3 replaces it by 0
    // and warns with 01S02.
    int16_t sqlmode;
    UWORD option;
    UDWORD value;
    RETCODE rc;
    const char* sqlstate;
    // After a refused value this is the connection's default, which shows that the refusal changed
    // nothing.
    UDWORD read;  // what SQLGetStmtOption gives afterwards
  };
  const std::vector<Case> cases = {
      // Allocated: every option is checked by its values.
      {1, 1, SQL_CURSOR_TYPE, 1, SQL_SUCCESS, "", 1},
      {1, 3, SQL_CURSOR_TYPE, 1, SQL_SUCCESS_WITH_INFO, "01S02", 0},
      {1, 3, SQL_CURSOR_TYPE, 0, SQL_SUCCESS, "", 0},
      {1, 1, SQL_CURSOR_TYPE, 4, SQL_ERROR, "S1C00", 0},
      {1, 1, SQL_CONCURRENCY, 2, SQL_SUCCESS, "", 2},
      {1, 1, SQL_CONCURRENCY, 5, SQL_ERROR, "S1C00", 1},
      {1, 1, SQL_CONCURRENCY, 0, SQL_ERROR, "S1C00", 1},
      {1, 1, SQL_QUERY_TIMEOUT, 30, SQL_SUCCESS, "", 30},
      {1, 1, SQL_MAX_ROWS, 100, SQL_SUCCESS, "", 100},
      {1, 1, SQL_MAX_LENGTH, 4096, SQL_SUCCESS, "", 4096},
      {1, 1, SQL_NOSCAN, 1, SQL_SUCCESS, "", 1},
      {1, 1, SQL_NOSCAN, 2, SQL_ERROR, "S1009", 0},
      {1, 1, SQL_ASYNC_ENABLE, 1, SQL_ERROR, "S1C00", 0},
      {1, 1, SQL_ASYNC_ENABLE, 0, SQL_ERROR, "S1C00", 0},
      {1, 1, SQL_BIND_TYPE, 24, SQL_SUCCESS, "", 24},
      {1, 1, SQL_KEYSET_SIZE, 7, SQL_SUCCESS, "", 7},
      {1, 1, SQL_ROWSET_SIZE, 0, SQL_ERROR, "S1009", 1},
      {1, 1, SQL_ROWSET_SIZE, 10, SQL_SUCCESS, "", 10},
      {1, 1, SQL_SIMULATE_CURSOR, 0, SQL_SUCCESS, "", 0},
      {1, 1, SQL_SIMULATE_CURSOR, 2, SQL_SUCCESS_WITH_INFO, "01S02", 0},
      {1, 1, SQL_SIMULATE_CURSOR, 3, SQL_ERROR, "S1C00", 0},
      {1, 1, SQL_RETRIEVE_DATA, 0, SQL_SUCCESS, "", 0},
      {1, 1, SQL_RETRIEVE_DATA, 2, SQL_ERROR, "S1C00", 1},
      {1, 1, SQL_USE_BOOKMARKS, 1, SQL_SUCCESS, "", 1},
      {1, 1, SQL_PREPARE_UNANALYSED, 1, SQL_SUCCESS, "", 1},
      {1, 1, SQL_PREPARE_UNANALYSED, 2, SQL_ERROR, "S1009", 0},
      {1, 1, 99, 1, SQL_ERROR, "S1092", 0},
      // Executed: the options that shape the cursor wait.
      {3, 1, SQL_CURSOR_TYPE, 1, SQL_ERROR, "S1011", 0},
      {3, 1, SQL_CONCURRENCY, 2, SQL_ERROR, "S1011", 1},
      {3, 1, SQL_SIMULATE_CURSOR, 0, SQL_ERROR, "S1011", 0},
      {3, 1, SQL_USE_BOOKMARKS, 1, SQL_ERROR, "S1011", 0},
      {3, 1, SQL_QUERY_TIMEOUT, 30, SQL_SUCCESS, "", 30},
      {3, 1, SQL_MAX_ROWS, 100, SQL_SUCCESS, "", 100},
      // Positioned on a row.
      {4, 1, SQL_CURSOR_TYPE, 1, SQL_ERROR, "24000", 0},
      {4, 1, SQL_CONCURRENCY, 2, SQL_ERROR, "24000", 1},
      {4, 1, SQL_USE_BOOKMARKS, 1, SQL_ERROR, "24000", 0},
      {4, 1, SQL_ROWSET_SIZE, 5, SQL_SUCCESS, "", 5},
      {4, 1, SQL_NOSCAN, 2, SQL_ERROR, "S1009", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("state " + std::to_string(c.state) + ", option " + std::to_string(c.option) +
                 " := " + std::to_string(c.value));
    stmt_block* stmt = stmt_of(hstmt);
    // Each row starts from the connection's defaults. Without the copy, the concurrency 2 accepted
    // in one row would still be there when the next refuses 5 and expects to read 1.
    std::memcpy(stmt->options, dbc_of(hdbc)->stmt_options, sizeof stmt->options);
    stmt->state = c.state;
    dbc_of(hdbc)->sqlmode = c.sqlmode;
    EXPECT_EQ(c.rc, SQLSetStmtOption(hstmt, c.option, c.value));
    EXPECT_EQ(c.sqlstate, pending());
    // These two cannot be read with success either (S1092 and S1C00, tested in ReadsOfTheirOwn),
    // so the read value in their rows is not used.
    if (c.option == 99 || c.option == SQL_ASYNC_ENABLE) continue;
    // No row expects 12345, so a read that succeeds without writing its result is noticed.
    UDWORD read = 12345;
    EXPECT_EQ(SQL_SUCCESS, SQLGetStmtOption(hstmt, c.option, &read));
    EXPECT_EQ(c.read, read);
  }
}

TEST_F(StatementOptions, ReadsOfTheirOwn) {
  stmt_block* stmt = stmt_of(hstmt);
  // The row number and the bookmark are both read from this field, hence the 7 in both checks
  // below.
  stmt->current_row = 7;
  UDWORD value = 0;
  EXPECT_EQ(SQL_SUCCESS, SQLGetStmtOption(hstmt, SQL_ROW_NUMBER, &value));
  EXPECT_EQ(7u, value);
  // A bookmark only with bookmarks on, and refused even without a place.
  EXPECT_EQ(SQL_ERROR, SQLGetStmtOption(hstmt, SQL_GET_BOOKMARK, &value));
  EXPECT_EQ("S1011", pending());
  EXPECT_EQ(SQL_ERROR, SQLGetStmtOption(hstmt, SQL_GET_BOOKMARK, nullptr));
  EXPECT_EQ("S1011", pending());
  // Accepted because the statement is still only allocated; an executed one would answer S1011 and
  // a positioned one 24000.
  ASSERT_EQ(SQL_SUCCESS, SQLSetStmtOption(hstmt, SQL_USE_BOOKMARKS, 1));
  // The row number read above left 7 here, which would hide a bookmark read that wrote nothing.
  value = 0;
  EXPECT_EQ(SQL_SUCCESS, SQLGetStmtOption(hstmt, SQL_GET_BOOKMARK, &value));
  EXPECT_EQ(7u, value);
  EXPECT_EQ(SQL_ERROR, SQLGetStmtOption(hstmt, SQL_ASYNC_ENABLE, &value));
  EXPECT_EQ("S1C00", pending());
  EXPECT_EQ(SQL_ERROR, SQLGetStmtOption(hstmt, 99, &value));
  EXPECT_EQ("S1092", pending());
  // An unknown option is refused even with no place for the value, whereas SQL_ASYNC_ENABLE,
  // refused above with a place, succeeds without one.
  EXPECT_EQ(SQL_ERROR, SQLGetStmtOption(hstmt, 99, nullptr));
  EXPECT_EQ("S1092", pending());
  // Without a place, the other options write nothing and succeed.
  EXPECT_EQ(SQL_SUCCESS, SQLGetStmtOption(hstmt, SQL_MAX_ROWS, nullptr));
  EXPECT_EQ(SQL_SUCCESS, SQLGetStmtOption(hstmt, SQL_ASYNC_ENABLE, nullptr));
  // Starts at something other than the expected 0, so the check proves that the option was
  // written.
  value = 99;
  EXPECT_EQ(SQL_SUCCESS, SQLGetStmtOption(hstmt, SQL_SIMULATE_CURSOR, &value));
  EXPECT_EQ(0u, value);
  // SQLGetStmtOption leaves an earlier diagnostic where it is.
  EXPECT_EQ(SQL_ERROR, SQLSetStmtOption(hstmt, SQL_NOSCAN, 5));
  EXPECT_EQ(SQL_SUCCESS, SQLGetStmtOption(hstmt, SQL_MAX_ROWS, &value));
  EXPECT_EQ("S1009", pending());
  // A connection handle is refused in the statement's place, just as a zero handle is.
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLGetStmtOption(hdbc, SQL_MAX_ROWS, &value));
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLSetStmtOption(0, SQL_MAX_ROWS, 1));
}

TEST_F(StatementOptions, CursorNames) {
  struct Case {
    std::string name;
    SWORD length;
    RETCODE rc;
    const char* sqlstate;
    // The rows build on each other: a refused name leaves the one set by an earlier row, so their
    // order matters.
    std::string kept;  // the name afterwards
  };
  const std::string eighteen = "ABCDEFGHIJKLMNOPQR";
  const std::vector<Case> cases = {
      {eighteen, SQL_NTS, SQL_SUCCESS, "", eighteen},
      {eighteen + "S", SQL_NTS, SQL_ERROR, "34000", eighteen},
      {"short", 3, SQL_SUCCESS, "", "sho"},
      {"A\"B", SQL_NTS, SQL_ERROR, "34000", "sho"},
      {"\"", SQL_NTS, SQL_ERROR, "34000", "sho"},
      {"x", -5, SQL_ERROR, "S1090", "sho"},
      {"x", SQL_NULL_DATA, SQL_ERROR, "S1090", "sho"},
      {"my cursor", SQL_NTS, SQL_SUCCESS, "", "my cursor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    EXPECT_EQ(c.rc, SQLSetCursorName(hstmt, text(name.c_str()), c.length));
    EXPECT_EQ(c.sqlstate, pending());
    EXPECT_EQ(c.kept, cursor_name());
  }
  EXPECT_EQ(SQL_ERROR, SQLSetCursorName(hstmt, nullptr, SQL_NTS));
  EXPECT_EQ("S1009", pending());
  for (uint16_t state : {stmt_executed, stmt_positioned}) {
    stmt_of(hstmt)->state = state;
    EXPECT_EQ(SQL_ERROR, SQLSetCursorName(hstmt, text("OTHER"), SQL_NTS));
    EXPECT_EQ("24000", pending());
  }
  // No query is prepared here, so naming the cursor stays within the driver and sends nothing.
  EXPECT_TRUE(scripted_runtime::calls().empty());
}

TEST_F(StatementOptions, CursorNameReadIntoShortBuffers) {
  UCHAR name[8];
  std::memset(name, 'Z', sizeof name);
  SWORD length = 0;
  // A size of 5 takes four characters and the terminator, so name[5] keeps its 'Z'. The length
  // reported is that of the whole name, 15, not of the part copied.
  EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetCursorName(hstmt, name, 5, &length));
  EXPECT_STREQ("SQL_", reinterpret_cast<char*>(name));
  EXPECT_EQ('Z', name[5]);
  EXPECT_EQ(15, length);
  EXPECT_EQ("01004", pending());
  // A null buffer or a size of 0 counts as truncation and only warns; a negative size is an error.
  EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetCursorName(hstmt, nullptr, 5, &length));
  EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetCursorName(hstmt, name, 0, &length));
  EXPECT_EQ(SQL_ERROR, SQLGetCursorName(hstmt, name, -1, &length));
  EXPECT_EQ("S1090", pending());
  // Exactly enough for the 15 characters and the terminator, so there is no truncation warning.
  // The length pointer may be null.
  UCHAR whole[16];
  EXPECT_EQ(SQL_SUCCESS, SQLGetCursorName(hstmt, whole, sizeof whole, nullptr));
  EXPECT_STREQ("SQL_CURSOR_0001", reinterpret_cast<char*>(whole));
}

TEST_F(StatementOptions, NewNameOnAPreparedQueryDeclaresItAgain) {
  ASSERT_EQ(SQL_SUCCESS, SQLSetStmtOption(hstmt, SQL_CONCURRENCY, SQL_CONCUR_LOCK));
  // The mode has to be set before the cursor type, since the mode decides whether the keyset type
  // is kept or replaced with a warning.
  dbc_of(hdbc)->sqlmode = sqlmode_corvan;
  ASSERT_EQ(SQL_SUCCESS, SQLSetStmtOption(hstmt, SQL_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN));
  scripted_runtime::Field a;
  a.name = "A";
  a.coltype = 2;
  a.length = 10;
  a.io = 1;
  scripted_runtime::Reply description;
  description.fields = {a};
  scripted_runtime::answer(Entry::describe, description);
  // One description for the prepare and one for the second declaration that the new name causes.
  scripted_runtime::answer(Entry::describe, description);
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(hstmt, text("select a from t"), SQL_NTS));
  ASSERT_EQ(SQL_SUCCESS, SQLSetCursorName(hstmt, text("NEWNAME"), SQL_NTS));
  EXPECT_EQ(stmt_prepared, stmt_of(hstmt)->state);
  const std::vector<scripted_runtime::Call> parses = scripted_runtime::calls_of(Entry::parse);
  ASSERT_EQ(2u, parses.size());
  EXPECT_EQ("DECLARE \"SQL_CURSOR_0001\" CURSOR FOR select a from t FOR UPDATE  FOR REUSE",
            parses[0].text);
  // The new declaration starts from the application's own text. Built from the previous
  // declaration, it would carry the suffixes twice.
  EXPECT_EQ("DECLARE \"NEWNAME\" CURSOR FOR select a from t FOR UPDATE  FOR REUSE",
            parses[1].text);
  // The old parse id is dropped before the query is parsed under its new name, and the columns are
  // described again.
  EXPECT_EQ("sqclprs p01adscr sqcldrp sqclprs p01adscr", scripted_runtime::trail());
  // A statement that is no query keeps its text: only the name changes.
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(hstmt, text("insert into t values (1)"), SQL_NTS));
  // Counted after the prepare, whose own calls would otherwise be taken for calls of the renaming.
  const size_t before = scripted_runtime::calls().size();
  EXPECT_EQ(SQL_SUCCESS, SQLSetCursorName(hstmt, text("THIRD"), SQL_NTS));
  EXPECT_EQ(before, scripted_runtime::calls().size());
  EXPECT_EQ("THIRD", cursor_name());
}

TEST_F(StatementOptions, RowCount) {
  SDWORD rows = -1;
  EXPECT_EQ(SQL_ERROR, SQLRowCount(hstmt, &rows));
  EXPECT_EQ("S1010", pending());
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(hstmt, text("update t set a = 1"), SQL_NTS));
  EXPECT_EQ(SQL_ERROR, SQLRowCount(hstmt, &rows));
  EXPECT_EQ("S1010", pending());
  // Both refused calls left the caller's variable alone.
  EXPECT_EQ(-1, rows);
  scripted_runtime::Reply three;
  three.rows = 3;
  scripted_runtime::answer(Entry::execute, three);
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt));
  EXPECT_EQ(SQL_SUCCESS, SQLRowCount(hstmt, &rows));
  EXPECT_EQ(3, rows);
  // The count belongs to the execution and can still be read once the statement is on a row.
  stmt_of(hstmt)->state = stmt_positioned;
  EXPECT_EQ(SQL_SUCCESS, SQLRowCount(hstmt, &rows));
  EXPECT_EQ(3, rows);
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLRowCount(hdbc, &rows));
}

}  // namespace
