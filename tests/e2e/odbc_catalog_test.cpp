// The ODBC driver's catalog functions against the real stand-in kernel
// through the real SQL runtime, over local IPC and over TCP, on a schema of
// two tables (one with a primary key and an index, columns of CHAR, CHAR
// BYTE, FIXED, INTEGER, DATE and LONG) and a table whose name holds a
// quote: each function's result set fetched with SQLFetch and read with
// SQLGetData, its columns described with the ODBC types of their result
// set, the data types of the rows mapped from the placeholder, the
// SYSKEY row of a table without a key, the empty result of a missing
// table, the statistics' row without them, and the type information.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/odbc/handle_table.h"
#include "tests/e2e/odbc_driver_fixture.h"

namespace {

using odbc_e2e::text;

using Rows = std::vector<std::string>;

class OdbcCatalogE2e : public odbc_e2e::DriverKernel {
 protected:
  HSTMT hstmt = 0;

  void SetUp() override {
    DriverKernel::SetUp();
    start_kernel();
    open();
    ASSERT_EQ(SQL_SUCCESS, driver_connect(gateway_string("deuser", "secret"))) << error_text();
    ASSERT_EQ(SQL_SUCCESS, SQLAllocStmt(hdbc, &hstmt));
    for (const char* statement :
         {"CREATE TABLE T1 (K INTEGER NOT NULL, C CHAR(10), B CHAR(8) BYTE, F FIXED(7,2), D DATE, "
          "L LONG, PRIMARY KEY (K))",
          "CREATE INDEX T1_C ON T1 (C)", "CREATE TABLE NOKEY (X CHAR(4), Y INTEGER)",
          "CREATE TABLE \"IT'S\" (Q CHAR(2))"}) {
      ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(hstmt, text(statement), SQL_NTS)) << why();
    }
  }
  void TearDown() override {
    if (hstmt != 0) {
      EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_DROP));
      EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc)) << error_text();
      close();
      EXPECT_EQ(1, apdchkm()) << "the driver left blocks in its handle table";
      expect_no_ipc_left();
    }
    DriverKernel::TearDown();
  }

  std::string why() {
    UCHAR state[6] = {};
    UCHAR message[512] = {};
    SDWORD native = 0;
    SWORD length = 0;
    SQLError(0, 0, hstmt, state, &native, message, sizeof message, &length);
    return std::string(reinterpret_cast<char*>(state)) + " " + std::to_string(native) + " " +
           reinterpret_cast<char*>(message);
  }

  // The ODBC types of the result's columns, as SQLDescribeCol gives them.
  std::vector<int> column_types() {
    SWORD count = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(hstmt, &count));
    std::vector<int> types;
    for (UWORD i = 1; i <= static_cast<UWORD>(count); ++i) {
      UCHAR name[64];
      SWORD name_length = 0, type = 0, scale = 0, nullable = 0;
      UDWORD precision = 0;
      EXPECT_EQ(SQL_SUCCESS, SQLDescribeCol(hstmt, i, name, sizeof name, &name_length, &type,
                                            &precision, &scale, &nullable));
      types.push_back(type);
    }
    return types;
  }
  std::vector<std::string> column_names() {
    SWORD count = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(hstmt, &count));
    std::vector<std::string> names;
    for (UWORD i = 1; i <= static_cast<UWORD>(count); ++i) {
      UCHAR name[64] = {};
      SWORD name_length = 0, type = 0, scale = 0, nullable = 0;
      UDWORD precision = 0;
      EXPECT_EQ(SQL_SUCCESS, SQLDescribeCol(hstmt, i, name, sizeof name, &name_length, &type,
                                            &precision, &scale, &nullable));
      names.push_back(reinterpret_cast<char*>(name));
    }
    return names;
  }
  // Every row of the result, its columns read with SQLGetData as texts
  // joined by '|' ("NULL" for none), to SQL_NO_DATA_FOUND; the cursor is
  // closed afterwards.
  Rows fetched() {
    SWORD count = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(hstmt, &count));
    Rows rows;
    RETCODE rc;
    while ((rc = SQLFetch(hstmt)) == SQL_SUCCESS) {
      std::string line;
      for (UWORD i = 1; i <= static_cast<UWORD>(count); ++i) {
        char value[256] = {};
        SDWORD length = 0;
        EXPECT_EQ(SQL_SUCCESS, SQLGetData(hstmt, i, SQL_C_CHAR, value, sizeof value, &length))
            << "column " << i << ": " << why();
        line += (i > 1 ? "|" : "") + (length == SQL_NULL_DATA ? std::string("NULL") : value);
      }
      rows.push_back(line);
    }
    EXPECT_EQ(SQL_NO_DATA_FOUND, rc) << why();
    EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_CLOSE));
    return rows;
  }
};

