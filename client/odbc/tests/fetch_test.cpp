// Tests of SQLFetch and SQLGetData on the scripted runtime: the FETCH that
// the first fetch of an open cursor parses and the later ones execute by
// its parse id, the plain FETCH where a mass fetch cannot serve, the
// answers -705, -8 and 700 on the way, SQL_MAX_ROWS, the LONG buffers'
// locks given back on every way out, the FETCH text of each fetch type,
// and SQLGetData in pieces, of NULL values, of a wrong column, a negative
// buffer length and a row that was never set up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/odbc/driver_records.h"
#include "client/odbc/engine_calls.h"
#include "client/odbc/handle_table.h"
#include "client/odbc/include/odbc.h"
#include "client/odbc/tests/driver_fixture.h"
#include "testing/scripted_runtime.h"

namespace {

namespace sr = scripted_runtime;
using sr::Entry;
using sr::Field;
using sr::Reply;
using sr::Value;

Field column(const char* name, int16_t coltype, int32_t length) {
  Field f;
  f.name = name;
  f.coltype = coltype;
  f.length = length;
  return f;
}

Value value(const char* s) { return Value{false, s}; }

// The FETCH texts by fetch type: the leading F asks for a mass fetch; a
// position is written from its 32-bit value.
TEST(FetchText, EachFetchTypeWithItsDirectionWord) {
  struct Case {
    uint16_t type;
    int32_t position;
    const char* text;
  };
  const Case cases[] = {
      {fetch_type_next, 0, "FFETCH \"C1\""},
      {fetch_type_first, 0, "FFETCH FIRST \"C1\""},
      {fetch_type_last, 0, "FFETCH LAST \"C1\""},
      {fetch_type_prior, 0, "FFETCH PREV \"C1\""},
      {fetch_type_absolute, 7, "FFETCH POS(7) \"C1\""},
      {fetch_type_relative, -2147483647 - 1, "FFETCH POS(-2147483648) \"C1\""},
      {fetch_type_bookmark, 2147483647, "FFETCH POS(2147483647) \"C1\""},
      {7, 5, "FFETCH \"C1\""},
      {0, 5, "FFETCH \"C1\""},
  };
  for (const Case& c : cases) {
    char text[fetch_text_size];
    const int16_t n = pa30mkfetchstr(text, "C1", c.type, c.position);
    EXPECT_STREQ(c.text, text) << c.type;
    EXPECT_EQ(static_cast<int16_t>(std::strlen(c.text)), n);
  }
  // The longest name of quotes only still fits, its quotes doubled.
  char text[fetch_text_size];
  const std::string quotes(18, '"');
  pa30mkfetchstr(text, quotes.c_str(), fetch_type_relative, -2147483647 - 1);
  EXPECT_EQ("FFETCH POS(-2147483648) \"" + std::string(36, '"') + "\"", std::string(text));
}

// A connected statement (SQLConnect on the scripted runtime, so that a
// reconnect has its credentials) and the script of a query on it.
class FetchTest : public driver_test::ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    hdbc = connected();
    hstmt = alloc_stmt(hdbc);
  }

  // SQLExecDirect of a query whose result columns the kernel describes as
  // `columns`: the parse of the declaration, the describe, the open.
  RETCODE query(const std::vector<Field>& columns, HSTMT h = 0) {
    described = columns;
    sr::answer(Entry::parse, Reply{});
    Reply d;
    d.fields = columns;
    sr::answer(Entry::describe, d);
    return SQLExecDirect(h != 0 ? h : hstmt, text("SELECT A FROM T"), SQL_NTS);
  }
  // The answer of the FETCH's parse: the columns once more, as output.
  Reply fetch_parse() const {
    Reply r;
    for (Field f : described) {
      f.io = 1;
      f.name.clear();
      r.fields.push_back(f);
    }
    return r;
  }
  void answer_fetch_parse() { sr::answer(Entry::parse, fetch_parse()); }
  void answer_row(const std::vector<Value>& row) {
    Reply r;
    r.row = row;
    sr::answer(Entry::execute, r);
  }
  void answer_end() { sr::answer(Entry::execute, sr::error_reply(100, "ROW NOT FOUND")); }

  // The calls since the mark.
  void mark() { seen = sr::calls().size(); }
  std::vector<sr::Call> since() const {
    const auto& all = sr::calls();
    return std::vector<sr::Call>(all.begin() + static_cast<long>(seen), all.end());
  }
  std::string trail_since() const {
    std::string out;
    for (const sr::Call& c : since()) out += std::string(out.empty() ? "" : " ") + sr::entry_name(c.entry);
    return out;
  }
  std::string fetch_text() const {
    return std::string("FFETCH \"") + stmt_of(hstmt)->cursor_name + "\"";
  }
  uint16_t state() const { return stmt_of(hstmt)->state; }

  HDBC hdbc = 0;
  HSTMT hstmt = 0;
  std::vector<Field> described;
  size_t seen = 0;
};

