// The statements on the data-entry administration table over the fake
// driver: the exact prepared texts with the binds of every column (types,
// sizes, NULL rules, the cryptname), the row count of a delete, the queries'
// answers and empty registrations, both ways of finding a field's column,
// and the statement of every path dropped.
#include "gateway/db/admin_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gateway/db/odbc_calls.h"
#include "gateway/db/stored_password.h"
#include "gateway/db/tests/db_fixture.h"

namespace {

using db_fixture::DbTest;
using db_fixture::Described;
using db_fixture::S;
using db_fixture::U;
using fake_odbc::Column;
using fake_odbc::ResultSet;
using fake_odbc::text;

// The texts as the table's statements must read, tabs and blanks included.
const std::string kInsert =
    "INSERT INTO DEADM (DocumentURL,\t\t\t\t       ActionNumber,\t\t\t\t       "
    "FormFieldName,\t\t\t\t       TableName,\t\t\t\t       TableFieldName,\t\t\t\t       "
    "TableFieldType,\t\t\t\t       TableFieldLength,\t\t\t\t       TableFieldDec,\t\t\t\t"
    "       BooleanTrueValue,\t\t\t\t       DateTimeFormat,\t\t\t\t       Servernode,"
    "\t\t\t\t       ServerDb,\t\t\t\t       Username,\t\t\t\t       Password) VALUES"
    "\t\t\t\t       (?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
// Five markers and no ActionNumber: a delete takes the rows of all actions of the URL that were
// registered under this login. The password is compared in its scrambled form, which works because
// equal passwords scramble to equal bytes.
const std::string kDelete =
    "DELETE FROM DEADM WHERE ((DocumentURL = ?)\t\t\t\t\t\t\t\t\t  AND (Servernode = ?)"
    "\t\t\t\t\t\t\t\t\t  AND (ServerDb = ?)\t\t\t\t\t\t\t\t\t  AND (Username = ?)\t\t\t\t"
    "\t\t\t\t\t  AND (Password = ?))";
// The insert writes the table name again with each form field, so one form and action can own many
// rows with the same TableName; DISTINCT folds them into one.
const std::string kTablename =
    "SELECT DISTINCT TableName\t\t\t\t FROM DEADM WHERE ((DocumentURL = ?)\t\t\t\t       "
    "        AND (ActionNumber = ?))";
// The order of the four selected columns is also the order of the binds and of the checks for
// empty values, so a change here has to be followed in the rows and sizes of the DbId test.
const std::string kDbId =
    "SELECT DISTINCT Servernode, ServerDb, Username, Password\t\t\t\t\tFROM DEADM WHERE "
    "((DocumentURL = ?)\t\t\t\t\t\t\t\t\t  AND (ActionNumber = ?))";
// Four markers, one result column. The two blanks after the last AND belong to the text: the tests
// compare whole strings, so a changed blank or tab fails them.
const std::string kFieldByValue =
    "SELECT DISTINCT TableFieldName\t\t\t\t\tFROM DEADM WHERE ((DocumentURL = ?)\t\t\t\t\t"
    "  AND (ActionNumber = ?)\t\t\t\t\t  AND (FormFieldName = ?)\t\t\t\t\t  AND  "
    "(BooleanTrueValue = ?))";
// Three markers, the same as the first three of kFieldByValue, and three result columns. The true
// value is selected here instead of being compared.
const std::string kFieldByName =
    "SELECT DISTINCT TableFieldName,\t\t\t\t\t BooleanTrueValue,\t\t\t\t\t DateTimeFormat\t"
    "\t\t\t\tFROM DEADM WHERE ((DocumentURL = ?)\t\t\t\t\t  AND (ActionNumber = ?)\t\t\t\t"
    "\t  AND (FormFieldName = ?))";

// The expected cryptname of a password. The scramble takes no key, so a test can compute the bytes
// on its own and compare them with what was bound.
std::string Crypt(const std::string& password) {
  char out[kCryptnameTextSize];
  ascuc_pencrypt(sizeof out, out, U(password).data());
  // The length is given explicitly, so the string has 24 bytes whatever they are, and the zero
  // byte that ascuc_pencrypt puts behind them stays out.
  return std::string(out, 24);
}

// Shared ground of the tests: an open connection, access to what the fake driver recorded, and
// builders for result sets and for an insert. The recorded calls pile up during a test, so a test
// that runs several operations picks its statement by index.
class AdminTableTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    conn = Connect();
    ASSERT_NE(nullptr, conn);
  }
  // The parameters of execution i and the text prepared for it.
  static std::vector<std::string> Executed(size_t i = 0) {
    // One string for each parameter: its number, the C type, the SQL type with the column size,
    // then the length indicator and the value. So "1 char>1(180) nts 'f.htm'" is parameter 1,
    // bound as zero-terminated text to a CHAR of 180. An index without an execution makes at()
    // throw, which fails the test.
    return Described(fake_odbc::calls("SQLExecute").at(i).params);
  }
  static std::string Prepared(size_t i = 0) {
    return fake_odbc::calls("SQLPrepare").at(i).texts.at(0);
  }
  // A result set of the given number of columns, named C0, C1 and so on. Empty rows give a query
  // that runs well but whose first fetch finds nothing, which is how the tests play an
  // unregistered form.
  static ResultSet Rows(size_t columns, std::vector<std::vector<fake_odbc::Value>> rows) {
    ResultSet rs;
    for (size_t i = 0; i < columns; ++i) rs.columns.push_back(Column{"C" + std::to_string(i)});
    rs.rows = std::move(rows);
    return rs;
  }

  // An insert with the varying arguments exposed: URL, field length, true value and node. The rest
  // is fixed, among it action 1, decimals 0, an empty format and the password "secret".
  int Insert(const std::string& url, int32_t length, const std::string& truth,
             const UCString* node, UCString* err) {
    return DbAdmInsert(conn, U(url).data(), 1, U("name").data(), U("COLL1").data(),
                       U("NAME").data(), U("CHAR").data(), length, 0, U(truth).data(),
                       U("").data(), node, U("DB1").data(), U("DEUSER").data(),
                       U("secret").data(), kErr, err);
  }

  static constexpr uint16_t kErr = 1002;
  Connection* conn = nullptr;
};

