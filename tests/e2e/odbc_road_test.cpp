// The ODBC driver's road end to end against the real stand-in kernel,
// over local IPC and over TCP, each call's result checked: the gateway's
// connect with autocommit off, the data-entry administration table and a
// collection table made, the gateway's own DEADM statements (tabs
// included) with their binds and the password as its cryptname, a commit
// between, the description, binds, fetches up to the end and SQLGetData in
// pieces, a cursor closed and opened again, a DROP TABLE undone by a
// rollback and then committed, SQLError after a bad statement, and the way
// out. The values fetched are those SQLite holds; 600 short rows come with
// one FETCH parse and three mass fetches; nothing is left behind. Then the
// kernel's faults: killed during a fetch, a time-out and a forgotten parse
// id on an execute. And the traces of the road: the API trace at depth 1
// against its golden file, the full-depth trace with every ENTER matched
// and no value in it, the runtime's trace without the password.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/sem.h>

#include "client/odbc/handle_table.h"
#include "client/odbc/include/odbc.h"
#include "client/rte/session.h"
#include "client/odbc/tests/trace_masks.h"
#include "client/support/password_scramble.h"
#include "testing/test_support.h"
#include "tests/e2e/odbc_driver_fixture.h"

namespace {

using odbc_e2e::text;
using odbc_e2e::Transport;

// The gateway's statements on its administration table.
const char kDbAdmInsert[] =
    "INSERT INTO DEADM (DocumentURL,\t\t\t\t       ActionNumber,\t\t\t\t       "
    "FormFieldName,\t\t\t\t       TableName,\t\t\t\t       TableFieldName,\t\t\t\t       "
    "TableFieldType,\t\t\t\t       TableFieldLength,\t\t\t\t       TableFieldDec,\t\t\t\t   "
    "    BooleanTrueValue,\t\t\t\t       DateTimeFormat,\t\t\t\t       Servernode,\t\t\t\t   "
    "    ServerDb,\t\t\t\t       Username,\t\t\t\t       Password) VALUES\t\t\t\t       "
    "(?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
const char kDbAdmDelete[] =
    "DELETE FROM DEADM WHERE ((DocumentURL = ?)\t\t\t\t\t\t\t\t\t  AND (Servernode = ?)"
    "\t\t\t\t\t\t\t\t\t  AND (ServerDb = ?)\t\t\t\t\t\t\t\t\t  AND (Username = ?)"
    "\t\t\t\t\t\t\t\t\t  AND (Password = ?))";
const char kDbAdmGetTablename[] =
    "SELECT DISTINCT TableName\t\t\t\t FROM DEADM WHERE ((DocumentURL = ?)\t\t\t\t      "
    "         AND (ActionNumber = ?))";

const char kDbAdmGetFieldInfoFirst[] =
    "SELECT DISTINCT TableFieldName\t\t\t\t\tFROM DEADM WHERE ((DocumentURL = ?)\t\t\t\t\t  AND "
    "(ActionNumber = ?)\t\t\t\t\t  AND (FormFieldName = ?)\t\t\t\t\t  AND  (BooleanTrueValue = ?))";
const char kDbAdmGetFieldInfoSecond[] =
    "SELECT DISTINCT TableFieldName,\t\t\t\t\t BooleanTrueValue,\t\t\t\t\t DateTimeFormat\t\t\t\t\t"
    "FROM DEADM WHERE ((DocumentURL = ?)\t\t\t\t\t  AND (ActionNumber = ?)\t\t\t\t\t  AND "
    "(FormFieldName = ?))";

const char kCreateDeadm[] =
    "CREATE TABLE DEADM (DocumentURL CHAR(180), ActionNumber INTEGER, FormFieldName CHAR(20), "
    "TableName CHAR(18), TableFieldName CHAR(18), TableFieldType CHAR(12), TableFieldLength "
    "INTEGER, TableFieldDec INTEGER, BooleanTrueValue CHAR(32), DateTimeFormat CHAR(8), "
    "Servernode CHAR(18), ServerDb CHAR(18), Username CHAR(18), Password CHAR(24))";
const char kCreateCollection[] =
    "CREATE TABLE GUESTBOOK (VISITOR CHAR(40), MAILADDRESS CHAR(60), VISITS INTEGER)";

const char kUrl[] = "/lorva/forms/visitors-book.html";

// One DEADM row: a form field and the column that receives it.
struct AdminRow {
  std::string field;
  std::string column;
  std::string type;
  int32_t length;
};
const std::vector<AdminRow> kAdminRows = {
    {"visitorfield", "VISITOR", "CHAR", 40},
    {"mailfield", "MAILADDRESS", "CHAR", 60},
    {"visitsfield", "VISITS", "INTEGER", 10},
};

// The scrambled form of a password, as the gateway stores and binds it.
std::string cryptname_of(const std::string& password) {
  char field[18];
  std::memset(field, ' ', sizeof field);
  std::memcpy(field, password.data(), password.size());
  char out[25] = {};
  s02encrypt(field, out);
  return std::string(out, 24);
}

class OdbcRoadE2e : public odbc_e2e::DriverKernel {
 protected:
  void road();