TEST_F(FetchTest, TheFirstFetchParsesTheFetchAndTheNextOnesExecuteItsParseId) {
  ASSERT_EQ(SQL_SUCCESS, query({column("NAME", 2, 10), column("N", 16, 10)}));
  ASSERT_EQ(stmt_executed, state());
  char name[11] = {};
  SDWORD name_length = 0;
  SDWORD n = 0;
  SDWORD n_length = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLBindCol(hstmt, 1, SQL_C_CHAR, name, sizeof name, &name_length));
  ASSERT_EQ(SQL_SUCCESS, SQLBindCol(hstmt, 2, SQL_C_LONG, &n, 0, &n_length));

  answer_fetch_parse();
  answer_row({value("first"), value("1")});
  mark();
  ASSERT_EQ(SQL_SUCCESS, SQLFetch(hstmt));
  EXPECT_EQ("sqclprs sqclexe", trail_since());
  const std::vector<sr::Call> first = since();
  ASSERT_EQ(2u, first.size());
  EXPECT_EQ(fetch_text(), first[0].text);
  EXPECT_EQ(1, first[0].internal);
  EXPECT_EQ(1, first[0].dbno);
  EXPECT_EQ(first[0].parsid, first[1].parsid);
  EXPECT_EQ(1, first[1].internal);
  EXPECT_STREQ("first", name);
  EXPECT_EQ(5, name_length);
  EXPECT_EQ(1, n);
  EXPECT_EQ(4, n_length);
  EXPECT_EQ(stmt_positioned, state());
  EXPECT_EQ(1u, stmt_of(hstmt)->current_row);

  answer_row({value("second"), sr::null_value()});
  mark();
  ASSERT_EQ(SQL_SUCCESS, SQLFetch(hstmt));
  ASSERT_EQ("sqclexe", trail_since());
  EXPECT_EQ(first[0].parsid, since()[0].parsid);
  EXPECT_EQ(3, sqlda_of(stmt_of(hstmt)->output_sqlda_handle)->sqlfetchkind);
  EXPECT_STREQ("second", name);
  EXPECT_EQ(SQL_NULL_DATA, n_length);

  // The end keeps the statement on its row.
  answer_end();
  EXPECT_EQ(SQL_NO_DATA_FOUND, SQLFetch(hstmt));
  EXPECT_EQ(stmt_positioned, state());
  EXPECT_EQ(2u, stmt_of(hstmt)->current_row);

  // Closed and opened again: the first fetch parses once more.
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_CLOSE));
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt));
  EXPECT_EQ(0u, stmt_of(hstmt)->current_row);
  answer_fetch_parse();
  answer_row({value("again"), value("3")});
  mark();
  ASSERT_EQ(SQL_SUCCESS, SQLFetch(hstmt));
  EXPECT_EQ("sqclprs sqclexe", trail_since());
  EXPECT_STREQ("again", name);
}

TEST_F(FetchTest, MaxRowsEndsTheResultWithoutSendingAnything) {
  ASSERT_EQ(SQL_SUCCESS, query({column("NAME", 2, 10)}));
  ASSERT_EQ(SQL_SUCCESS, SQLSetStmtOption(hstmt, SQL_MAX_ROWS, 2));
  answer_fetch_parse();
  answer_row({value("one")});
  answer_row({value("two")});
  answer_row({value("three")});
  EXPECT_EQ(SQL_SUCCESS, SQLFetch(hstmt));
  EXPECT_EQ(SQL_SUCCESS, SQLFetch(hstmt));
  mark();
  EXPECT_EQ(SQL_NO_DATA_FOUND, SQLFetch(hstmt));
  EXPECT_EQ(SQL_NO_DATA_FOUND, SQLFetch(hstmt));
  EXPECT_TRUE(since().empty()) << trail_since();
  EXPECT_EQ(stmt_positioned, state());
}

