// The ODBC driver's statements against the real stand-in kernel through
// the real SQL runtime, over local IPC and over TCP: CREATE TABLE run at
// once; a prepared INSERT executed for several rows with the gateway's
// bindings (texts with SQL_NTS and NULL by SQL_NULL_DATA, SQL_C_DEFAULT
// into INTEGER, SQL_C_BIT into SMALLINT, "12,5" into a FIXED column), the
// rows in the kernel's SQLite file equal to what was bound; the gateway's
// delete of its administration rows with five parameters touching two
// rows, then none, both SQL_SUCCESS; an unknown table refused by
// SQLPrepare with S0002; a DROP TABLE taken back by SQLTransact; a query
// declared, executed and prepared again while its cursor is open, also
// for update and for reuse. The kernel's log shows one parse per prepare
// and one execute per SQLExecute.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/odbc_driver_fixture.h"

namespace {

using odbc_e2e::text;
using odbc_e2e::Transport;

// The gateway's administration table with the kinds of columns its
// bindings reach.
constexpr char create_table[] =
    "CREATE TABLE DEADM (DocumentURL CHAR(180), Servernode CHAR(18), ServerDb CHAR(18), "
    "Username CHAR(18), Password CHAR(24), ActionNumber INTEGER, Checked SMALLINT, "
    "Amount FIXED(5,1), Remark CHAR(20))";
constexpr char insert_row[] =
    "INSERT INTO DEADM (DocumentURL, Servernode, ServerDb, Username, Password, ActionNumber, "
    "Checked, Amount, Remark) VALUES (?,?,?,?,?,?,?,?,?)";
constexpr char delete_rows[] =
    "DELETE FROM DEADM WHERE ((DocumentURL = ?)\t\t\t\t\t\t\t\t\t  AND (Servernode = ?)"
    "\t\t\t\t\t\t\t\t\t  AND (ServerDb = ?)\t\t\t\t\t\t\t\t\t  AND (Username = ?)"
    "\t\t\t\t\t\t\t\t\t  AND (Password = ?))";

struct Row {
  std::string url, node, db, user, password;
  int32_t action;
  unsigned char checked;
  std::string amount;  // a text with a decimal comma, as a form gives it
  bool remark_null;
  std::string remark;
};

class OdbcStatementsE2e : public odbc_e2e::DriverKernel {
 protected:
  void connect() {
    start_kernel();
    connect_as_the_gateway();
  }
  void end() {
    disconnect();
    expect_no_ipc_left();
  }

  // Inserts the rows through one prepared statement, bound once, the
  // values changed in the bound buffers between the executions.
  void insert(const std::vector<Row>& rows) {
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(hstmt, text(insert_row), SQL_NTS)) << why(hstmt);
    char url[181], node[19], db[19], user[19], password[25], amount[16], remark[21];
    SDWORD action = 0;
    unsigned char checked = 0;
    SDWORD nts = SQL_NTS, zero = 0, remark_length = SQL_NTS;
    bind_char(1, url, 180, &nts);
    bind_char(2, node, 18, &nts);
    bind_char(3, db, 18, &nts);
    bind_char(4, user, 18, &nts);
    bind_char(5, password, 24, &nts);
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 6, SQL_PARAM_INPUT, SQL_C_DEFAULT, SQL_INTEGER,
                                            0, 0, &action, 0, &zero));
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 7, SQL_PARAM_INPUT, SQL_C_BIT, SQL_SMALLINT, 0,
                                            0, &checked, 0, &zero));
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 8, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 5,
                                            1, amount, 0, &nts));
    bind_char(9, remark, 20, &remark_length);
    for (const Row& r : rows) {
      copy(url, r.url);
      copy(node, r.node);
      copy(db, r.db);
      copy(user, r.user);
      copy(password, r.password);
      copy(amount, r.amount);
      copy(remark, r.remark);
      action = r.action;
      checked = r.checked;
      remark_length = r.remark_null ? SQL_NULL_DATA : SQL_NTS;
      ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt)) << why(hstmt);
      SDWORD count = -1;
      EXPECT_EQ(SQL_SUCCESS, SQLRowCount(hstmt, &count));
      EXPECT_EQ(1, count);
    }
  }
  void bind_char(UWORD n, char* buffer, UDWORD size, SDWORD* length) {
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, size,
                                            0, buffer, 0, length));
  }
  template <size_t N>
  static void copy(char (&buffer)[N], const std::string& value) {
    ASSERT_LT(value.size(), N);
    std::memcpy(buffer, value.c_str(), value.size() + 1);
  }

  // The rows of the administration table in the kernel's file.
  std::vector<std::vector<std::string>> stored_rows() {
    return sqlite_rows(
        "SELECT DocumentURL, Servernode, ServerDb, Username, Password, ActionNumber, Checked, "
        "Amount, Remark FROM DEADM ORDER BY rowid");
  }
  size_t orders_so_far() const { return typed_orders().size(); }
  std::vector<std::string> orders_since(size_t n) const {
    std::vector<std::string> all = typed_orders();
    return std::vector<std::string>(all.begin() + static_cast<ptrdiff_t>(std::min(n, all.size())),
                                    all.end());
  }
  // The orders of one message type since the n-th.
  size_t count_since(size_t n, const std::string& type) const {
    size_t count = 0;
    for (const std::string& o : orders_since(n)) count += o.rfind(type + " ", 0) == 0;
    return count;
  }
};