// Shows the two treatments of missing values side by side: a length or decimals of 0 and an empty
// true value or format are bound as NULL, while a NULL node is bound as an empty text. The delete
// compares the node with = and so relies on this, because a NULL column would match no comparison.
TEST_F(AdminTableTest, InsertBindsEveryColumnWithItsSizeAndNullRule) {
  UCString err[kErr] = {0};
  const std::string url200(200, 'u');
  ASSERT_EQ(1, Insert(url200, 0, "", nullptr, err)) << S(err);
  EXPECT_EQ(kInsert, Prepared());
  // The statement text is passed as zero-terminated, without a counted length.
  EXPECT_EQ(SQL_NTS, fake_odbc::calls("SQLPrepare")[0].args.at(1));
  const std::string crypt = Crypt("secret");
  EXPECT_EQ((std::vector<std::string>{
                "1 char>1(180) nts '" + std::string(180, 'u') + "'",  // 200 sent as 180
                "2 default>4(0) 1",
                "3 char>1(20) nts 'name'",
                "4 char>1(18) nts 'COLL1'",
                "5 char>1(18) nts 'NAME'",
                "6 char>1(12) nts 'CHAR'",
                "7 default>4(0) NULL",  // length 0
                "8 default>4(0) NULL",  // decimals 0
                "9 char>1(32) NULL",    // empty true value
                "10 char>1(8) NULL",    // empty format
                "11 char>1(18) nts ''",  // a NULL node stays an empty text
                "12 char>1(18) nts 'DB1'",
                "13 char>1(18) nts 'DEUSER'",
                "14 char>1(24) nts '" + crypt + "'",
            }),
            Executed());
  ASSERT_EQ(24u, crypt.size());
  // The range leaves out the zero byte and the blank. The cryptname is bound as zero-terminated
  // text, so a zero byte inside it would cut it short, and a blank at its end could be lost in a
  // CHAR column.
  for (unsigned char b : crypt) EXPECT_TRUE(b >= 0x21 && b <= 0x7E);
  EXPECT_EQ(std::string::npos, crypt.find("secret"));
  EXPECT_EQ(0u, fake_odbc::count("SQLTransact"));  // no commit
  ExpectAllDropped();
}