// SQL_MAX_ROWS counts the rows of one opening of the cursor: after a
// reconnect the statement is executed again and gets its rows anew.
TEST_F(FetchTest, MaxRowsCountsAgainAtEachExecution) {
  ASSERT_EQ(SQL_SUCCESS, query({column("NAME", 2, 10)}));
  ASSERT_EQ(SQL_SUCCESS, SQLSetStmtOption(hstmt, SQL_MAX_ROWS, 3));
  answer_fetch_parse();
  answer_row({value("one")});
  answer_row({value("two")});
  sr::answer(Entry::execute, sr::error_reply(700, "COMMAND TIMEOUT"));
  EXPECT_EQ(SQL_SUCCESS, SQLFetch(hstmt));
  EXPECT_EQ(SQL_SUCCESS, SQLFetch(hstmt));
  EXPECT_EQ(SQL_ERROR, SQLFetch(hstmt));
  EXPECT_EQ(SQL_ERROR, SQLFetch(hstmt));
  ASSERT_EQ("S1T00", sqlstate(0, 0, hstmt));
  ASSERT_EQ(stmt_allocated, state());

  ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt));
  EXPECT_EQ(0u, stmt_of(hstmt)->current_row);
  answer_fetch_parse();
  for (const char* v : {"a", "b", "c"}) {
    answer_row({value(v)});
    EXPECT_EQ(SQL_SUCCESS, SQLFetch(hstmt)) << v;
  }
  mark();
  EXPECT_EQ(SQL_NO_DATA_FOUND, SQLFetch(hstmt));
  EXPECT_TRUE(since().empty()) << trail_since();
}

// A first fetch that finds no row leaves the statement executed with its
// FETCH parsed: the close drops that parse id in the kernel all the same.
TEST_F(FetchTest, TheCloseDropsTheFetchOfAResultWithoutRows) {
  ASSERT_EQ(SQL_SUCCESS, query({column("NAME", 2, 10)}));
  answer_fetch_parse();
  answer_end();
  mark();
  ASSERT_EQ(SQL_NO_DATA_FOUND, SQLFetch(hstmt));
  ASSERT_EQ("sqclprs sqclexe", trail_since());
  const sr::Parsid fetch = since()[0].parsid;
  ASSERT_EQ(stmt_executed, state());

  mark();
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_CLOSE));
  std::vector<sr::Parsid> dropped;
  for (const sr::Call& c : since()) {
    if (c.entry == Entry::drop_parsid) dropped.push_back(c.parsid);
  }
  EXPECT_EQ(std::vector<sr::Parsid>{fetch}, dropped) << trail_since();
  for (unsigned char b : stmt_of(hstmt)->fetch_parsid) EXPECT_EQ(0, b);
  EXPECT_EQ(stmt_prepared, state());

  // Opened again, the first fetch parses a new FETCH, and the drop of the
  // statement drops the parse id it left too.
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt));
  answer_fetch_parse();
  answer_end();
  mark();
  ASSERT_EQ(SQL_NO_DATA_FOUND, SQLFetch(hstmt));
  const sr::Parsid again = since()[0].parsid;
  mark();
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_DROP));
  hstmt = 0;
  dropped.clear();
  for (const sr::Call& c : since()) {
    if (c.entry == Entry::drop_parsid) dropped.push_back(c.parsid);
  }
  ASSERT_EQ(2u, dropped.size()) << trail_since();
  EXPECT_EQ(again, dropped[0]);
}

TEST_F(FetchTest, AResultWithTwoLongColumnsIsFetchedPlain) {
  ASSERT_EQ(SQL_SUCCESS, query({column("A", 11, 0), column("B", 2, 5), column("C", 12, 0)}));
  answer_fetch_parse();
  mark();
  SQLFetch(hstmt);
  ASSERT_FALSE(since().empty());
  EXPECT_EQ(Entry::parse, since()[0].entry);
  EXPECT_EQ(" FETCH \"" + std::string(stmt_of(hstmt)->cursor_name) + "\"", since()[0].text);
}

