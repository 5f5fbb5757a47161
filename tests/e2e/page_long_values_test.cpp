// LONG columns in the page generator's query output against the stand-in
// kernel: a LONG text of 10000 characters whole in one cell, a LONG BYTE
// column shown as "LONG" in every form, NULL beside them, and SQL_BYTE
// delivering a LONG BYTE value of 1 MB byte for byte (or ON-ERROR with an
// empty message for NULL).
#include <string>

#include "client/odbc/include/odbc.h"
#include "tests/e2e/page_generator_fixture.h"

namespace {

using page_fixture::PageGenerator;

// A value whose every byte can be told from its neighbours; zero bytes
// included for bytes, printable characters for text.
std::string value_of(size_t n, bool bytes) {
  std::string v(n, ' ');
  for (size_t i = 0; i < n; ++i) {
    const size_t x = i * 7 + i / 251;
    v[i] = bytes ? static_cast<char>(x % 256) : static_cast<char>('0' + x % 75);
  }
  return v;
}

class LongValues : public PageGenerator {
 protected:
  const std::string text = value_of(10000, false);
  const std::string bytes = value_of(1 << 20, true);

  // The rows, the LONG values bound whole through the driver on a
  // connection of the gateway's layer.
  void Tables() {
    Sql({"CREATE TABLE L (ID INTEGER, TXT LONG, BIN LONG BYTE)"});
    Connection* connection = nullptr;
    UCString err[page_fixture::kErr] = {0};
    ASSERT_EQ(1, CmdConnect(&connection, nullptr, nullptr, nullptr, nullptr, nullptr, sizeof err,
                            err));
    HSTMT hstmt = 0;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocStmt(connection->hdbc, &hstmt));
    ASSERT_EQ(SQL_SUCCESS,
              SQLPrepare(hstmt, reinterpret_cast<UCHAR*>(const_cast<char*>(
                                    "INSERT INTO L VALUES (1, ?, ?)")),
                         SQL_NTS));
    SDWORD text_length = static_cast<SDWORD>(text.size());
    SDWORD bytes_length = static_cast<SDWORD>(bytes.size());
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR,
                                            0, 0, const_cast<char*>(text.data()), 0, &text_length));
    ASSERT_EQ(SQL_SUCCESS,
              SQLBindParameter(hstmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 0, 0,
                               const_cast<char*>(bytes.data()), 0, &bytes_length));
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt));
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_DROP));
    ASSERT_EQ(1, DbTransaction(connection, 1, sizeof err, err)) << recording_output::uc_narrow(err);
    CmdDisconnect(connection);
    Sql({"INSERT INTO L VALUES (2, NULL, NULL)"});
  }
};

TEST_F(LongValues, InEveryForm) {
  Start();
  Tables();
  const std::string query = "SELECT ID, TXT, BIN FROM L ORDER BY ID";
  EXPECT_EQ("<TABLE BORDER><TR><TD>ID</TD><TD>TXT</TD><TD>BIN</TD></TR>\n<TR><TD>1</TD><TD>" +
                text + "</TD><TD>LONG</TD></TR>\n<TR><TD>2</TD><TD>?</TD><TD>LONG</TD></TR>\n"
                "</TABLE>",
            Page(kGpgSqlTab, query));
  EXPECT_EQ("1" + text + "LONG2?LONG", Page(kGpgSqlTxt, query));
  Option(kGpgSqlListFormat, "[$BIN|$ID]");
  EXPECT_EQ("[LONG|1][LONG|2]", Page(kGpgSqlList, query));
}

TEST_F(LongValues, RawBytesOfAMegabyte) {
  Start();
  Tables();
  const std::string page = Page(kGpgSqlByte, "SELECT BIN FROM L WHERE ID = 1");
  EXPECT_EQ(bytes.size(), page.size());
  EXPECT_TRUE(page == bytes);
  Option(kGpgSqlOnerror, "E[$SQL_MSG]");
  EXPECT_EQ("E[]", Page(kGpgSqlByte, "SELECT BIN FROM L WHERE ID = 2"));
  EXPECT_EQ(text, Page(kGpgSqlByte, "SELECT TXT FROM L WHERE ID = 1"));
}

}  // namespace