// Each text is longer than its column, apart from the URL and the password, and is cut without an
// error: 25 characters become 20 for the form field and 18 for table and column, and the 16 of
// CHARACTERVARYING become 12. Length 30 and decimals 2 are not 0 and so arrive as numbers.
TEST_F(AdminTableTest, InsertCutsEveryTextToItsColumn) {
  UCString err[kErr] = {0};
  ASSERT_EQ(1, DbAdmInsert(conn, U("f.htm").data(), 7, U(std::string(25, 'f')).data(),
                           U(std::string(25, 't')).data(), U(std::string(25, 'c')).data(),
                           U("CHARACTERVARYING").data(), 30, 2, U(std::string(40, 'v')).data(),
                           U("ISO8601XX").data(), U(std::string(30, 'n')).data(),
                           U(std::string(30, 'd')).data(), U(std::string(30, 'e')).data(),
                           U(" secret ").data(), kErr, err))
      << S(err);
  EXPECT_EQ((std::vector<std::string>{
                "1 char>1(180) nts 'f.htm'",
                "2 default>4(0) 7",
                "3 char>1(20) nts '" + std::string(20, 'f') + "'",
                "4 char>1(18) nts '" + std::string(18, 't') + "'",
                "5 char>1(18) nts '" + std::string(18, 'c') + "'",
                "6 char>1(12) nts 'CHARACTERVAR'",
                "7 default>4(0) 30",
                "8 default>4(0) 2",
                "9 char>1(32) nts '" + std::string(32, 'v') + "'",
                "10 char>1(8) nts 'ISO8601X'",
                "11 char>1(18) nts '" + std::string(18, 'n') + "'",
                "12 char>1(18) nts '" + std::string(18, 'd') + "'",
                "13 char>1(18) nts '" + std::string(18, 'e') + "'",
                "14 char>1(24) nts '" + Crypt("secret") + "'",  // blanks trimmed
            }),
            Executed());
}

// The delete succeeds only when the driver reports at least one row. A count of -1, which ODBC
// uses for an unknown number, is treated like 0.
TEST_F(AdminTableTest, DeleteComparesTheScrambledPasswordAndNeedsARow) {
  struct Case {
    SDWORD rows;
    int result;
    std::string message;
  };
  const Case cases[] = {{2, 1, ""}, {1, 1, ""}, {0, 0, "SQL : No Data Found"},
                        {-1, 0, "SQL : No Data Found"}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.rows);
    ResultSet rs;
    rs.row_count = c.rows;
    fake_odbc::queue_result(rs);
    UCString err[kErr] = {0};
    // The trailing blank in the password is deliberate: it is trimmed before scrambling, so the
    // bound value has to equal the cryptname of "secret".
    ASSERT_EQ(c.result, DbAdmDelete(conn, U("f.htm").data(), nullptr, U("DB1").data(),
                                    U("DEUSER").data(), U("secret ").data(), kErr, err));
    EXPECT_EQ(c.message, S(err));
    EXPECT_EQ(kDelete, Prepared(i));
    EXPECT_EQ((std::vector<std::string>{
                  "1 char>1(180) nts 'f.htm'",
                  "2 char>1(18) nts ''",
                  "3 char>1(18) nts 'DB1'",
                  "4 char>1(18) nts 'DEUSER'",
                  "5 char>1(24) nts '" + Crypt("secret") + "'",
              }),
              Executed(i));
    // The calls of earlier cases stay recorded, so i + 1 means one row count for each delete.
    EXPECT_EQ(i + 1, fake_odbc::count("SQLRowCount"));
    ExpectAllDropped();
  }
}

// All arguments may be NULL. The URL then goes out as an empty text and not as SQL NULL, and the
// delete fails through its row count of 0, not through a check of its arguments.
TEST_F(AdminTableTest, DeleteOfAnEmptyUrlStillBindsItAsText) {
  ResultSet rs;
  rs.row_count = 0;
  fake_odbc::queue_result(rs);
  UCString err[kErr] = {0};
  EXPECT_EQ(0, DbAdmDelete(conn, nullptr, nullptr, nullptr, nullptr, nullptr, kErr, err));
  EXPECT_EQ("SQL : No Data Found", S(err));
  EXPECT_EQ("1 char>1(180) nts ''", Executed().at(0));
}