TEST_F(FetchTest, OneLongColumnIsFetchedByMassFetch) {
  ASSERT_EQ(SQL_SUCCESS, query({column("A", 11, 0), column("B", 2, 5)}));
  answer_fetch_parse();
  mark();
  SQLFetch(hstmt);
  ASSERT_FALSE(since().empty());
  EXPECT_EQ(fetch_text(), since()[0].text);
}

TEST_F(FetchTest, AQueryOfKindMinusIsFetchedPlain) {
  described = {column("NAME", 2, 10)};
  Reply declared;
  declared.parsid_kind = '-';
  sr::answer(Entry::parse, declared);
  Reply d;
  d.fields = described;
  sr::answer(Entry::describe, d);
  ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(hstmt, text("SELECT A FROM T"), SQL_NTS));
  answer_fetch_parse();
  answer_row({value("x")});
  mark();
  ASSERT_EQ(SQL_SUCCESS, SQLFetch(hstmt));
  EXPECT_EQ(" FETCH \"" + std::string(stmt_of(hstmt)->cursor_name) + "\"", since()[0].text);
}

TEST_F(FetchTest, TooManyMassFetchesGivesOnePlainParse) {
  ASSERT_EQ(SQL_SUCCESS, query({column("NAME", 2, 10)}));
  // Once: the plain FETCH is parsed and executed.
  sr::answer(Entry::parse, sr::error_reply(-705, "TOO MANY FFETCH STATEMENTS"));
  answer_fetch_parse();
  answer_row({value("x")});
  mark();
  ASSERT_EQ(SQL_SUCCESS, SQLFetch(hstmt));
  std::vector<sr::Call> c = since();
  ASSERT_EQ(3u, c.size());
  EXPECT_EQ(fetch_text(), c[0].text);
  EXPECT_EQ(" " + fetch_text().substr(1), c[1].text);
  EXPECT_EQ(Entry::execute, c[2].entry);
  EXPECT_EQ(c[1].parsid, c[2].parsid);

  // Twice: the fetch ends with the code, nothing executed.
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_CLOSE));
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt));
  sr::answer(Entry::parse, sr::error_reply(-705, "TOO MANY FFETCH STATEMENTS"));
  sr::answer(Entry::parse, sr::error_reply(-705, "TOO MANY FFETCH STATEMENTS"));
  mark();
  EXPECT_EQ(SQL_ERROR, SQLFetch(hstmt));
  EXPECT_EQ("sqclprs sqclprs", trail_since());
  const Error e = error(0, 0, hstmt);
  EXPECT_EQ("S1000", e.sqlstate);
  EXPECT_EQ(-705, e.native);
  EXPECT_NE(std::string::npos, e.text.find("TOO MANY FFETCH STATEMENTS")) << e.text;
  EXPECT_EQ(stmt_executed, state());
}

TEST_F(FetchTest, AnUnknownParseIdIsParsedAgainThreeExecutionsAtMost) {
  ASSERT_EQ(SQL_SUCCESS, query({column("NAME", 2, 10)}));
  answer_fetch_parse();
  answer_row({value("one")});
  ASSERT_EQ(SQL_SUCCESS, SQLFetch(hstmt));

  // Once on the stored parse id: parsed again and executed.
  sr::answer(Entry::execute, sr::error_reply(-8, "UNKNOWN PARSEID"));
  answer_fetch_parse();
  answer_row({value("two")});
  mark();
  ASSERT_EQ(SQL_SUCCESS, SQLFetch(hstmt));
  EXPECT_EQ("sqclexe sqclprs sqclexe", trail_since());
  EXPECT_EQ(fetch_text(), since()[1].text);
  EXPECT_EQ(since()[1].parsid, since()[2].parsid);

  // Always: three executions, the code reported.
  for (int i = 0; i < 3; ++i) sr::answer(Entry::execute, sr::error_reply(-8, "UNKNOWN PARSEID"));
  answer_fetch_parse();
  answer_fetch_parse();
  mark();
  EXPECT_EQ(SQL_ERROR, SQLFetch(hstmt));
  EXPECT_EQ("sqclexe sqclprs sqclexe sqclprs sqclexe", trail_since());
  EXPECT_EQ(-8, error(0, 0, hstmt).native);
}