INSTANTIATE_TEST_SUITE_P(Transports, OdbcStatementsE2e,
                         ::testing::Values(Transport::local, Transport::tcp), odbc_e2e::name_of);

TEST_P(OdbcStatementsE2e, RowsInsertedWithTheGatewaysBindingsAndDeletedByFiveParameters) {
  connect();
  ASSERT_EQ(SQL_SUCCESS, direct(create_table)) << why(hstmt);
  ASSERT_EQ(SQL_SUCCESS, SQLTransact(henv, hdbc, SQL_COMMIT)) << error_text();

  const std::vector<Row> rows = {
      {"http://host/forms/a.html", "", "LORVADB", "DEUSER", "abcdefghijklmnopqrstuvwx", 1, 1,
       "12,5", false, "first"},
      {"http://host/forms/a.html", "", "LORVADB", "DEUSER", "abcdefghijklmnopqrstuvwx", 1, 0,
       "0,1", true, ""},
      {"http://host/forms/b.html", "", "LORVADB", "DEUSER", "abcdefghijklmnopqrstuvwx", 7, 1,
       "-3", false, "other form"},
  };
  size_t before = orders_so_far();
  insert(rows);
  EXPECT_EQ(1u, count_since(before, "1")) << "one parse for the prepare";
  EXPECT_EQ(rows.size(), count_since(before, "2")) << "one execute per SQLExecute";
  ASSERT_EQ(SQL_SUCCESS, SQLTransact(henv, hdbc, SQL_COMMIT)) << error_text();
  const std::vector<std::string> a = {"http://host/forms/a.html", "", "LORVADB", "DEUSER",
                                     "abcdefghijklmnopqrstuvwx"};
  std::vector<std::string> b = a;
  b[0] = "http://host/forms/b.html";
  const auto row = [](std::vector<std::string> r, std::vector<std::string> more) {
    r.insert(r.end(), more.begin(), more.end());
    return r;
  };
  EXPECT_EQ((std::vector<std::vector<std::string>>{row(a, {"1", "1", "12.5", "first"}),
                                                   row(a, {"1", "0", "0.1", "NULL"}),
                                                   row(b, {"7", "1", "-3", "other form"})}),
            stored_rows());

  // The delete of the administration rows: two rows, then none; both
  // SQL_SUCCESS, with their counts.
  before = orders_so_far();
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(hstmt, text(delete_rows), SQL_NTS)) << why(hstmt);
  char url[181] = "http://host/forms/a.html";
  char node[19] = "";
  char db[19] = "LORVADB";
  char user[19] = "DEUSER";
  char password[25] = "abcdefghijklmnopqrstuvwx";
  SDWORD nts = SQL_NTS;
  SQLFreeStmt(hstmt, SQL_RESET_PARAMS);
  bind_char(1, url, 180, &nts);
  bind_char(2, node, 18, &nts);
  bind_char(3, db, 18, &nts);
  bind_char(4, user, 18, &nts);
  bind_char(5, password, 24, &nts);
  SDWORD count = -1;
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt)) << why(hstmt);
  EXPECT_EQ(SQL_SUCCESS, SQLRowCount(hstmt, &count));
  EXPECT_EQ(2, count);
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt)) << why(hstmt);
  EXPECT_EQ(SQL_SUCCESS, SQLRowCount(hstmt, &count));
  EXPECT_EQ(0, count);
  EXPECT_EQ(1u, count_since(before, "1"));
  EXPECT_EQ(2u, count_since(before, "2"));
  ASSERT_EQ(SQL_SUCCESS, SQLTransact(henv, hdbc, SQL_COMMIT)) << error_text();
  EXPECT_EQ((std::vector<std::vector<std::string>>{row(b, {"7", "1", "-3", "other form"})}),
            stored_rows());
  end();
}