TEST_F(AdminTableTest, TablenameOfARegisteredAndAnUnregisteredForm) {
  // Two different table names for one form and action: the first row decides and the second is
  // ignored.
  fake_odbc::queue_result(Rows(1, {{text("COLL1")}, {text("OTHER")}}));
  UCString table[200];
  UCString err[kErr] = {0};
  ASSERT_EQ(1, DbAdmGetTablename(conn, U("f.htm").data(), 1, sizeof table, table, kErr, err));
  EXPECT_EQ("COLL1", S(table));
  EXPECT_EQ(kTablename, Prepared());
  EXPECT_EQ((std::vector<std::string>{"1 char>1(180) nts 'f.htm'", "2 default>4(0) 1"}),
            Executed());
  auto binds = fake_odbc::calls("SQLBindCol");
  ASSERT_EQ(1u, binds.size());
  // The handle is compared with itself, since its value does not matter here. What is tested is
  // column 1 fetched as characters into 19 bytes, that is 18 characters and a zero byte.
  EXPECT_EQ((std::vector<int64_t>{binds[0].args[0], 1, SQL_C_CHAR, 19}), binds[0].args);

  // Unregistered: no row.
  fake_odbc::queue_result(Rows(1, {}));
  // A marker text in the out buffer shows that a lookup without a row leaves the caller's buffer
  // as it was.
  uc_ascstrcpy(table, "kept");
  EXPECT_EQ(0, DbAdmGetTablename(conn, U("none.htm").data(), 1, sizeof table, table, kErr, err));
  EXPECT_EQ("SQL : No Data Found", S(err));
  EXPECT_EQ("kept", S(table));

  // Registered without a table name.
  for (const auto& value : {fake_odbc::null_value(), text("")}) {
    // A row exists but its name is NULL or empty. Both get the same message, which differs from
    // that of an unregistered form, so a caller can tell the two apart.
    fake_odbc::queue_result(Rows(1, {{value}}));
    EXPECT_EQ(0, DbAdmGetTablename(conn, U("f.htm").data(), 1, sizeof table, table, kErr, err));
    EXPECT_EQ("Internal Error : Empty TableName in DEADM", S(err));
  }

  // The caller's size bounds the copy.
  fake_odbc::queue_result(Rows(1, {{text("COLLECTION")}}));
  // The size counts bytes, and a character takes two: 10 bytes hold 4 characters and the
  // terminator, so COLLECTION comes back as COLL. The cut is no failure; the call still gives 1.
  uctext::Guarded small(10);
  ASSERT_EQ(1, DbAdmGetTablename(conn, U("f.htm").data(), 1, 10, small.data(), kErr, err));
  EXPECT_EQ("COLL", S(small.data()));
  EXPECT_TRUE(small.guard_intact());
  ExpectAllDropped();
}