  // The tables of the road and their rows, committed.
  void make_tables() {
    ASSERT_EQ(SQL_SUCCESS, direct(kCreateDeadm)) << why(hstmt);
    ASSERT_EQ(SQL_SUCCESS, direct(kCreateCollection)) << why(hstmt);
    ASSERT_EQ(SQL_SUCCESS, commit()) << error_text();
    insert_admin_rows();
    ASSERT_EQ(SQL_SUCCESS, commit()) << error_text();
  }
  // DbAdmInsert for each form field, binds as the gateway makes them.
  void insert_admin_rows() {
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(hstmt, text(kDbAdmInsert), SQL_NTS)) << why(hstmt);
    char url[181], field[21], table[19], column[19], type[13], truth[33], format[9];
    char node[19] = "", db[19] = "LORVADB", user[19] = "DEUSER", password[25];
    SDWORD action = 1, length = 0, decimals = 0;
    SDWORD nts = SQL_NTS, null_data = SQL_NULL_DATA;
    std::snprintf(url, sizeof url, "%s", kUrl);
    std::snprintf(table, sizeof table, "GUESTBOOK");
    std::snprintf(password, sizeof password, "%s", cryptname_of("SECRET").c_str());
    truth[0] = '\0';
    format[0] = '\0';
    struct Bind {
      SWORD c_type;
      SWORD sql_type;
      UDWORD size;
      void* value;
      SDWORD* length;
    };
    const Bind binds[14] = {
        {SQL_C_CHAR, SQL_CHAR, 180, url, &nts},
        {SQL_C_DEFAULT, SQL_INTEGER, 0, &action, nullptr},
        {SQL_C_CHAR, SQL_CHAR, 20, field, &nts},
        {SQL_C_CHAR, SQL_CHAR, 18, table, &nts},
        {SQL_C_CHAR, SQL_CHAR, 18, column, &nts},
        {SQL_C_CHAR, SQL_CHAR, 12, type, &nts},
        {SQL_C_DEFAULT, SQL_INTEGER, 0, &length, nullptr},
        {SQL_C_DEFAULT, SQL_INTEGER, 0, &decimals, &null_data},  // below 1: NULL
        {SQL_C_CHAR, SQL_CHAR, 32, truth, &null_data},           // empty: NULL
        {SQL_C_CHAR, SQL_CHAR, 8, format, &null_data},
        {SQL_C_CHAR, SQL_CHAR, 18, node, &nts},
        {SQL_C_CHAR, SQL_CHAR, 18, db, &nts},
        {SQL_C_CHAR, SQL_CHAR, 18, user, &nts},
        {SQL_C_CHAR, SQL_CHAR, 24, password, &nts},
    };
    for (UWORD i = 0; i < 14; ++i) {
      const Bind& b = binds[i];
      ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, static_cast<UWORD>(i + 1), SQL_PARAM_INPUT,
                                              b.c_type, b.sql_type, b.size, 0, b.value, 0,
                                              b.length))
          << "parameter " << i + 1 << ": " << why(hstmt);
    }
    for (const AdminRow& r : kAdminRows) {
      std::snprintf(field, sizeof field, "%s", r.field.c_str());
      std::snprintf(column, sizeof column, "%s", r.column.c_str());
      std::snprintf(type, sizeof type, "%s", r.type.c_str());
      length = r.length;
      ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt)) << why(hstmt);
      SDWORD rows = 0;
      EXPECT_EQ(SQL_SUCCESS, SQLRowCount(hstmt, &rows));
      EXPECT_EQ(1, rows);
    }
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_RESET_PARAMS));
  }

  // SHORTROWS of the numbers 1 to 600, committed.
  void make_short_rows() {
    ASSERT_EQ(SQL_SUCCESS, direct("CREATE TABLE SHORTROWS (N INTEGER)")) << why(hstmt);
    ASSERT_EQ(SQL_SUCCESS,
              direct("INSERT INTO SHORTROWS WITH RECURSIVE K(X) AS (SELECT 1 UNION ALL SELECT "
                     "X + 1 FROM K WHERE X < 600) SELECT X FROM K"))
        << why(hstmt);
    ASSERT_EQ(SQL_SUCCESS, commit()) << error_text();
  }

};