TEST_F(FetchTest, ATimeOutDuringAFetchReconnectsAndMarksEveryStatement) {
  ASSERT_EQ(SQL_SUCCESS, query({column("NAME", 2, 10)}));
  const HSTMT other = alloc_stmt(hdbc);
  ASSERT_EQ(SQL_SUCCESS, query({column("NAME", 2, 10)}, other));
  answer_fetch_parse();
  sr::answer(Entry::execute, sr::error_reply(700, "COMMAND TIMEOUT"));
  mark();
  EXPECT_EQ(SQL_ERROR, SQLFetch(hstmt));
  // The session opened again with the connection's credentials, nothing
  // sent again: the cursor went with the old session.
  EXPECT_EQ("sqclprs sqclexe p10connect", trail_since());
  EXPECT_EQ("DEUSER", since()[2].user);
  EXPECT_EQ("S1T00", sqlstate(0, 0, hstmt));

  // Each statement of the connection fails once, falling back to allocated.
  for (const HSTMT h : {other, hstmt}) {
    mark();
    EXPECT_EQ(SQL_ERROR, SQLFetch(h));
    EXPECT_TRUE(since().empty());
    EXPECT_EQ("S1T00", sqlstate(0, 0, h));
    EXPECT_EQ(stmt_allocated, stmt_of(h)->state);
    EXPECT_EQ(SQL_ERROR, SQLFetch(h));
    EXPECT_EQ("S1010", sqlstate(0, 0, h));
  }
  // And runs again.
  mark();
  EXPECT_EQ(SQL_SUCCESS, SQLExecute(hstmt));
  EXPECT_EQ("sqclexe", trail_since());
  answer_fetch_parse();
  answer_row({value("back")});
  EXPECT_EQ(SQL_SUCCESS, SQLFetch(hstmt));
  char name[11] = {};
  SDWORD length = 0;
  EXPECT_EQ(SQL_SUCCESS, SQLGetData(hstmt, 1, SQL_C_CHAR, name, sizeof name, &length));
  EXPECT_STREQ("back", name);
}

TEST_F(FetchTest, TheStatesAndTheResultsThatCannotBeFetched) {
  // Allocated and prepared: no cursor.
  EXPECT_EQ(SQL_ERROR, SQLFetch(hstmt));
  EXPECT_EQ("S1010", sqlstate(0, 0, hstmt));
  described = {column("NAME", 2, 10)};
  sr::answer(Entry::parse, Reply{});
  Reply d;
  d.fields = described;
  sr::answer(Entry::describe, d);
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(hstmt, text("SELECT A FROM T"), SQL_NTS));
  mark();
  EXPECT_EQ(SQL_ERROR, SQLFetch(hstmt));
  EXPECT_EQ("S1010", sqlstate(0, 0, hstmt));
  EXPECT_TRUE(since().empty());
  // Executed without result columns.
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_DROP));
  hstmt = alloc_stmt(hdbc);
  ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(hstmt, text("CREATE TABLE T (A INT)"), SQL_NTS));
  mark();
  EXPECT_EQ(SQL_ERROR, SQLFetch(hstmt));
  EXPECT_EQ("24000", sqlstate(0, 0, hstmt));
  EXPECT_TRUE(since().empty());
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLFetch(hdbc));
}

TEST_F(FetchTest, AValueBufferTooSmallForTheRowFailsTheSetUp) {
  ASSERT_EQ(SQL_SUCCESS, query({column("NAME", 2, 10)}));
  stmt_of(hstmt)->col_value_size -= 1;
  mark();
  EXPECT_EQ(SQL_ERROR, SQLFetch(hstmt));
  EXPECT_TRUE(since().empty());
  const Error e = error(0, 0, hstmt);
  EXPECT_EQ("S1000", e.sqlstate);
  EXPECT_EQ(-9803, e.native);
  EXPECT_NE(std::string::npos, e.text.find("UNKNOWN DATA TYPE")) << e.text;
}