// The stored value is the cryptname, and the caller gets the plain password back. DbAdmGetDbId
// takes no buffer sizes, so the guarded buffers of exactly kDeadmLoginSize check that it stays
// within that room.
TEST_F(AdminTableTest, DbIdRestoresThePasswordAndChecksEveryValue) {
  const auto crypt = text(Crypt("secret"));
  fake_odbc::queue_result(Rows(4, {{text("host"), text("DB1"), text("DEUSER"), crypt}}));
  uctext::Guarded node(kDeadmLoginSize), db(kDeadmLoginSize), user(kDeadmLoginSize),
      password(kDeadmLoginSize);
  UCString err[kErr] = {0};
  ASSERT_EQ(1, DbAdmGetDbId(conn, U("f.htm").data(), 1, node.data(), db.data(), user.data(),
                            password.data(), kErr, err))
      << S(err);
  EXPECT_EQ("host", S(node.data()));
  EXPECT_EQ("DB1", S(db.data()));
  EXPECT_EQ("DEUSER", S(user.data()));
  EXPECT_EQ("secret", S(password.data()));
  EXPECT_EQ("", S(err));
  EXPECT_EQ(kDbId, Prepared());
  EXPECT_EQ((std::vector<std::string>{"1 char>1(180) nts 'f.htm'", "2 default>4(0) 1"}),
            Executed());
  std::vector<int64_t> sizes;
  for (const auto& c : fake_odbc::calls("SQLBindCol")) sizes.push_back(c.args.at(3));
  // Node, database and user need 18 characters and a zero byte; the password column needs 25
  // because it holds the 24-byte cryptname, not the password.
  EXPECT_EQ((std::vector<int64_t>{19, 19, 19, 25}), sizes);

  // The checks in their order; no message shows the password or its
  // cryptname.
  struct Case {
    std::vector<fake_odbc::Value> row;
    std::string message;
  };
  const auto null = fake_odbc::null_value();
  // Each row is filled up to the value under test, so its message proves that the checks before it
  // passed. With all four NULL the node is reported, as it is checked first. An empty node is also
  // what the insert stores for a NULL one, so such a registration is refused here.
  const std::vector<Case> cases = {
      {{text(""), text("DB1"), text("DEUSER"), crypt}, "Internal Error : Empty Servernode in DEADM"},
      {{null, null, null, null}, "Internal Error : Empty Servernode in DEADM"},
      {{text("h"), null, text("DEUSER"), crypt}, "Internal Error : Empty ServerDb in DEADM"},
      {{text("h"), text("DB1"), text(""), crypt}, "Internal Error : Empty UserName in DEADM"},
      {{text("h"), text("DB1"), text("DEUSER"), null}, "Internal Error : Empty Password in DEADM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    fake_odbc::queue_result(Rows(4, {c.row}));
    EXPECT_EQ(0, DbAdmGetDbId(conn, U("f.htm").data(), 1, node.data(), db.data(), user.data(),
                              password.data(), kErr, err));
    EXPECT_EQ(c.message, S(err));
  }
  fake_odbc::queue_result(Rows(4, {}));
  EXPECT_EQ(0, DbAdmGetDbId(conn, U("f.htm").data(), 1, node.data(), db.data(), user.data(),
                            password.data(), kErr, err));
  EXPECT_EQ("SQL : No Data Found", S(err));
  // Checked after the failing calls too, so the guards cover these paths as well as the successful
  // one.
  EXPECT_TRUE(node.guard_intact() && db.guard_intact() && user.guard_intact() &&
              password.guard_intact());
  ExpectAllDropped();
}

// On this path the call gives 1 without writing the true value or the format, so a caller that
// reads them afterwards sees its own earlier contents.
TEST_F(AdminTableTest, FieldInfoFindsAnOptionByItsValue) {
  // A radio group registered with red and blue in two columns: the value
  // blue finds blue's column; true value and format stay as they were.
  fake_odbc::queue_result(Rows(1, {{text("C_BLUE")}}));
  UCString column[40], truth[70], format[20];
  uc_ascstrcpy(truth, "untouched");
  uc_ascstrcpy(format, "untouched");
  UCString err[kErr] = {0};
  ASSERT_EQ(1, DbAdmGetFieldInfo(conn, U("f.htm").data(), 1, U("colour").data(),
                                 U("blue").data(), sizeof column, column, sizeof truth, truth,
                                 sizeof format, format, kErr, err))
      << S(err);
  EXPECT_EQ("C_BLUE", S(column));
  EXPECT_EQ("untouched", S(truth));
  EXPECT_EQ("untouched", S(format));
  // A hit by value ends the search: the query by name is not even prepared.
  ASSERT_EQ(1u, fake_odbc::count("SQLPrepare"));
  EXPECT_EQ(kFieldByValue, Prepared());
  EXPECT_EQ((std::vector<std::string>{"1 char>1(180) nts 'f.htm'", "2 default>4(0) 1",
                                      "3 char>1(20) nts 'colour'", "4 char>1(32) nts 'blue'"}),
            Executed());
  ExpectAllDropped();
}

// The fake driver hands out queued results in order, one for each execution, so the empty set
// answers the query by value and the second set the query by name.
TEST_F(AdminTableTest, FieldInfoFindsAnyOtherFieldByItsName) {
  // The first query finds nothing; the second, on the same statement, gives
  // the column with an empty true value and the format.
  fake_odbc::queue_result(Rows(1, {}));
  fake_odbc::queue_result(Rows(3, {{text("NAME"), fake_odbc::null_value(), text("ISO")}}));
  UCString column[40], truth[70], format[20];
  uc_ascstrcpy(truth, "untouched");
  UCString err[kErr] = {0};
  ASSERT_EQ(1, DbAdmGetFieldInfo(conn, U("f.htm").data(), 1, U("name").data(), U("").data(),
                                 sizeof column, column, sizeof truth, truth, sizeof format,
                                 format, kErr, err))
      << S(err);
  EXPECT_EQ("NAME", S(column));
  EXPECT_EQ("", S(truth));
  EXPECT_EQ("ISO", S(format));
  ASSERT_EQ(2u, fake_odbc::count("SQLPrepare"));
  EXPECT_EQ(kFieldByValue, Prepared(0));
  EXPECT_EQ(kFieldByName, Prepared(1));
  auto prepares = fake_odbc::calls("SQLPrepare");
  EXPECT_EQ(prepares[0].args.at(0), prepares[1].args.at(0));  // one statement
  // An empty submitted value is NULL and matches no row.
  EXPECT_EQ("4 char>1(32) NULL", Executed(0).at(3));
  auto second = Executed(1);
  // ODBC keeps parameter bindings on a statement when a new text is prepared, so the fourth one of
  // the first query may still be listed. The second text has three markers, so the first three
  // count.
  second.resize(3);
  EXPECT_EQ((std::vector<std::string>{"1 char>1(180) nts 'f.htm'", "2 default>4(0) 1",
                                      "3 char>1(20) nts 'name'"}),
            second);
  std::vector<int64_t> sizes;
  for (const auto& c : fake_odbc::calls("SQLBindCol")) sizes.push_back(c.args.at(3));
  // The first 19 belongs to the query by value; 19, 33 and 9 belong to the query by name: 18, 32
  // and 8 characters, each with a zero byte.
  EXPECT_EQ((std::vector<int64_t>{19, 19, 33, 9}), sizes);

  // A field registered with a true value, found by its name.
  fake_odbc::queue_result(Rows(1, {}));
  fake_odbc::queue_result(Rows(3, {{text("NEWS"), text("yes"), text("ISO")}}));
  // The submitted "no" matches no registered value, so the field is found by name and its true
  // value "yes" is handed back beside it, for the caller to compare.
  ASSERT_EQ(1, DbAdmGetFieldInfo(conn, U("f.htm").data(), 1, U("news").data(), U("no").data(),
                                 sizeof column, column, sizeof truth, truth, sizeof format,
                                 format, kErr, err));
  EXPECT_EQ("NEWS", S(column));
  EXPECT_EQ("yes", S(truth));
  ExpectAllDropped();
}

TEST_F(AdminTableTest, FieldInfoFailures) {
  struct Case {
    const char* what;
    std::vector<ResultSet> results;
    std::string message;
  };
  const auto null = fake_odbc::null_value();
  // A row found by value but without a column name fails at once and does not lead on to the query
  // by name, so that case queues a single result. In the last case the true value is NULL as well,
  // yet the message names the format: an empty true value is allowed, an empty format is not.
  const std::vector<Case> cases = {
      {"found by value without a column name", {Rows(1, {{null}})},
       "Internal Error : Empty TableFieldName in DEADM"},
      {"not registered", {Rows(1, {}), Rows(3, {})}, "SQL : No Data Found"},
      {"found by name without a column name",
       {Rows(1, {}), Rows(3, {{text(""), text("x"), text("ISO")}})},
       "Internal Error : Empty TableFieldName in DEADM"},
      {"found by name without a format", {Rows(1, {}), Rows(3, {{text("C"), null, null}})},
       "Internal Error : Empty DateTimeFormat in DEADM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A case has to use up exactly what it queues, because a result left over would answer the
    // first query of the next case.
    for (const ResultSet& rs : c.results) fake_odbc::queue_result(rs);
    UCString column[40], truth[70], format[20];
    UCString err[kErr] = {0};
    EXPECT_EQ(0, DbAdmGetFieldInfo(conn, U("f.htm").data(), 1, U("f").data(), U("v").data(),
                                   sizeof column, column, sizeof truth, truth, sizeof format,
                                   format, kErr, err));
    EXPECT_EQ(c.message, S(err));
  }
  ExpectAllDropped();
}

// Runs each operation against a failure of each driver call and checks that no statement is left
// behind. A new operation on the table belongs in ops, and a newly used driver call in steps.
TEST_F(AdminTableTest, EveryStatementIsDroppedOnEveryPath) {
  UCString scratch[200];
  using Op = std::function<int(Connection*, UCString*)>;
  const std::vector<std::pair<const char*, Op>> ops = {
      {"insert",
       [&](Connection* c, UCString* err) {
         return DbAdmInsert(c, U("f").data(), 1, U("a").data(), U("T").data(), U("C").data(),
                            U("CHAR").data(), 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, kErr, err);
       }},
      {"delete",
       [&](Connection* c, UCString* err) {
         return DbAdmDelete(c, U("f").data(), nullptr, nullptr, nullptr, nullptr, kErr, err);
       }},
      {"tablename",
       [&](Connection* c, UCString* err) {
         return DbAdmGetTablename(c, U("f").data(), 1, sizeof scratch, scratch, kErr, err);
       }},
      {"dbid",
       [&](Connection* c, UCString* err) {
         return DbAdmGetDbId(c, U("f").data(), 1, scratch, scratch, scratch, scratch, kErr, err);
       }},
      {"fieldinfo",
       [&](Connection* c, UCString* err) {
         return DbAdmGetFieldInfo(c, U("f").data(), 1, U("a").data(), U("v").data(),
                                  sizeof scratch, scratch, sizeof scratch, scratch,
                                  sizeof scratch, scratch, kErr, err);
       }},
  };
  // Not all operations make all of these calls; the insert, for one, fetches nothing. The loop
  // finds out by counting, so the list needs no table of which operation uses which call.
  const char* steps[] = {"SQLAllocStmt",  "SQLPrepare", "SQLBindParameter", "SQLExecute",
                         "SQLBindCol",    "SQLFetch",   "SQLRowCount"};
  for (const auto& [name, op] : ops) {
    for (const char* step : steps) {
      SCOPED_TRACE(std::string(name) + " failing at " + step);
      fake_odbc::queue_result(Rows(4, {}));
      // Two sets, because a field lookup can execute twice. Four columns are enough for the widest
      // query.
      fake_odbc::queue_result(Rows(4, {}));
      fake_odbc::answer(step, SQL_ERROR, fake_odbc::Diagnostic{"S1000", 0, "step failed"});
      UCString err[kErr] = {0};
      // Counts run on over the whole test, so only a rise during this call shows that the step was
      // reached.
      size_t before = fake_odbc::count(step);
      int result = op(conn, err);
      // A step the operation reaches fails it with the driver's text (a
      // field's first query only leads to the second).
      bool reached = fake_odbc::count(step) > before;
      if (reached) {
        EXPECT_EQ(0, result);
        // A field lookup whose first fetch fails goes on to the query by name, so the final
        // message need not be the driver's. The result still has to be 0.
        if (!(std::string(name) == "fieldinfo" && std::string(step) == "SQLFetch")) {
          EXPECT_EQ("S1000  step failed", S(err));
        }
      }
      ExpectAllDropped();
      // Removes unused results and an answer whose step was not reached; otherwise they would
      // disturb the next combination.
      fake_odbc::clear_script();
    }
  }
  // A connection that is not open reaches no driver call.
  UCString err[kErr] = {0};
  // Taken before the loop and compared after it, so a single driver call by any of the five
  // operations on a NULL connection shows up.
  size_t calls = fake_odbc::calls().size();
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    EXPECT_EQ(0, op(nullptr, err));
    EXPECT_EQ(kDbBadConnection, S(err));
  }
  EXPECT_EQ(calls, fake_odbc::calls().size());
}

}  // namespace