INSTANTIATE_TEST_SUITE_P(Transports, OdbcRoadE2e,
                         ::testing::Values(Transport::local, Transport::tcp), odbc_e2e::name_of);

// The road from the connect to the frees, each call's result checked.
void OdbcRoadE2e::road() {
  connect_as_the_gateway();
  make_tables();

  // DbAdmGetTablename: described, bound and fetched to the end.
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(hstmt, text(kDbAdmGetTablename), SQL_NTS)) << why(hstmt);
  char url[181];
  std::snprintf(url, sizeof url, "%s", kUrl);
  SDWORD nts = SQL_NTS;
  SDWORD action = 1;
  ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 180, 0,
                                          url, 0, &nts));
  ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 2, SQL_PARAM_INPUT, SQL_C_DEFAULT, SQL_INTEGER, 0,
                                          0, &action, 0, nullptr));
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt)) << why(hstmt);
  SWORD columns = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLNumResultCols(hstmt, &columns));
  EXPECT_EQ(1, columns);
  UCHAR name[19] = {};
  SWORD name_length = 0, sql_type = 0, scale = -1, nullable = -1;
  UDWORD precision = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLDescribeCol(hstmt, 1, name, sizeof name, &name_length, &sql_type,
                                        &precision, &scale, &nullable));
  EXPECT_STREQ("TABLENAME", reinterpret_cast<char*>(name));
  EXPECT_EQ(9, name_length);
  EXPECT_EQ(SQL_CHAR, sql_type);
  EXPECT_EQ(18u, precision);
  EXPECT_EQ(0, scale);
  EXPECT_EQ(SQL_NULLABLE, nullable);
  char table[19] = {};
  SDWORD table_length = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLBindCol(hstmt, 1, SQL_C_CHAR, table, sizeof table, &table_length));
  ASSERT_EQ(SQL_SUCCESS, SQLFetch(hstmt)) << why(hstmt);
  EXPECT_STREQ("GUESTBOOK", table);
  EXPECT_EQ(9, table_length);
  EXPECT_EQ(SQL_NO_DATA_FOUND, SQLFetch(hstmt));
  EXPECT_EQ(SQL_NO_DATA_FOUND, SQLFetch(hstmt));

  // Closed, unbound and opened again: the value read in pieces.
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_CLOSE));
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_UNBIND));
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt)) << why(hstmt);
  ASSERT_EQ(SQL_SUCCESS, SQLFetch(hstmt)) << why(hstmt);
  std::string pieces;
  for (const SDWORD left : {9, 6, 3}) {
    char piece[4] = {};
    SDWORD length = 0;
    ASSERT_EQ(left > 3 ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS,
              SQLGetData(hstmt, 1, SQL_C_CHAR, piece, sizeof piece, &length));
    EXPECT_EQ(left, length);
    pieces += piece;
  }
  EXPECT_EQ("GUESTBOOK", pieces);
  char rest[4] = {};
  SDWORD rest_length = 0;
  EXPECT_EQ(SQL_NO_DATA_FOUND, SQLGetData(hstmt, 1, SQL_C_CHAR, rest, sizeof rest, &rest_length));
  EXPECT_EQ(SQL_NO_DATA_FOUND, SQLFetch(hstmt));
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_DROP));
  ASSERT_EQ(SQL_SUCCESS, SQLAllocStmt(hdbc, &hstmt));

  // Every DEADM value as SQLite holds it.
  const std::string all =
      "SELECT DocumentURL, ActionNumber, FormFieldName, TableName, TableFieldName, "
      "TableFieldType, TableFieldLength, TableFieldDec, BooleanTrueValue, DateTimeFormat, "
      "Servernode, ServerDb, Username, Password FROM DEADM ORDER BY FormFieldName";
  ASSERT_EQ(SQL_SUCCESS, direct(all)) << why(hstmt);
  ASSERT_EQ(SQL_SUCCESS, SQLNumResultCols(hstmt, &columns));
  ASSERT_EQ(14, columns);
  std::vector<std::vector<std::string>> fetched;
  while (true) {
    const RETCODE rc = SQLFetch(hstmt);
    if (rc == SQL_NO_DATA_FOUND) break;
    ASSERT_EQ(SQL_SUCCESS, rc) << why(hstmt);
    std::vector<std::string> row;
    for (UWORD c = 1; c <= 14; ++c) {
      char v[200] = {};
      SDWORD length = 0;
      ASSERT_EQ(SQL_SUCCESS, SQLGetData(hstmt, c, SQL_C_CHAR, v, sizeof v, &length))
          << "column " << c << ": " << why(hstmt);
      row.push_back(length == SQL_NULL_DATA ? "NULL" : v);
    }
    fetched.push_back(row);
  }
  const auto held = sqlite_rows(all);
  EXPECT_EQ(held, fetched);
  ASSERT_EQ(kAdminRows.size(), fetched.size());
  EXPECT_EQ(cryptname_of("SECRET"), fetched[0][13]);
  EXPECT_EQ("", fetched[0][10]);
  EXPECT_EQ("NULL", fetched[0][7]);
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_CLOSE));

  // DbAdmGetFieldInfo: a first query without a row leaves its statement
  // executed, and the second query is prepared on it as it stands.
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(hstmt, text(kDbAdmGetFieldInfoFirst), SQL_NTS)) << why(hstmt);
  char field[21] = "visitorfield";
  char truth[33] = "on";
  ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 180, 0,
                                          url, 0, &nts));
  ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 2, SQL_PARAM_INPUT, SQL_C_DEFAULT, SQL_INTEGER, 0,
                                          0, &action, 0, nullptr));
  ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 20, 0,
                                          field, 0, &nts));
  ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 32, 0,
                                          truth, 0, &nts));
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt)) << why(hstmt);
  char column[19] = {};
  SDWORD column_length = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLBindCol(hstmt, 1, SQL_C_CHAR, column, sizeof column, &column_length));
  EXPECT_EQ(SQL_NO_DATA_FOUND, SQLFetch(hstmt));
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(hstmt, text(kDbAdmGetFieldInfoSecond), SQL_NTS)) << why(hstmt);
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt)) << why(hstmt);
  char format[9] = "x";
  SDWORD truth_length = 0, format_length = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLBindCol(hstmt, 2, SQL_C_CHAR, truth, sizeof truth, &truth_length));
  ASSERT_EQ(SQL_SUCCESS, SQLBindCol(hstmt, 3, SQL_C_CHAR, format, sizeof format, &format_length));
  ASSERT_EQ(SQL_SUCCESS, SQLFetch(hstmt)) << why(hstmt);
  EXPECT_STREQ("VISITOR", column);
  EXPECT_EQ(SQL_NULL_DATA, truth_length);
  EXPECT_EQ(SQL_NULL_DATA, format_length);
  EXPECT_STREQ("", format);
  EXPECT_EQ(SQL_NO_DATA_FOUND, SQLFetch(hstmt));
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_DROP));
  ASSERT_EQ(SQL_SUCCESS, SQLAllocStmt(hdbc, &hstmt));

  // A DROP TABLE undone by the rollback, then done and committed.
  ASSERT_EQ(SQL_SUCCESS, direct("drop table GUESTBOOK")) << why(hstmt);
  ASSERT_EQ(SQL_SUCCESS, SQLTransact(henv, hdbc, SQL_ROLLBACK)) << error_text();
  EXPECT_EQ(1u, sqlite_rows("SELECT name FROM sqlite_master WHERE name = 'GUESTBOOK'").size());
  ASSERT_EQ(SQL_SUCCESS, direct("SELECT VISITOR FROM GUESTBOOK")) << why(hstmt);
  EXPECT_EQ(SQL_NO_DATA_FOUND, SQLFetch(hstmt));
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_CLOSE));
  ASSERT_EQ(SQL_SUCCESS, direct("drop table GUESTBOOK")) << why(hstmt);
  ASSERT_EQ(SQL_SUCCESS, commit()) << error_text();
  EXPECT_EQ(0u, sqlite_rows("SELECT name FROM sqlite_master WHERE name = 'GUESTBOOK'").size());

  // A bad statement: SQLError with the state, the kernel's code and its
  // text with the position in the statement.
  EXPECT_EQ(SQL_ERROR, direct("drop table GUESTBOOK"));
  const Error e = stmt_error(hstmt);
  EXPECT_EQ(SQL_SUCCESS, e.rc);
  EXPECT_EQ("S0002", e.state);
  EXPECT_EQ(-4004, e.native);
  EXPECT_EQ("[NORDAXIS][ZUREZIZ A][CORVAN]Base table not found;-4004 POS(12) UNKNOWN TABLE "
            "NAME: GUESTBOOK.",
            e.text);
  EXPECT_EQ(SQL_NO_DATA_FOUND, stmt_error(hstmt).rc);

  // DbAdmDelete with the login's binds: the form's rows go.
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(hstmt, text(kDbAdmDelete), SQL_NTS)) << why(hstmt);
  char node[19] = "", db[19] = "LORVADB", user[19] = "DEUSER", password[25];
  std::snprintf(password, sizeof password, "%s", cryptname_of("SECRET").c_str());
  char* texts[5] = {url, node, db, user, password};
  const UDWORD sizes[5] = {180, 18, 18, 18, 24};
  for (UWORD i = 0; i < 5; ++i) {
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, static_cast<UWORD>(i + 1), SQL_PARAM_INPUT,
                                            SQL_C_CHAR, SQL_CHAR, sizes[i], 0, texts[i], 0, &nts));
  }
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt)) << why(hstmt);
  SDWORD deleted = 0;
  EXPECT_EQ(SQL_SUCCESS, SQLRowCount(hstmt, &deleted));
  EXPECT_EQ(static_cast<SDWORD>(kAdminRows.size()), deleted);
  // Once more: no row is no failure.
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt)) << why(hstmt);
  ASSERT_EQ(SQL_SUCCESS, commit()) << error_text();
  EXPECT_TRUE(sqlite_rows("SELECT * FROM DEADM").empty());

  disconnect();
}