// The LONG buffers that the row set-up locks are given back whichever way
// the fetch ends.
TEST_F(FetchTest, EveryWayOutOfAFetchGivesTheLongBuffersBack) {
  ASSERT_EQ(SQL_SUCCESS, query({column("A", 11, 0), column("B", 2, 5)}));
  const attr_array* entries = attr_of(stmt_of(hstmt)->output_attr_handle);
  const int32_t long_buffer = entries[0].longhnld;
  ASSERT_NE(0, long_buffer);
  // A kernel error.
  answer_fetch_parse();
  sr::answer(Entry::execute, sr::error_reply(-9999, "SOMETHING WENT WRONG"));
  EXPECT_EQ(SQL_ERROR, SQLFetch(hstmt));
  EXPECT_EQ(0, apd_lock_count(long_buffer));
  // The end of the result.
  answer_fetch_parse();
  answer_end();
  EXPECT_EQ(SQL_NO_DATA_FOUND, SQLFetch(hstmt));
  EXPECT_EQ(0, apd_lock_count(long_buffer));
  // SQL_MAX_ROWS reached.
  ASSERT_EQ(SQL_SUCCESS, SQLSetStmtOption(hstmt, SQL_MAX_ROWS, 1));
  stmt_of(hstmt)->current_row = 1;
  mark();
  EXPECT_EQ(SQL_NO_DATA_FOUND, SQLFetch(hstmt));
  EXPECT_TRUE(since().empty());
  EXPECT_EQ(0, apd_lock_count(long_buffer));
  // A set-up that stops behind the LONG column.
  ASSERT_EQ(SQL_SUCCESS, SQLSetStmtOption(hstmt, SQL_MAX_ROWS, 0));
  stmt_of(hstmt)->col_value_size -= 1;
  EXPECT_EQ(SQL_ERROR, SQLFetch(hstmt));
  EXPECT_EQ(0, apd_lock_count(long_buffer));
  stmt_of(hstmt)->col_value_size += 1;
}

// ---- SQLGetData ------------------------------------------------------------------------

class GetDataTest : public FetchTest {
 protected:
  // A query of one CHAR(10) and one INTEGER column on its first row.
  void on_row(const std::vector<Value>& row) {
    ASSERT_EQ(SQL_SUCCESS, query({column("NAME", 2, 10), column("N", 16, 10)}));
    answer_fetch_parse();
    answer_row(row);
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(hstmt));
  }
};

TEST_F(GetDataTest, ACharacterValueComesInPiecesThenNoData) {
  on_row({value("ABCDEFGHIJ"), value("7")});
  struct Piece {
    RETCODE rc;
    const char* text;
    SDWORD length;
  };
  const std::vector<Piece> pieces = {{SQL_SUCCESS_WITH_INFO, "ABC", 10},
                                     {SQL_SUCCESS_WITH_INFO, "DEF", 7},
                                     {SQL_SUCCESS_WITH_INFO, "GHI", 4},
                                     {SQL_SUCCESS, "J", 1}};
  for (const Piece& p : pieces) {
    char buffer[4] = {'x', 'x', 'x', 'x'};
    SDWORD length = -99;
    ASSERT_EQ(p.rc, SQLGetData(hstmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &length)) << p.text;
    EXPECT_STREQ(p.text, buffer);
    EXPECT_EQ(p.length, length) << p.text;
    if (p.rc == SQL_SUCCESS_WITH_INFO) {
      EXPECT_EQ("01004", sqlstate(0, 0, hstmt));
    }
  }
  char buffer[4] = {};
  SDWORD length = -99;
  EXPECT_EQ(SQL_NO_DATA_FOUND, SQLGetData(hstmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &length));
  // A number comes whole, once.
  SDWORD n = 0;
  EXPECT_EQ(SQL_SUCCESS, SQLGetData(hstmt, 2, SQL_C_LONG, &n, 0, &length));
  EXPECT_EQ(7, n);
  EXPECT_EQ(SQL_NO_DATA_FOUND, SQLGetData(hstmt, 2, SQL_C_LONG, &n, 0, &length));
  EXPECT_EQ(stmt_positioned, state());
}

TEST_F(GetDataTest, ABoundColumnThatTheFetchCutContinuesWithItsRest) {
  ASSERT_EQ(SQL_SUCCESS, query({column("NAME", 2, 10), column("N", 16, 10)}));
  char bound[6] = {};
  SDWORD bound_length = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLBindCol(hstmt, 1, SQL_C_CHAR, bound, sizeof bound, &bound_length));
  answer_fetch_parse();
  answer_row({value("ABCDEFGHIJ"), value("7")});
  ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLFetch(hstmt));
  EXPECT_STREQ("ABCDE", bound);
  char rest[20] = {};
  SDWORD length = 0;
  EXPECT_EQ(SQL_SUCCESS, SQLGetData(hstmt, 1, SQL_C_CHAR, rest, sizeof rest, &length));
  EXPECT_STREQ("FGHIJ", rest);
  EXPECT_EQ(5, length);
}