INSTANTIATE_TEST_SUITE_P(Transports, OdbcCatalogE2e,
                         ::testing::Values(odbc_e2e::Transport::local, odbc_e2e::Transport::tcp),
                         odbc_e2e::name_of);

TEST_P(OdbcCatalogE2e, TablesInEveryListing) {
  ASSERT_EQ(SQL_SUCCESS, SQLTables(hstmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0)) << why();
  EXPECT_EQ((Rows{"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "TABLE_TYPE", "REMARKS"}),
            column_names());
  EXPECT_EQ((std::vector<int>{SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR}),
            column_types());
  EXPECT_EQ((Rows{"NULL|DEUSER|IT'S|TABLE|NULL", "NULL|DEUSER|NOKEY|TABLE|NULL",
                  "NULL|DEUSER|T1|TABLE|NULL"}),
            fetched());
  // The quoted name found by itself, by a pattern and with the owner as a
  // pattern.
  ASSERT_EQ(SQL_SUCCESS, SQLTables(hstmt, nullptr, 0, text("DEUSER"), SQL_NTS, text("IT'S"),
                                   SQL_NTS, text("'TABLE'"), SQL_NTS))
      << why();
  EXPECT_EQ(Rows{"NULL|DEUSER|IT'S|TABLE|NULL"}, fetched());
  ASSERT_EQ(SQL_SUCCESS,
            SQLTables(hstmt, nullptr, 0, text("DE%"), SQL_NTS, text("IT'_"), SQL_NTS, nullptr, 0))
      << why();
  EXPECT_EQ(Rows{"NULL|DEUSER|IT'S|TABLE|NULL"}, fetched());
  ASSERT_EQ(SQL_SUCCESS,
            SQLTables(hstmt, nullptr, 0, text("O'R"), SQL_NTS, nullptr, 0, nullptr, 0));
  EXPECT_EQ(Rows{}, fetched());
  // The owners, the table types, the qualifiers (none).
  ASSERT_EQ(SQL_SUCCESS,
            SQLTables(hstmt, text(""), SQL_NTS, text("%"), SQL_NTS, text(""), SQL_NTS, nullptr, 0))
      << why();
  EXPECT_EQ(Rows{"NULL|DEUSER|NULL|NULL|NULL"}, fetched());
  ASSERT_EQ(SQL_SUCCESS, SQLTables(hstmt, text(""), SQL_NTS, text(""), SQL_NTS, text(""), SQL_NTS,
                                   text("%"), SQL_NTS))
      << why();
  EXPECT_EQ((Rows{"NULL|NULL|NULL|ALIAS|NULL", "NULL|NULL|NULL|RESULT|NULL",
                  "NULL|NULL|NULL|SNAPSHOT|NULL", "NULL|NULL|NULL|SYSTEM|NULL",
                  "NULL|NULL|NULL|SYSTEM TABLE|NULL", "NULL|NULL|NULL|TABLE|NULL",
                  "NULL|NULL|NULL|UNLOADED|NULL", "NULL|NULL|NULL|VIEW|NULL"}),
            fetched());
  ASSERT_EQ(SQL_SUCCESS,
            SQLTables(hstmt, text("%"), SQL_NTS, text(""), SQL_NTS, text(""), SQL_NTS, nullptr, 0))
      << why();
  EXPECT_EQ(Rows{}, fetched());
}

TEST_P(OdbcCatalogE2e, ColumnsWithTheirTypesMappedFromThePlaceholder) {
  ASSERT_EQ(SQL_SUCCESS,
            SQLColumns(hstmt, nullptr, 0, text("DEUSER"), SQL_NTS, text("T1"), SQL_NTS, nullptr, 0))
      << why();
  EXPECT_EQ(
      (Rows{"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "COLUMN_NAME", "DATA_TYPE", "TYPE_NAME",
            "PRECISION", "LENGTH", "SCALE", "RADIX", "NULLABLE", "REMARKS", "POS", "CODETYPE"}),
      column_names());
  EXPECT_EQ((std::vector<int>{SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR, SQL_SMALLINT,
                              SQL_VARCHAR, SQL_INTEGER, SQL_INTEGER, SQL_SMALLINT, SQL_SMALLINT,
                              SQL_SMALLINT, SQL_VARCHAR, SQL_SMALLINT, SQL_CHAR}),
            column_types());
  // CHAR BYTE is -2 "CHAR() BYTE", FIXED 3 "DECIMAL"; DATE and LONG have no
  // length of their own: the type's precision stands in for it.
  EXPECT_EQ((Rows{"NULL|DEUSER|T1|K|4|INTEGER|10|4|0|10|0|NULL|1|",
                  "NULL|DEUSER|T1|C|1|CHAR|10|10|NULL|NULL|1|NULL|2|ASCII",
                  "NULL|DEUSER|T1|B|-2|CHAR() BYTE|8|8|NULL|NULL|1|NULL|3|BYTE",
                  "NULL|DEUSER|T1|F|3|DECIMAL|7|9|2|10|1|NULL|4|",
                  "NULL|DEUSER|T1|D|9|DATE|10|10|NULL|NULL|1|NULL|5|",
                  "NULL|DEUSER|T1|L|-1|LONG|2147483647|2147483647|NULL|NULL|1|NULL|6|ASCII"}),
            fetched());
  // The quoted table's columns by a pattern of its name.
  ASSERT_EQ(SQL_SUCCESS,
            SQLColumns(hstmt, nullptr, 0, nullptr, 0, text("IT'%"), SQL_NTS, text("%"), SQL_NTS))
      << why();
  EXPECT_EQ(Rows{"NULL|DEUSER|IT'S|Q|1|CHAR|2|2|NULL|NULL|1|NULL|1|ASCII"}, fetched());
}

TEST_P(OdbcCatalogE2e, StatisticsQuickAndWithoutTheExactOnes) {
  ASSERT_EQ(SQL_SUCCESS, SQLStatistics(hstmt, nullptr, 0, text("DEUSER"), SQL_NTS, text("T1"),
                                       SQL_NTS, SQL_INDEX_ALL, SQL_QUICK))
      << why();
  EXPECT_EQ((std::vector<int>{SQL_VARCHAR, SQL_VARCHAR, SQL_VARCHAR, SQL_SMALLINT, SQL_VARCHAR,
                              SQL_VARCHAR, SQL_SMALLINT, SQL_SMALLINT, SQL_VARCHAR, SQL_CHAR,
                              SQL_INTEGER, SQL_INTEGER, SQL_VARCHAR}),
            column_types());
  EXPECT_EQ((Rows{"NULL|DEUSER|T1|NULL|NULL|NULL|0|NULL|NULL|NULL|NULL|NULL|NULL",
                  "NULL|DEUSER|T1|0|NULL|SYSPRIMARYKEYINDEX|3|1|K|A|NULL|NULL|NULL",
                  "NULL|DEUSER|T1|1|NULL|T1_C|3|1|C|A|NULL|NULL|NULL"}),
            fetched());
  ASSERT_EQ(SQL_SUCCESS, SQLStatistics(hstmt, nullptr, 0, text("DEUSER"), SQL_NTS, text("T1"),
                                       SQL_NTS, SQL_INDEX_UNIQUE, SQL_QUICK))
      << why();
  EXPECT_EQ((Rows{"NULL|DEUSER|T1|NULL|NULL|NULL|0|NULL|NULL|NULL|NULL|NULL|NULL",
                  "NULL|DEUSER|T1|0|NULL|SYSPRIMARYKEYINDEX|3|1|K|A|NULL|NULL|NULL"}),
            fetched());
  // The kernel offers no exact statistics: one row without them.
  ASSERT_EQ(SQL_SUCCESS, SQLStatistics(hstmt, nullptr, 0, text("DEUSER"), SQL_NTS, text("IT'S"),
                                       SQL_NTS, SQL_INDEX_ALL, SQL_ENSURE))
      << why();
  EXPECT_EQ(Rows{"NULL|DEUSER|IT'S|NULL|NULL|NULL|0|NULL|NULL|NULL|NULL|NULL|NULL"}, fetched());
}

TEST_P(OdbcCatalogE2e, SpecialColumnsOfAKeyTheRowKeyAndAMissingTable) {
  ASSERT_EQ(SQL_SUCCESS,
            SQLSpecialColumns(hstmt, SQL_BEST_ROWID, nullptr, 0, text("DEUSER"), SQL_NTS,
                              text("T1"), SQL_NTS, SQL_SCOPE_CURROW, SQL_NO_NULLS))
      << why();
  EXPECT_EQ((Rows{"SCOPE", "COLUMN_NAME", "DATA_TYPE", "TYPE_NAME", "PRECISION", "LENGTH", "SCALE",
                  "PSEUDO_COLUMN", "CODETYPE"}),
            column_names());
  EXPECT_EQ((std::vector<int>{SQL_SMALLINT, SQL_VARCHAR, SQL_SMALLINT, SQL_VARCHAR, SQL_INTEGER,
                              SQL_INTEGER, SQL_SMALLINT, SQL_SMALLINT, SQL_CHAR}),
            column_types());
  EXPECT_EQ(Rows{"1|K|4|INTEGER|10|4|0|2|"}, fetched());
  // Without a key the row key SYSKEY, as the bytes it is.
  for (const char* table : {"NOKEY", "IT'S"}) {
    SCOPED_TRACE(table);
    ASSERT_EQ(SQL_SUCCESS,
              SQLSpecialColumns(hstmt, SQL_BEST_ROWID, nullptr, 0, text("DEUSER"), SQL_NTS,
                                text(table), SQL_NTS, SQL_SCOPE_TRANSACTION, SQL_NULLABLE))
        << why();
    EXPECT_EQ(Rows{"1|SYSKEY|-2|CHAR() BYTE|8|8|NULL|2|BYTE"}, fetched());
  }
  // A row version has none; a missing table gives the empty result.
  ASSERT_EQ(SQL_SUCCESS, SQLSpecialColumns(hstmt, SQL_ROWVER, nullptr, 0, text("DEUSER"), SQL_NTS,
                                           text("T1"), SQL_NTS, SQL_SCOPE_CURROW, SQL_NO_NULLS))
      << why();
  EXPECT_EQ(Rows{}, fetched());
  for (const char* owner : {"DEUSER", "O'R"}) {
    SCOPED_TRACE(owner);
    ASSERT_EQ(SQL_SUCCESS,
              SQLSpecialColumns(hstmt, SQL_BEST_ROWID, nullptr, 0, text(owner), SQL_NTS,
                                text("NOTHERE\""), SQL_NTS, SQL_SCOPE_CURROW, SQL_NO_NULLS))
        << why();
    EXPECT_EQ(8u, column_names().size());
    EXPECT_EQ(Rows{}, fetched());
  }
}

TEST_P(OdbcCatalogE2e, TypeInformationOfEveryTypeAndOfOne) {
  ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(hstmt, SQL_ALL_TYPES)) << why();
  EXPECT_EQ((std::vector<int>{SQL_VARCHAR, SQL_SMALLINT, SQL_INTEGER, SQL_VARCHAR, SQL_VARCHAR,
                              SQL_VARCHAR, SQL_SMALLINT, SQL_SMALLINT, SQL_SMALLINT, SQL_SMALLINT,
                              SQL_SMALLINT, SQL_SMALLINT, SQL_VARCHAR, SQL_SMALLINT, SQL_SMALLINT}),
            column_types());
  const Rows all = fetched();
  ASSERT_EQ(17u, all.size());
  EXPECT_EQ("BOOLEAN|-7|1|NULL|NULL|NULL|1|0|2|NULL|0|NULL|NULL|NULL|NULL", all.front());
  EXPECT_EQ("VARCHAR|12|4000|'|'|max length|1|1|3|NULL|0|NULL|NULL|NULL|NULL", all.back());
  ASSERT_EQ(SQL_SUCCESS, SQLGetTypeInfo(hstmt, SQL_DECIMAL)) << why();
  EXPECT_EQ(Rows{"DECIMAL|3|18|NULL|NULL|precision,scale|1|0|2|0|0|0|NULL|0|18"}, fetched());
  EXPECT_EQ(SQL_ERROR, SQLGetTypeInfo(hstmt, 13));
  EXPECT_EQ("S1004", why().substr(0, 5));
}

}  // namespace