TEST_P(OdbcRoadE2e, TheGatewaysRoadWithEveryResultChecked) {
  start_kernel();
  road();
  expect_no_ipc_left();
}

// ---- Traces ---------------------------------------------------------------------------

// What no trace may hold: the password, its cryptname, and the values that
// only travel as bound parameters and fetched columns.
std::vector<std::string> secrets_and_values() {
  std::vector<std::string> v = {"SECRET", "secret", cryptname_of("SECRET"), kUrl};
  for (const AdminRow& r : kAdminRows) v.push_back(r.field);
  return v;
}

TEST_P(OdbcRoadE2e, TheRoadsApiTraceAtDepthOneIsItsGoldenFile) {
  start_kernel();
  const std::string trace = dir.file("api.trace");
  trace_env.set(trace);
  trace_level_env.set("1");
  road();
  trace_env.set(nullptr);
  trace_level_env.set(nullptr);
  const std::string shown = driver_test::without_times(
      driver_test::without_addresses(lorva_test::read_file(trace)));
  ASSERT_NE(std::string::npos, shown.find("ENTER: SQLFetch")) << "the trace was on";
  // Only the API functions: every ENTER at level 1.
  EXPECT_EQ(std::string::npos, shown.find(" 002>> ENTER:"));
  const std::string golden = std::string(LORVA_SOURCE_DIR) + "/tests/e2e/golden/odbc_road.trace";
  if (const char* update = std::getenv("LORVA_UPDATE_GOLDEN"); update && *update == '1') {
    std::ofstream(golden, std::ios::binary) << shown;
  }
  EXPECT_EQ(lorva_test::read_file(golden), shown) << "differs from " << golden;
  for (const std::string& v : secrets_and_values()) {
    EXPECT_EQ(std::string::npos, shown.find(v)) << v;
  }
}

