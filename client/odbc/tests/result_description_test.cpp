// Tests of the result description on one described statement: INTEGER,
// DECIMAL(7,2), REAL, LONG, CHAR(10) named NAME and DATE. SQLNumResultCols,
// SQLDescribeCol and SQLColAttributes with their refusals, name buffers of
// every size, and the counts of a described sqlda.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/odbc/result_description.h"
#include "client/odbc/tests/driver_fixture.h"
#include "client/odbc/value_movement.h"

namespace {

// One column to describe, as raw descriptor values that describe() stores without converting them.
// The name is copied by its own length, so it must fit into colname.
struct Column {
  const char* name;
  int16_t coltype;
  int32_t length;
  // The -1 given for the REAL column is expected back as scale 0 from both calls.
  int16_t frac;
  // Decides the nullability reported: 0 gives SQL_NO_NULLS, 1 gives SQL_NULLABLE and 2 gives
  // SQL_NULLABLE_UNKNOWN.
  int16_t colmode;
};

// Gives each test a prepared statement with the six columns. No SQL text is involved: the tests
// write straight into the statement block and its attribute array to reach the condition they
// need.
class Description : public driver_test::StatementTest {
 protected:
  // The base class goes first, because describe() writes into a statement block that must already
  // exist.
  void SetUp() override {
    StatementTest::SetUp();
    // The tests address these columns by position, so the order matters: column 2 is PRICE, column
    // 5 is NAME, and column 4, NOTES, is entry 3 of the attribute array.
    describe({{"ID", dtype_integer, 10, 0, 0},
              {"PRICE", dtype_fixed, 7, 2, 1},
              {"RATE", dtype_float, 7, -1, 1},
              {"NOTES", dtype_long_char, 0, 0, 1},
              {"NAME", dtype_char, 10, 0, 1},
              {"BORN", dtype_date, 10, 0, 2}});
  }
  // Describes the columns into the statement as prepare does.
  void describe(const std::vector<Column>& columns) {
    stmt_block* s = stmt_of(hstmt);
    sqldatype* sqlda = sqlda_of(s->output_sqlda_handle);
    const auto n = static_cast<uint16_t>(columns.size());
    for (uint16_t i = 0; i < n; ++i) {
      sqlvartype& v = sqlda_entries(sqlda)[i];
      // Names are stored padded with blanks and without a NUL. An empty name therefore leaves the
      // whole field blank, which ANameOfBlanksOnly relies on.
      std::memset(v.colname, ' ', sizeof v.colname);
      std::memcpy(v.colname, columns[i].name, std::strlen(columns[i].name));
      v.coltype = columns[i].coltype;
      v.collength = columns[i].length;
      v.colfrac = columns[i].frac;
      v.colmode = columns[i].colmode;
      // Marks an output column. apcncol leaves out entries with 0 here, and number_cols would then
      // come out too small.
      v.colio = 1;
    }
    // Must be set before apcncol is called below, which counts no further than sqln.
    sqlda->sqln = static_cast<int16_t>(n);
    // The attribute array grows only when the columns exceed its capacity, with five entries to
    // spare. attr_of is called after this, so apgpopu gets the array as it is after the growth.
    if (n > s->col_capacity) {
      // A failing ASSERT leaves describe() but not the test that called it; a test calling it from
      // its own body would go on with a half-described statement.
      ASSERT_EQ(1, apmratr(&s->output_attr_handle, s->col_capacity, n + 5));
      s->col_capacity = n + 5;
    }
    uint32_t size = 0;
    // Derives the attribute entries from the sqlda. Later changes to an entry show in the answers,
    // as Refusals does with esq_type.
    ASSERT_EQ(API_OK, apgpopu(sqlda, attr_of(s->output_attr_handle), n, &size, s));
    s->number_cols = static_cast<uint16_t>(apcncol(sqlda));
    s->state = stmt_prepared;
  }
  // Asks for a numeric attribute, without a text buffer. The start value -77 exposes a call that
  // reports success but stores nothing.
  SDWORD number(UWORD icol, UWORD type) {
    SDWORD value = -77;
    EXPECT_EQ(SQL_SUCCESS, SQLColAttributes(hstmt, icol, type, nullptr, 0, nullptr, &value))
        << "column " << icol << ", attribute " << type;
    return value;
  }
  // Asks for a text attribute and also checks that the returned length matches the text, so
  // callers need to compare only the text.
  std::string text(UWORD icol, UWORD type) {
    char buffer[40] = {};
    SWORD length = -1;
    EXPECT_EQ(SQL_SUCCESS, SQLColAttributes(hstmt, icol, type, buffer, sizeof buffer, &length, nullptr));
    EXPECT_EQ(static_cast<SWORD>(std::strlen(buffer)), length);
    return buffer;
  }
  // Gives the SQLSTATE of the statement's diagnostic, or an empty string if there is none, so that
  // both outcomes can be compared in one expression.
  std::string pending() {
    const Error e = error(0, 0, hstmt);
    return e.rc == SQL_NO_DATA_FOUND ? "" : e.sqlstate;
  }
};

TEST_F(Description, EveryAttributeOfEveryColumn) {
  struct Row {
    SWORD type;
    SDWORD precision, scale, nullable, length, display;
    const char* type_name;
    SDWORD case_sensitive, searchable;
  };
  // One row per column, in the order of SetUp. The display size counts more than the digits:
  // INTEGER has 10 digits and a sign, so 11; DECIMAL(7,2) has 7 digits, a sign and a point, so 9.
  // The DATE length of 6 is the binary structure of three 16-bit fields, while its display size of
  // 10 is the text yyyy-mm-dd.
  const std::vector<Row> rows = {
      {SQL_INTEGER, 10, 0, SQL_NO_NULLS, 4, 11, "INTEGER", 0, SQL_ALL_EXCEPT_LIKE},
      {SQL_DECIMAL, 7, 2, SQL_NULLABLE, 9, 9, "DECIMAL", 0, SQL_ALL_EXCEPT_LIKE},
      {SQL_REAL, 7, 0, SQL_NULLABLE, 4, 13, "REAL", 0, SQL_ALL_EXCEPT_LIKE},
      {SQL_LONGVARCHAR, 2147483647, 0, SQL_NULLABLE, 2147483647, 2147483647, "LONG", 1,
       SQL_ALL_EXCEPT_LIKE},
      {SQL_CHAR, 10, 0, SQL_NULLABLE, 10, 10, "CHAR", 1, SQL_SEARCHABLE},
      {SQL_DATE, 10, 0, SQL_NULLABLE_UNKNOWN, 6, 10, "DATE", 0, SQL_ALL_EXCEPT_LIKE},
  };
  // The count belongs to no single column, so column 0 is accepted here; Refusals shows that
  // SQL_COLUMN_TYPE with column 0 is an error.
  EXPECT_EQ(6, number(0, SQL_COLUMN_COUNT));
  for (UWORD i = 1; i <= 6; ++i) {
    SCOPED_TRACE(i);
    const Row& r = rows[i - 1];
    EXPECT_EQ(r.type, number(i, SQL_COLUMN_TYPE));
    EXPECT_EQ(r.length, number(i, SQL_COLUMN_LENGTH));
    EXPECT_EQ(r.precision, number(i, SQL_COLUMN_PRECISION));
    EXPECT_EQ(r.scale, number(i, SQL_COLUMN_SCALE));
    EXPECT_EQ(r.display, number(i, SQL_COLUMN_DISPLAY_SIZE));
    EXPECT_EQ(r.nullable, number(i, SQL_COLUMN_NULLABLE));
    // These four answers are the same for all six columns and so have no field in Row.
    EXPECT_EQ(0, number(i, SQL_COLUMN_UNSIGNED));
    EXPECT_EQ(0, number(i, SQL_COLUMN_MONEY));
    EXPECT_EQ(SQL_ATTR_READWRITE_UNKNOWN, number(i, SQL_COLUMN_UPDATABLE));
    EXPECT_EQ(0, number(i, SQL_COLUMN_AUTO_INCREMENT));
    EXPECT_EQ(r.case_sensitive, number(i, SQL_COLUMN_CASE_SENSITIVE));
    EXPECT_EQ(r.searchable, number(i, SQL_COLUMN_SEARCHABLE));
    // One side is a std::string, so the characters are compared and not the pointers.
    EXPECT_EQ(r.type_name, text(i, SQL_COLUMN_TYPE_NAME));
    // The origin of a column is not known from its description: the call succeeds with an empty
    // text and length 0.
    EXPECT_EQ("", text(i, SQL_COLUMN_TABLE_NAME));
    EXPECT_EQ("", text(i, SQL_COLUMN_OWNER_NAME));
    EXPECT_EQ("", text(i, SQL_COLUMN_QUALIFIER_NAME));
    // DescribeCol agrees.
    SWORD type = 0, scale = -1, nullable = -1;
    UDWORD precision = 0;
    ASSERT_EQ(SQL_SUCCESS,
              SQLDescribeCol(hstmt, i, nullptr, 0, nullptr, &type, &precision, &scale, &nullable));
    EXPECT_EQ(r.type, type);
    EXPECT_EQ(static_cast<UDWORD>(r.precision), precision);
    EXPECT_EQ(r.scale, scale);
    EXPECT_EQ(r.nullable, nullable);
  }
  // Name and label give the same text, without the blanks that pad colname.
  EXPECT_EQ("NAME", text(5, SQL_COLUMN_NAME));
  EXPECT_EQ("NAME", text(5, SQL_COLUMN_LABEL));
  // Entry 3 is column 4. The 2147483647 expected above is what the calls report for LONG; the
  // entry itself holds 32767, so the larger value must not be looked for there.
  EXPECT_EQ(32767, attr_of(stmt_of(hstmt)->output_attr_handle)[3].precision)
      << "the bind array keeps the LONG size";
}

TEST_F(Description, NameBuffersOfEverySize) {
  // The name is the four characters of NAME, so five bytes are the smallest buffer that holds it
  // with its NUL. With 4 the result is NAM, a NUL and a warning.
  struct Case {
    SWORD max;
    RETCODE rc;
    std::string name;  // the buffer's bytes up to and with the NUL
    // Counts the characters really stored, 3 for a buffer of 4. SQLColAttributes differs: it
    // returns the full length even when the text is cut.
    SWORD placed;
  };
  // The strings are built with an explicit length, since a plain literal would end at its NUL and
  // the terminator would not be compared. With size 0 not even a NUL is stored, yet the call still
  // warns.
  const std::vector<Case> cases = {
      {18, SQL_SUCCESS, std::string("NAME\0", 5), 4},
      {5, SQL_SUCCESS, std::string("NAME\0", 5), 4},
      {4, SQL_SUCCESS_WITH_INFO, std::string("NAM\0", 4), 3},
      {1, SQL_SUCCESS_WITH_INFO, std::string("\0", 1), 0},
      {0, SQL_SUCCESS_WITH_INFO, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max);
    unsigned char name[19];
    std::memset(name, '#', sizeof name);
    SWORD placed = -1;
    EXPECT_EQ(c.rc, SQLDescribeCol(hstmt, 5, name, c.max, &placed, nullptr, nullptr, nullptr,
                                   nullptr));
    EXPECT_EQ(c.name, std::string(reinterpret_cast<char*>(name), c.name.size()));
    // For the size 18 this also shows that the rest of the buffer is not padded with blanks.
    EXPECT_EQ('#', name[c.name.size()]) << "nothing written behind";
    EXPECT_EQ(c.placed, placed);
    EXPECT_EQ(c.rc == SQL_SUCCESS ? "" : "01004", pending());
  }
  // Without a buffer: the name's length, not cut.
  SWORD placed = -1;
  EXPECT_EQ(SQL_SUCCESS, SQLDescribeCol(hstmt, 5, nullptr, 0, &placed, nullptr, nullptr, nullptr,
                                        nullptr));
  EXPECT_EQ(4, placed);
}

TEST_F(Description, ANameOfBlanksOnly) {
  // Replaces the six columns by one, and number_cols becomes 1.
  describe({{"", dtype_char, 4, 0, 1}});
  unsigned char name[20] = {};
  SWORD placed = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLDescribeCol(hstmt, 1, name, sizeof name, &placed, nullptr, nullptr,
                                        nullptr, nullptr));
  EXPECT_EQ(std::string(18, ' '), reinterpret_cast<char*>(name)) << "all 18 blanks are kept";
  EXPECT_EQ(18, placed);
  EXPECT_EQ("", text(1, SQL_COLUMN_NAME)) << "but no name as an attribute";
}