TEST_P(OdbcStatementsE2e, UnknownTableAndADropTableTakenBack) {
  connect();
  ASSERT_EQ(SQL_SUCCESS, direct(create_table)) << why(hstmt);
  ASSERT_EQ(SQL_SUCCESS, SQLTransact(henv, hdbc, SQL_COMMIT)) << error_text();

  EXPECT_EQ(SQL_ERROR, SQLPrepare(hstmt, text("DELETE FROM NOSUCH WHERE a = ?"), SQL_NTS));
  const Error d = stmt_error(hstmt);
  EXPECT_EQ("S0002", d.state) << d.text;
  EXPECT_EQ(-4004, d.native);
  EXPECT_EQ(0u, d.text.find("[NORDAXIS][ZUREZIZ A][CORVAN]Base table not found;-4004 ")) << d.text;

  ASSERT_EQ(SQL_SUCCESS, direct("drop table DEADM")) << why(hstmt);
  EXPECT_EQ(SQL_SUCCESS, SQLTransact(henv, hdbc, SQL_ROLLBACK)) << error_text();
  // The table is back: an insert into it prepares.
  EXPECT_EQ(SQL_SUCCESS, SQLPrepare(hstmt, text(insert_row), SQL_NTS)) << why(hstmt);
  EXPECT_EQ(0u, stored_rows().size());
  end();
  const std::vector<std::string> orders = typed_orders();
  EXPECT_NE(orders.end(), std::find(orders.begin(), orders.end(), "0 DROP TABLE DEADM 0"));
  EXPECT_NE(orders.end(),
            std::find(orders.begin(), orders.end(), "1 DELETE FROM NOSUCH WHERE A = ? -4004"));
}

TEST_P(OdbcStatementsE2e, AQueryDeclaredExecutedAndPreparedAgainWhileItsCursorIsOpen) {
  connect();
  ASSERT_EQ(SQL_SUCCESS, direct("CREATE TABLE T (A CHAR(5), B INTEGER)")) << why(hstmt);
  ASSERT_EQ(SQL_SUCCESS, direct("INSERT INTO T (A, B) VALUES ('x', 1)")) << why(hstmt);
  UCHAR name[20];
  SWORD length = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLGetCursorName(hstmt, name, sizeof name, &length));
  const std::string cursor = reinterpret_cast<char*>(name);
  // Declared for update and for reuse, which the kernel takes and passes
  // over. The options wait for a statement that is not executed.
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_CLOSE));
  ASSERT_EQ(SQL_SUCCESS, SQLSetStmtOption(hstmt, SQL_CONCURRENCY, SQL_CONCUR_LOCK)) << why(hstmt);
  ASSERT_EQ(SQL_SUCCESS, SQLSetStmtOption(hstmt, SQL_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN))
      << why(hstmt);
  const size_t before = orders_so_far();
  ASSERT_EQ(SQL_SUCCESS, direct("SELECT A, B FROM T")) << why(hstmt);
  SWORD columns = 0;
  EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(hstmt, &columns));
  EXPECT_EQ(2, columns);
  // The cursor is open: the query prepared again is declared under the
  // same name once its first declaration has gone, and runs again.
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(hstmt, text("SELECT A FROM T"), SQL_NTS)) << why(hstmt);
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt)) << why(hstmt);
  // A new name on the prepared query declares it again under that name.
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_CLOSE)) << why(hstmt);
  ASSERT_EQ(SQL_SUCCESS, SQLSetCursorName(hstmt, text("FORMS"), SQL_NTS)) << why(hstmt);
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt)) << why(hstmt);
  ASSERT_EQ(SQL_SUCCESS, SQLGetCursorName(hstmt, name, sizeof name, &length));
  EXPECT_STREQ("FORMS", reinterpret_cast<char*>(name));
  end();
  const std::vector<std::string> orders = orders_since(before);
  const std::vector<std::string> expected = {
      "0 DROP PARSEID 0",  // the INSERT's parse id
      "1 DECLARE \"" + cursor + "\" CURSOR FOR SELECT A, B FROM T FOR UPDATE FOR REUSE 0",
      "0 DESCRIBE 0",
      "2 0",
      "0 DROP PARSEID 0",
      "1 DECLARE \"" + cursor + "\" CURSOR FOR SELECT A FROM T FOR UPDATE FOR REUSE 0",
      "0 DESCRIBE 0",
      "2 0",
      "1 CLOSE \"" + cursor + "\" 0",
      "2 0",
      "0 DROP PARSEID 0",
      "1 DECLARE \"FORMS\" CURSOR FOR SELECT A FROM T FOR UPDATE FOR REUSE 0",
      "0 DESCRIBE 0",
      "2 0",
  };
  ASSERT_GE(orders.size(), expected.size());
  EXPECT_EQ(expected, std::vector<std::string>(orders.begin(),
                                               orders.begin() + static_cast<ptrdiff_t>(expected.size())));
}

}  // namespace