TEST_P(OdbcRoadE2e, AFullDepthTraceMatchesEveryEnterWithItsExitAndHoldsNoValue) {
  start_kernel();
  const std::string trace = dir.file("api.trace");
  trace_env.set(trace);
  road();
  trace_env.set(nullptr);
  const std::string text = lorva_test::read_file(trace);
  ASSERT_NE(std::string::npos, text.find("ENTER: apefetc")) << "the trace went deep";
  ASSERT_NE(std::string::npos, text.find("ENTER: apgmove"));
  static const std::regex enter(R"(^ +([0-9]{3})>> ENTER: (.*)$)");
  static const std::regex exit(R"(^ +([0-9]{3})<< EXIT : (.*) \([^()]* ms\)$)");
  std::vector<std::pair<std::string, std::string>> open;
  std::istringstream in(text);
  size_t entries = 0;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, enter)) {
      open.emplace_back(m[1], m[2]);
      ++entries;
    } else if (std::regex_match(line, m, exit)) {
      ASSERT_FALSE(open.empty()) << "an EXIT without its ENTER: " << line;
      EXPECT_EQ(open.back(), std::make_pair(std::string(m[1]), std::string(m[2]))) << line;
      open.pop_back();
    }
  }
  EXPECT_TRUE(open.empty()) << open.size() << " ENTER lines without their EXIT";
  EXPECT_GT(entries, 1000u);
  for (const std::string& v : secrets_and_values()) {
    EXPECT_EQ(std::string::npos, text.find(v)) << v;
  }
}