TEST_F(GetDataTest, NullIsMinusOneOnEveryCall) {
  on_row({sr::null_value(), sr::null_value()});
  for (int call = 0; call < 3; ++call) {
    char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    SDWORD length = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetData(hstmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &length));
    EXPECT_EQ(SQL_NULL_DATA, length);
    EXPECT_STREQ("", buffer);
    SDWORD n = 5;
    length = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetData(hstmt, 2, SQL_C_LONG, &n, 0, &length));
    EXPECT_EQ(SQL_NULL_DATA, length);
  }
}

TEST_F(GetDataTest, AColumnOutsideTheResultChangesNothing) {
  on_row({value("ABC"), value("7")});
  for (const UWORD icol : {UWORD{0}, UWORD{3}, UWORD{65535}}) {
    char buffer[8] = "keep";
    SDWORD length = 42;
    EXPECT_EQ(SQL_ERROR, SQLGetData(hstmt, icol, SQL_C_CHAR, buffer, sizeof buffer, &length));
    EXPECT_EQ("S1002", sqlstate(0, 0, hstmt));
    EXPECT_STREQ("keep", buffer);
    EXPECT_EQ(42, length);
  }
  // The column itself is still there whole.
  char buffer[8] = {};
  SDWORD length = 0;
  EXPECT_EQ(SQL_SUCCESS, SQLGetData(hstmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &length));
  EXPECT_STREQ("ABC", buffer);
}

// The converters take the buffer length as unsigned: a negative one would
// let them write without bound.
TEST_F(GetDataTest, ANegativeBufferLengthIsRefused) {
  on_row({value("ABCDEFGHIJ"), value("7")});
  char buffer[8] = "keep";
  SDWORD length = 42;
  EXPECT_EQ(SQL_ERROR, SQLGetData(hstmt, 1, SQL_C_CHAR, buffer, -1, &length));
  EXPECT_EQ("S1090", sqlstate(0, 0, hstmt));
  EXPECT_STREQ("keep", buffer);
  EXPECT_EQ(42, length);
  EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetData(hstmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &length));
  EXPECT_STREQ("ABCDEFG", buffer);
}

// Before the first fetch of a statement, and after it was prepared again
// (the value buffer may have gone with the old description), there is no
// row to read from.
TEST_F(GetDataTest, NoRowSetUpGivesS1001) {
  ASSERT_EQ(SQL_SUCCESS, query({column("NAME", 2, 10), column("N", 16, 10)}));
  char buffer[8] = "keep";
  SDWORD length = 42;
  EXPECT_EQ(SQL_ERROR, SQLGetData(hstmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &length));
  EXPECT_EQ("S1001", sqlstate(0, 0, hstmt));
  EXPECT_STREQ("keep", buffer);

  answer_fetch_parse();
  answer_row({value("ABC"), value("7")});
  ASSERT_EQ(SQL_SUCCESS, SQLFetch(hstmt));
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_CLOSE));
  // A wider row: the value buffer is made anew.
  described = {column("LONGER", 2, 200), column("N", 16, 10)};
  sr::answer(Entry::parse, Reply{});
  Reply d;
  d.fields = described;
  sr::answer(Entry::describe, d);
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(hstmt, text("SELECT B FROM T"), SQL_NTS));
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt));
  EXPECT_EQ(SQL_ERROR, SQLGetData(hstmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &length));
  EXPECT_EQ("S1001", sqlstate(0, 0, hstmt));
  EXPECT_STREQ("keep", buffer);
  EXPECT_EQ(42, length);
}

TEST_F(GetDataTest, TheBuffersAreLockedOnlyForTheCall) {
  on_row({value("ABC"), value("7")});
  const stmt_block* s = stmt_of(hstmt);
  char buffer[8] = {};
  SDWORD length = 0;
  EXPECT_EQ(SQL_SUCCESS, SQLGetData(hstmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &length));
  EXPECT_EQ(0, apd_lock_count(s->col_value_buffer));
  EXPECT_EQ(0, apd_lock_count(s->output_attr_handle));
  EXPECT_EQ(SQL_ERROR, SQLGetData(hstmt, 1, SQL_C_CHAR, buffer, -5, &length));
  EXPECT_EQ(0, apd_lock_count(s->col_value_buffer));
}

}  // namespace