TEST_F(Description, AttributeTextsAreCutByTheBufferWithTheirFullLength) {
  char buffer[4] = {'#', '#', '#', '#'};
  SWORD length = 0;
  EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
            SQLColAttributes(hstmt, 2, SQL_COLUMN_TYPE_NAME, buffer, 4, &length, nullptr));
  // Four bytes hold three characters and the NUL, while the length below is that of the whole word
  // DECIMAL, 7.
  EXPECT_EQ(std::string("DEC\0", 4), std::string(buffer, 4));
  EXPECT_EQ(7, length);
  EXPECT_EQ("01004", pending());
  EXPECT_EQ(SQL_SUCCESS, SQLColAttributes(hstmt, 2, SQL_COLUMN_TABLE_NAME, buffer, 10, &length, nullptr));
  EXPECT_EQ(0, length);
  // The first byte held the D of the cut text before, so the NUL proves that the empty text was
  // stored.
  EXPECT_EQ('\0', buffer[0]);
}

// The steps build on each other and undo nothing: first the six columns, then an entry with an
// unusable type, then no columns, then a statement that is merely allocated. A new check must go
// where the statement still has the condition it needs.
TEST_F(Description, Refusals) {
  SWORD count = -1;
  SDWORD value = 0;
  char buffer[10];
  // By the order of the checks.
  EXPECT_EQ(SQL_ERROR, SQLColAttributes(hstmt, 0, 19, nullptr, 0, nullptr, &value));
  // Column 0 would be refused too for a valid type other than the count, with S1002 as below.
  EXPECT_EQ("S1091", pending());
  // Column 7 is one behind the last.
  EXPECT_EQ(SQL_ERROR, SQLColAttributes(hstmt, 7, SQL_COLUMN_TYPE, nullptr, 0, nullptr, &value));
  EXPECT_EQ("S1002", pending());
  EXPECT_EQ(SQL_ERROR, SQLColAttributes(hstmt, 0, SQL_COLUMN_TYPE, nullptr, 0, nullptr, &value));
  EXPECT_EQ("S1002", pending());
  EXPECT_EQ(SQL_ERROR, SQLColAttributes(hstmt, 1, SQL_COLUMN_NAME, buffer, -1, nullptr, nullptr));
  EXPECT_EQ("S1090", pending());
  EXPECT_EQ(SQL_SUCCESS, SQLColAttributes(hstmt, 1, SQL_COLUMN_TYPE, buffer, -1, nullptr, &value))
      << "a number needs no buffer length";
  EXPECT_EQ(SQL_ERROR, SQLDescribeCol(hstmt, 7, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ("S1002", pending());
  EXPECT_EQ(SQL_ERROR, SQLDescribeCol(hstmt, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ("S1002", pending());
  // Here the negative size is refused even though no buffer is given.
  EXPECT_EQ(SQL_ERROR, SQLDescribeCol(hstmt, 1, nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ("S1090", pending());
  // A kernel type without a name: an error without a diagnostic.
  attr_of(stmt_of(hstmt)->output_attr_handle)[0].esq_type = dtype_escape;
  // Sets a diagnostic beforehand. The empty result below then shows that the failing call removed
  // the old one and added none of its own.
  apmster(0, 0, hstmt, key_S1000, nullptr);
  EXPECT_EQ(SQL_ERROR, SQLColAttributes(hstmt, 1, SQL_COLUMN_TYPE_NAME, buffer, 10, nullptr, nullptr));
  EXPECT_EQ("", pending());
  // A prepared statement without result columns.
  stmt_of(hstmt)->number_cols = 0;
  EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(hstmt, &count));
  EXPECT_EQ(0, count);
  // SQLNumResultCols has just answered 0 with success, but the same question asked as an attribute
  // is an error when there are no columns.
  EXPECT_EQ(SQL_ERROR, SQLColAttributes(hstmt, 0, SQL_COLUMN_COUNT, nullptr, 0, nullptr, &value));
  EXPECT_EQ("24000", pending());
  EXPECT_EQ(SQL_ERROR, SQLColAttributes(hstmt, 1, 19, nullptr, 0, nullptr, &value));
  EXPECT_EQ("S1091", pending()) << "the descriptor type is checked before the columns";
  EXPECT_EQ(SQL_ERROR, SQLDescribeCol(hstmt, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ("24000", pending());
  // A statement that is only allocated.
  stmt_of(hstmt)->state = stmt_allocated;
  EXPECT_EQ(SQL_ERROR, SQLNumResultCols(hstmt, &count));
  EXPECT_EQ("S1010", pending());
  EXPECT_EQ(SQL_ERROR, SQLDescribeCol(hstmt, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ("S1010", pending());
  // Type 19 is invalid as well, but S1010 is reported: the state of the statement is checked
  // before the descriptor type.
  EXPECT_EQ(SQL_ERROR, SQLColAttributes(hstmt, 1, 19, nullptr, 0, nullptr, &value));
  EXPECT_EQ("S1010", pending());
  // Handles.
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLNumResultCols(hdbc, &count));
  // Zero and handles of another kind, here a connection and an environment, are all refused as
  // statements.
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLDescribeCol(0, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLColAttributes(henv, 1, 1, nullptr, 0, nullptr, nullptr));
}

TEST_F(Description, NumResultColsOfTheDescribedStatement) {
  SWORD count = -1;
  EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(hstmt, &count));
  EXPECT_EQ(6, count);
  for (uint16_t state : {stmt_executed, stmt_positioned}) {
    stmt_of(hstmt)->state = state;
    // Reset in each round, so that the 6 of the previous round cannot hide a call that stores
    // nothing.
    count = -1;
    EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(hstmt, &count));
    EXPECT_EQ(6, count);
  }
}

TEST(DescriptionCounts, ColumnsParametersAndAParameterDescription) {
  // The vector owns the memory; sqlda is only a view into it, with room for four entries.
  std::vector<unsigned char> memory(sqlda_size(4));
  auto* sqlda = reinterpret_cast<sqldatype*>(memory.data());
  sqlda_init(sqlda, 4);
  // 0 is an input, 1 an output and 2 both. The fourth entry lies outside sqln = 3 at first, so
  // apcncol finds only the 1 and the 2.
  const int16_t io[] = {0, 1, 2, 1};
  for (int i = 0; i < 4; ++i) sqlda_entries(sqlda)[i].colio = io[i];
  sqlda->sqln = 3;
  EXPECT_EQ(2, apcncol(sqlda)) << "output and input/output among the described three";
  EXPECT_EQ(3, apcnpar(sqlda));
  // More than the four entries that exist. Now the fourth one counts too, which makes 3; a
  // negative sqln below counts as 0.
  sqlda->sqln = 9;
  EXPECT_EQ(3, apcncol(sqlda)) << "never beyond the capacity";
  sqlda->sqln = -1;
  EXPECT_EQ(0, apcnpar(sqlda));
  EXPECT_EQ(0, apcncol(sqlda));

  // Entry 0 stays zero and entry 1 is filled, so asking for parameter 2 shows that parameters are
  // numbered from 1.
  attr_array parms[2] = {};
  parms[1].sql_type = SQL_INTEGER;
  parms[1].precision = 10;
  parms[1].esq_scale = 0;
  parms[1].indicator = SQL_NULLABLE;
  parms[1].esq_io = 1;
  int16_t type = 0, scale = -1, nullable = -1;
  uint32_t precision = 0;
  EXPECT_EQ(1, apcparm(parms, 2, &type, &precision, &scale, &nullable, 0));
  EXPECT_EQ(SQL_INTEGER, type);
  EXPECT_EQ(10u, precision);
  EXPECT_EQ(0, scale);
  EXPECT_EQ(SQL_NULLABLE, nullable);
  // Results that are not wanted may be null.
  EXPECT_EQ(1, apcparm(parms, 2, &type, nullptr, nullptr, nullptr, 1));
  EXPECT_EQ(SQL_INTEGER * 100, type) << "an output parameter under the options word 1";
  // The factor 100 needs both an output parameter and option 1: the first call had the output
  // without the option, the next one has the option without the output, and both give the plain
  // type.
  parms[1].esq_io = 0;
  EXPECT_EQ(1, apcparm(parms, 2, &type, nullptr, nullptr, nullptr, 1));
  EXPECT_EQ(SQL_INTEGER, type);
}

}  // namespace