TEST_P(OdbcRoadE2e, TheRuntimeTraceOfTheProfileHoldsNeitherPasswordNorCryptname) {
  const std::string trace = dir.file("rt.trace");
  ASSERT_LT(trace.size(), 64u) << "the profile takes names of 63 characters";
  start_kernel({}, "DEUSER SECRET\n", "TraceFileName = " + trace + "\n");
  road();
  const std::string text = lorva_test::read_file(trace);
  ASSERT_NE(std::string::npos, text.find("CONNECT \"DEUSER")) << "the trace was on";
  ASSERT_NE(std::string::npos, text.find("DELETE FROM DEADM"));
  for (const std::string& v : {std::string("SECRET"), std::string("secret"), cryptname_of("SECRET")}) {
    EXPECT_EQ(std::string::npos, text.find(v)) << v;
  }
}

TEST_P(OdbcRoadE2e, SixHundredShortRowsComeWithOneFetchParseAndThreeMassFetches) {
  start_kernel();
  connect_as_the_gateway();
  make_short_rows();
  ASSERT_EQ(SQL_SUCCESS, direct("SELECT N FROM SHORTROWS ORDER BY N")) << why(hstmt);
  SDWORD n = 0;
  SDWORD length = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLBindCol(hstmt, 1, SQL_C_LONG, &n, 0, &length));
  const size_t before = typed_orders().size();
  std::vector<std::string> fetched;
  for (int i = 1; i <= 600; ++i) {
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(hstmt)) << i << ": " << why(hstmt);
    fetched.push_back(std::to_string(n));
  }
  EXPECT_EQ(SQL_NO_DATA_FOUND, SQLFetch(hstmt));
  std::vector<std::string> held;
  for (const auto& row : sqlite_rows("SELECT N FROM SHORTROWS ORDER BY N")) held.push_back(row[0]);
  EXPECT_EQ(held, fetched);
  std::vector<std::string> orders = typed_orders();
  orders.erase(orders.begin(), orders.begin() + static_cast<long>(before));
  // The runtime's parse of the FETCH describes the result table first, as
  // an internal order like the parse.
  const std::string cursor = "\"SQL_CURSOR_";
  ASSERT_EQ(5u, orders.size()) << ::testing::PrintToString(orders);
  EXPECT_EQ(0u, orders[0].find("23 DESCRIBE " + cursor)) << orders[0];
  EXPECT_EQ(0u, orders[1].find("27 MFETCH " + cursor)) << orders[1];
  EXPECT_EQ((std::vector<std::string>{"2 0", "2 0", "2 0"}),
            std::vector<std::string>(orders.begin() + 2, orders.end()));
  disconnect();
  expect_no_ipc_left();
}

// The kernel killed between two replies of rows: the fetch that needs the
// next reply fails with the runtime's text, and nothing waits for ever.
TEST_P(OdbcRoadE2e, AKernelKilledDuringAFetchFailsTheFetch) {
  start_kernel();
  connect_as_the_gateway();
  make_short_rows();
  ASSERT_EQ(SQL_SUCCESS, direct("SELECT N FROM SHORTROWS ORDER BY N")) << why(hstmt);
  SDWORD n = 0;
  SDWORD length = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLBindCol(hstmt, 1, SQL_C_LONG, &n, 0, &length));
  // The first reply holds 250 rows.
  for (int i = 1; i <= 250; ++i) ASSERT_EQ(SQL_SUCCESS, SQLFetch(hstmt)) << i << ": " << why(hstmt);
  EXPECT_EQ(250, n);
  std::vector<sql03_local_part> kernel_objects;
  for (const sql03_connection_record& r : sql03_connection) {
    if (r.state != sql03_state_free && r.state != sql03_state_never_initialised) {
      kernel_objects.push_back(r.local);
    }
  }
  kernel.kill_hard();
  EXPECT_EQ(SQL_ERROR, SQLFetch(hstmt));
  const Error e = stmt_error(hstmt);
  EXPECT_EQ("08S01", e.state) << e.text;
  EXPECT_EQ(-807, e.native);
  EXPECT_NE(std::string::npos, e.text.find("CONNECTION DOWN")) << e.text;
  // The session went with the kernel: the way out still works.
  EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_DROP));
  EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc)) << error_text();
  close();
  EXPECT_EQ(1, apdchkm());
  if (!tcp()) {
    // A killed kernel could remove nothing: its queue and semaphore go here.
    for (const sql03_local_part& k : kernel_objects) {
      msgctl(k.kernel_queue_id, IPC_RMID, nullptr);
      semctl(k.kernel_semid, 0, IPC_RMID);
    }
  }
  expect_no_ipc_left();
}

// Orders are counted from the first CONNECT: CONNECT 1, SET FORMAT 2, the
// CREATE TABLE 3, the COMMIT WORK 4, the parse of the INSERT 5, its
// execute 6.
const char kInsertVisitor[] = "INSERT INTO GUESTBOOK (VISITOR, VISITS) VALUES (?, ?)";

class OdbcExecuteFaultE2e : public OdbcRoadE2e {
 protected:
  // The INSERT of one visitor: its result, and the orders behind the
  // COMMIT WORK that precedes it.
  RETCODE insert_visitor(std::vector<std::string>* orders) {
    connect_as_the_gateway();
    EXPECT_EQ(SQL_SUCCESS, direct(kCreateCollection)) << why(hstmt);
    EXPECT_EQ(SQL_SUCCESS, commit()) << error_text();
    const size_t before = typed_orders().size();
    EXPECT_EQ(SQL_SUCCESS, SQLPrepare(hstmt, text(kInsertVisitor), SQL_NTS)) << why(hstmt);
    static char visitor[41] = "Ada";
    static SDWORD visits = 3;
    static SDWORD nts = SQL_NTS;
    EXPECT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 40, 0,
                                            visitor, 0, &nts));
    EXPECT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 2, SQL_PARAM_INPUT, SQL_C_DEFAULT, SQL_INTEGER,
                                            0, 0, &visits, 0, nullptr));
    const RETCODE rc = SQLExecute(hstmt);
    EXPECT_EQ(SQL_SUCCESS, commit()) << error_text();
    *orders = typed_orders();
    orders->erase(orders->begin(), orders->begin() + static_cast<long>(before));
    return rc;
  }
};

INSTANTIATE_TEST_SUITE_P(Transports, OdbcExecuteFaultE2e,
                         ::testing::Values(Transport::local, Transport::tcp), odbc_e2e::name_of);

TEST_P(OdbcExecuteFaultE2e, ATimeOutOnAnExecuteReconnectsAndSendsTheStatementAgain) {
  start_kernel({"--fault-order", "6", "--fault-code", "700"});
  std::vector<std::string> orders;
  EXPECT_EQ(SQL_SUCCESS, insert_visitor(&orders)) << why(hstmt);
  const std::string parse = "1 INSERT INTO GUESTBOOK (VISITOR, VISITS) VALUES (?, ?) 0";
  EXPECT_EQ((std::vector<std::string>{parse, "2 700", "23 CONNECT 0", "23 SET FORMAT ANSI 0", parse,
                                      "2 0", "0 COMMIT WORK 0"}),
            orders);
  int connects = 0;
  for (const std::string& o : this->orders()) connects += o == "CONNECT 0" ? 1 : 0;
  EXPECT_EQ(2, connects);
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"Ada", "3"}}),
            sqlite_rows("SELECT VISITOR, VISITS FROM GUESTBOOK"));
  disconnect();
  expect_no_ipc_left();
}

TEST_P(OdbcExecuteFaultE2e, AForgottenParseIdOnAnExecuteIsParsedAgain) {
  start_kernel({"--fault-order", "6", "--fault-code", "-8"});
  std::vector<std::string> orders;
  EXPECT_EQ(SQL_SUCCESS, insert_visitor(&orders)) << why(hstmt);
  const std::string parse = "1 INSERT INTO GUESTBOOK (VISITOR, VISITS) VALUES (?, ?) 0";
  EXPECT_EQ((std::vector<std::string>{parse, "2 -8", parse, "2 0", "0 COMMIT WORK 0"}), orders);
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"Ada", "3"}}),
            sqlite_rows("SELECT VISITOR, VISITS FROM GUESTBOOK"));
  disconnect();
  expect_no_ipc_left();
}

}  // namespace
