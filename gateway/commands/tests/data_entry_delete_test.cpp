// The data-entry delete over the fake driver: the exact pages of success and
// of every failure, the statements in their order with their parameters,
// the transaction ended as the outcome says (commit only when every step
// before it succeeded, the form file removed only after the commit), the
// table name checked before it reaches a statement, and request text
// escaped in the failure title.
#include "gateway/commands/data_entry_delete.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gateway/base/tests/recording_output.h"
#include "gateway/commands/session_pool.h"
#include "gateway/commands/tests/library_fixture.h"
#include "gateway/db/stored_password.h"
#include "testing/fake_odbc.h"
#include "testing/test_support.h"

namespace {

using fake_odbc::ResultSet;
using fake_odbc::text;
using library_fixture::kErr;
using library_fixture::LibraryTest;
using library_fixture::S;
using library_fixture::U;
using recording_output::RecordingOutput;

// Runs the data-entry delete request against a fake ODBC driver and a temporary web directory, and
// compares whole pages byte for byte. A test changes the parameters in pars if needed, queues
// driver results in the order the command will ask for them, and calls Run, which starts the
// library and sends one query text. Afterwards it checks the page, the statements sent, the ends
// of transactions and whether the form file is still there. These last checks matter as much as
// the page: the database and the file must agree whatever step fails.
constexpr char kHead[] =
    "Content-type: text/html\r\n\r\n"
    "<HTML><HEAD><TITLE> Corvan D LorVA, deael </TITLE><HEAD><BODY> <H1> <img "
    "src=/lorva/html/icons/lorvalog.gif border=0 height=85 width=69 align=center>Corvan D LorVA "
    "</H1> <CENTER><H2> Data Entry Application, Delete </H2> </CENTER><HR>";
constexpr char kEnd[] = "\n</BODY></HTML>\n";
// The same text is expected whether or not the table was dropped, so tests must look at the
// statements to tell the two apart.
constexpr char kSuccess[] =
    "<H3> Drop data entry form successful. </H3>\n"
    "Dropping the form and table was successful.<BR>\n";

// Compared character for character, tabs and runs of blanks included.
constexpr char kSelect[] =
    "SELECT DISTINCT TableName\t\t\t\t FROM DEADM WHERE ((DocumentURL = ?)\t\t\t\t"
    "               AND (ActionNumber = ?))";

std::string Crypt(const std::string& password) {
  char out[kCryptnameTextSize];
  ascuc_pencrypt(sizeof out, out, U(password).data());
  // Takes a fixed 24 bytes instead of stopping at a zero byte, to compare with the bytes of the
  // bound parameter.
  return std::string(out, 24);
}

// A request whose query text is the given one (no body).
struct QueryRequest {
  RequestInput in{};
  std::string query;
  explicit QueryRequest(std::string q) : query(std::move(q)) {
    in.QueryString = &QueryRequest::Query;
    in.ReadPost = &QueryRequest::NoBody;
    // Points into this object's own string, so a QueryRequest must not be copied or moved and has
    // to outlive the call that uses it.
    in.cmdline_query = query.data();
  }
  static int Query(RequestInput* r, char** text) {
    if (r->cmdline_query == nullptr) return 0;
    *text = r->cmdline_query;
    // The length includes the terminator: "FormUrl=f.htm" gives 14, and an empty query still gives
    // 1. 0 is kept for no query at all.
    return static_cast<int>(std::strlen(*text)) + 1;
  }
  static int32_t NoBody(RequestInput*, size_t, void*) { return 0; }
};

class DeaDelTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // Set so that the recorded page begins with the Content-type header that kHead expects.
    page.fh.writeheader = cgi_WriteHeader;
    cgi_WriteHeaderInit(nullptr);
    dir.write("www/dea/f.htm", "<FORM></FORM>\n");
    // Only collected here; Run hands them to the library, so a test can still change or erase
    // entries before it.
    pars = library_fixture::Pools("2", "1");
    pars["lorvaroot"] = "lorva";
    // httproot and dearoot together lead to www/dea, where the form file was just written.
    pars["httproot"] = dir.file("www");
    pars["dearoot"] = "dea";
    pars["deserverdb"] = "DB1";
    pars["deuser"] = "DEUSER";
    pars["depassword"] = "secret";
  }
  // Starts the library and runs one request; the result of CmdDeaDel.
  int Run(const std::string& query) {
    library_fixture::SetParameters(pars);
    UCString err[kErr] = {0};
    // The library is started at the first Run of a test and then stays up. A test that needs fresh
    // pools for each case has to call CmdExit itself.
    if (!CmdInitialized) {
      EXPECT_EQ(1, CmdInit(kErr, err)) << S(err);
    }
    QueryRequest request(query);
    int r = CmdDeaDel(page.handle(), &request.in, kErr, err);
    message = S(err);
    return r;
  }
  // The results of the SELECT of the table name, the drop and the DELETE.
  static void QueueTableName(const std::string& name) {
    ResultSet rs;
    rs.columns.push_back(fake_odbc::Column{"TABLENAME"});
    rs.rows.push_back({text(name)});
    fake_odbc::queue_result(rs);
  }
  // An empty ResultSet stands for a statement without columns.
  static void QueueDrop() { fake_odbc::queue_result(ResultSet{}); }
  // rows is the number of rows the DELETE reports; 0 makes the command fail with "SQL : No Data
  // Found".
  static void QueueDelete(SDWORD rows) {
    ResultSet rs;
    rs.row_count = rows;
    fake_odbc::queue_result(rs);
  }
  // The statement texts sent, in order.
  static std::vector<std::string> Statements() {
    std::vector<std::string> texts;
    for (const auto& c : fake_odbc::calls()) {
      if (c.function == "SQLPrepare" || c.function == "SQLExecDirect") {
        // Keeps the first word in its original case: "drop table COLL1" becomes "drop", and
        // kSelect is cut at the blank after SELECT.
        texts.push_back(c.texts.at(0).substr(0, c.texts.at(0).find_first_of("\t ")));
      }
    }
    return texts;
  }
  // The ends of transactions: "commit" or "rollback", in order.
  static std::vector<std::string> Transactions() {
    std::vector<std::string> ends;
    for (const auto& c : fake_odbc::calls("SQLTransact")) {
      // The third argument of SQLTransact is the kind of end, commit or rollback.
      ends.push_back(c.args.at(2) == SQL_COMMIT ? "commit" : "rollback");
    }
    return ends;
  }
  bool FormFile() const { return lorva_test::file_exists(dir.file("www/dea/f.htm")); }
  // The two messages have separate places: errors of the table lookup and drop go into the second,
  // others into the first. The blanks around an empty one remain, so Failed("", "x") holds two
  // blanks before the x.
  static std::string Failed(const std::string& message, const std::string& table_message) {
    return "<H3> Drop data entry form failed. " + message + " " + table_message + " </H3>\n";
  }

  lorva_test::TempDir dir;
  std::map<std::string, std::string> pars;
  RecordingOutput page;
};

TEST_F(DeaDelTest, DropRemovesTableRowsAndFileInOneTransaction) {
  QueueTableName("COLL1");
  QueueDrop();
  QueueDelete(3);
  ASSERT_EQ(1, Run("FormUrl=f.htm&WhatTable=drop"));
  EXPECT_EQ(std::string(kHead) + kSuccess + kEnd, page.take());
  EXPECT_FALSE(FormFile());

  EXPECT_EQ("DSN=lorva;SERVERNODE=;SERVERDB=DB1;UID=DEUSER;PWD=secret",
            fake_odbc::calls("SQLDriverConnect").at(0).texts.at(0));
  EXPECT_EQ((std::vector<std::string>{"SELECT", "drop", "DELETE"}), Statements());
  EXPECT_EQ(kSelect, fake_odbc::calls("SQLPrepare").at(0).texts.at(0));
  EXPECT_EQ("drop table COLL1", fake_odbc::calls("SQLExecDirect").at(0).texts.at(0));
  // The rows of this URL for this login, the password as its cryptname.
  const auto del = fake_odbc::calls("SQLExecute").at(1).params;
  ASSERT_EQ(5u, del.size());
  EXPECT_EQ("f.htm", del[0].bytes);
  // No deservernode is configured, so the node is bound as an empty text.
  EXPECT_EQ("", del[1].bytes);
  EXPECT_EQ("DB1", del[2].bytes);
  EXPECT_EQ("DEUSER", del[3].bytes);
  EXPECT_EQ(Crypt("secret"), del[4].bytes);
  // Commit, then the rollback of the give-back; the other-pool session is
  // closed.
  EXPECT_EQ((std::vector<std::string>{"commit", "rollback"}), Transactions());
  EXPECT_EQ(1u, fake_odbc::count("SQLDisconnect"));
  EXPECT_EQ(0u, fake_odbc::statements());
  // The slot must be usable again after the request, even though its connection was closed.
  EXPECT_EQ(1u, OthSessionPool[0].free);
}

TEST_F(DeaDelTest, OnlyTheExactWordDropDropsTheTable) {
  // The value must match in case and length: "drop+" decodes to "drop" with a trailing blank and
  // does not count.
  for (const char* query : {"FormUrl=f.htm", "FormUrl=f.htm&WhatTable=Drop",
                            "FormUrl=f.htm&WhatTable=drop+", "FormUrl=f.htm&WhatTable="}) {
    SCOPED_TRACE(query);
    fake_odbc::clear_script();
    // The pass before this one removed the file, so it is written again.
    dir.write("www/dea/f.htm", "x");
    // The library stays up over the loop and the driver's calls pile up, so this pass is checked
    // from here on.
    const size_t before = fake_odbc::calls().size();
    QueueDelete(1);
    ASSERT_EQ(1, Run(query));
    EXPECT_EQ(std::string(kHead) + kSuccess + kEnd, page.take());
    EXPECT_FALSE(FormFile());
    std::vector<std::string> texts;
    for (size_t i = before; i < fake_odbc::calls().size(); ++i) {
      const auto& c = fake_odbc::calls()[i];
      if (c.function == "SQLPrepare" || c.function == "SQLExecDirect") texts.push_back(c.texts[0]);
    }
    // A single statement, the DELETE: without the drop the table name is not looked up either.
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ(0u, texts[0].rfind("DELETE FROM DEADM", 0));
  }
}

TEST_F(DeaDelTest, PagesThatTouchNeitherDatabaseNorFile) {
  struct Case {
    const char* what;
    const char* query;
    const char* drop_parameter;  // removed from the parameter file
    std::string block;
  };
  // An empty query and a query without FormUrl lead to different texts: the first fails while the
  // request is being set up, the second when its fields are checked.
  const Case cases[] = {
      {"no field at all", "", nullptr,
       "<H3> Initialization error.<H3> Wrong paramaters </H3> </H3>\n"},
      {"no FormUrl", "WhatTable=drop", nullptr,
       "<H3> <H3> Wrong paramaters </H3>No form values were specified.  </H3>\n"},
      {"empty FormUrl", "FormUrl=&WhatTable=drop", nullptr,
       "<H3> <H3> Wrong paramaters </H3>No form values were specified.  </H3>\n"},
      {"no httproot", "FormUrl=f.htm", "httproot",
       "<H3> Initialization error.Parameter not found (retrieving `httproot'). </H3>\n"},
      {"no dearoot", "FormUrl=f.htm", "dearoot",
       "<H3> Initialization error.Parameter not found (retrieving `dearoot'). </H3>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Erasing a parameter must not carry over to the next row, so the map is put back after the
    // run.
    auto saved = pars;
    if (c.drop_parameter != nullptr) pars.erase(c.drop_parameter);
    // The result is 1 for failure pages too; success can be told only from the page.
    ASSERT_EQ(1, Run(c.query));
    pars = saved;
    EXPECT_EQ(std::string(kHead) + c.block + kEnd, page.take());
    // The count runs over the whole test, so it also covers the rows before.
    EXPECT_EQ(0u, fake_odbc::count("SQLDriverConnect"));
    EXPECT_TRUE(FormFile());
  }
}

TEST_F(DeaDelTest, AMissingLorvarootLeavesTheLogoBelowTheRoot) {
  // The missing root is no error: it is put in as an empty text, which leaves two slashes in a row
  // in the image path.
  pars.erase("lorvaroot");
  ASSERT_EQ(1, Run(""));
  std::string bytes = page.take();
  EXPECT_NE(std::string::npos, bytes.find("<img src=//html/icons/lorvalog.gif "));
}

TEST_F(DeaDelTest, FailuresBeforeTheCommitRollBackAndKeepTheFile) {
  struct Case {
    const char* what;
    const char* query;
    // Queues the driver's answers. It is a function because it has to run after the reset inside
    // the loop, which would otherwise wipe them.
    std::function<void()> script;
    std::string block;
    std::vector<std::string> statements;
  };
  const Case cases[] = {
      {"table not registered",
       "FormUrl=f.htm&WhatTable=drop",
       [] {
         // One column, no rows: the SELECT succeeds but finds nothing.
         fake_odbc::queue_result(ResultSet{{fake_odbc::Column{"T"}}, {}, -1});
       },
       Failed("", "SQL : No Data Found"),
       {"SELECT"}},
      {"empty table name",
       "FormUrl=f.htm&WhatTable=drop",
       [] { QueueTableName(""); },
       Failed("", "Internal Error : Empty TableName in DEADM"),
       {"SELECT"}},
      {"table name that is no identifier",
       "FormUrl=f.htm&WhatTable=drop",
       [] { QueueTableName("T;DELETE"); },
       Failed("", "Internal Error : Invalid TableName in DEADM"),
       {"SELECT"}},
      {"drop refused",
       "FormUrl=f.htm&WhatTable=drop",
       [] {
         QueueTableName("COLL1");
         // The SELECT still gets its queued row; the error hits the drop, which is sent by
         // SQLExecDirect.
         fake_odbc::answer("SQLExecDirect", SQL_ERROR,
                           fake_odbc::Diagnostic{"S0002", -4004, "Unknown table name"});
       },
       Failed("", "S0002  Unknown table name"),
       {"SELECT", "drop"}},
      {"no row of the URL for this login",
       "FormUrl=f.htm",
       [] { QueueDelete(0); },
       Failed("SQL : No Data Found", ""),
       {"DELETE"}},
      {"delete refused",
       "FormUrl=f.htm",
       [] {
         fake_odbc::answer("SQLExecute", SQL_ERROR,
                           fake_odbc::Diagnostic{"S1000", -51, "Lock timeout"});
       },
       Failed("S1000  Lock timeout", ""),
       {"DELETE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The exit comes before the reset, so its own driver calls are cleared as well and the counts
    // below belong to this row alone.
    if (CmdInitialized) CmdExit();
    fake_odbc::reset();
    c.script();
    ASSERT_EQ(1, Run(c.query));
    EXPECT_EQ(std::string(kHead) + c.block + kEnd, page.take());
    EXPECT_EQ(c.statements, Statements());
    // The command's rollback, then the give-back's.
    EXPECT_EQ((std::vector<std::string>{"rollback", "rollback"}), Transactions());
    EXPECT_EQ(1u, fake_odbc::count("SQLDisconnect"));
    EXPECT_TRUE(FormFile());
  }
}

TEST_F(DeaDelTest, AFormFileThatCannotBeRemovedIsCheckedBeforeTheCommit) {
  struct Case {
    const char* what;
    std::string url;    // as sent, url-encoded
    std::string shown;  // the failure text, escaped
  };
  const std::string path = dir.file("www");
  // The second url decodes to a<b>&" followed by .htm, and the page must show those characters as
  // entities. The third decodes to ../x.htm and is refused without naming a path.
  const Case cases[] = {
      {"missing file", "gone.htm",
       "Invalid form location, (No such file or directory," + path + "/dea/gone.htm)"},
      {"request text escaped", "a%3Cb%3E%26%22.htm",
       "Invalid form location, (No such file or directory," + path +
           "/dea/a&lt;b&gt;&amp;&quot;.htm)"},
      {"parent directory", "..%2Fx.htm", "Invalid form location"},
  };
  // This is the file that ../x.htm would reach. It exists, so the refusal cannot come from a
  // missing file, and the check at the end shows that it was left alone.
  dir.write("www/x.htm", "outside");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (CmdInitialized) CmdExit();
    fake_odbc::reset();
    // The DELETE itself succeeds, so the rollback expected below is due to the file check.
    QueueDelete(1);
    ASSERT_EQ(1, Run("FormUrl=" + c.url));
    EXPECT_EQ(std::string(kHead) + Failed(c.shown, "") + kEnd, page.take());
    EXPECT_EQ((std::vector<std::string>{"rollback", "rollback"}), Transactions());
  }
  EXPECT_TRUE(lorva_test::file_exists(dir.file("www/x.htm")));
  EXPECT_TRUE(FormFile());
}

TEST_F(DeaDelTest, AFailedCommitIsAFailureAndKeepsTheFile) {
  QueueTableName("COLL1");
  QueueDrop();
  QueueDelete(1);
  // Scripts the error for the commit; the three statements before it succeed.
  fake_odbc::answer("SQLTransact", SQL_ERROR,
                    fake_odbc::Diagnostic{"S1T00", 700, "Command timeout"});
  ASSERT_EQ(1, Run("FormUrl=f.htm&WhatTable=drop"));
  EXPECT_EQ(std::string(kHead) + Failed("S1T00  Command timeout", "") + kEnd, page.take());
  // The driver records the failed commit as an attempt. The command's own rollback follows, then
  // that of the give-back.
  EXPECT_EQ((std::vector<std::string>{"commit", "rollback", "rollback"}), Transactions());
  EXPECT_TRUE(FormFile());
}

TEST_F(DeaDelTest, ARemovalThatFailsAfterTheCommitIsReported) {
  QueueTableName("COLL1");
  QueueDrop();
  QueueDelete(1);
  // The file goes while the commit runs: the check before it passed, the
  // removal after it fails.
  const std::string path = dir.file("www/dea/f.htm");
  // The hook runs just before the driver's SQLTransact, which is after the command has checked the
  // file and before it removes it.
  fake_odbc::before("SQLTransact", [&] { std::remove(path.c_str()); });
  ASSERT_EQ(1, Run("FormUrl=f.htm&WhatTable=drop"));
  EXPECT_EQ(std::string(kHead) +
                Failed("Invalid form location, (No such file or directory," + path + ")", "") +
                kEnd,
            page.take());
  // The commit went through, so the rollbacks after it undo nothing: the rows and the table are
  // gone although the page reports a failure.
  EXPECT_EQ((std::vector<std::string>{"commit", "rollback", "rollback"}), Transactions());
}

TEST_F(DeaDelTest, AFailedConnectNeitherRollsBackNorGivesBack) {
  fake_odbc::answer("SQLDriverConnect", SQL_ERROR,
                    fake_odbc::Diagnostic{"28000", -4008, "Unknown user name/password"});
  ASSERT_EQ(1, Run("FormUrl=f.htm&WhatTable=drop"));
  EXPECT_EQ(std::string(kHead) + Failed("28000  Unknown user name/password", "") + kEnd,
            page.take());
  // Without a session there is no transaction to end, neither by the command nor by a give-back.
  EXPECT_EQ(0u, fake_odbc::count("SQLTransact"));
  EXPECT_EQ(0u, fake_odbc::count("SQLPrepare"));
  EXPECT_TRUE(FormFile());
  // The slot taken for the attempt is released although the connect failed.
  EXPECT_EQ(1u, OthSessionPool[0].free);
}

TEST_F(DeaDelTest, MissingDatabaseParametersStillConnectAndThenRollBack) {
  // deuser missing: the node and database are read, the rest stays empty.
  pars.erase("deuser");
  ASSERT_EQ(1, Run("FormUrl=f.htm"));
  EXPECT_EQ(std::string(kHead) + Failed("Parameter not found (retrieving `deuser').", "") + kEnd,
            page.take());
  // The password is empty too although depassword is set, because reading stops at the missing
  // deuser.
  EXPECT_EQ("DSN=lorva;SERVERNODE=;SERVERDB=DB1;UID=;PWD=",
            fake_odbc::calls("SQLDriverConnect").at(0).texts.at(0));
  // The connect succeeds, but no statement may run with incomplete login values.
  EXPECT_EQ((std::vector<std::string>{}), Statements());
  EXPECT_EQ((std::vector<std::string>{"rollback", "rollback"}), Transactions());
  EXPECT_TRUE(FormFile());
}

TEST_F(DeaDelTest, TheNodeIsOptionalAndTheValuesAreTrimmed) {
  pars["deservernode"] = " host ";
  pars["depassword"] = " secret ";
  QueueDelete(1);
  ASSERT_EQ(1, Run("FormUrl=f.htm"));
  EXPECT_EQ(std::string(kHead) + kSuccess + kEnd, page.take());
  EXPECT_EQ("DSN=lorva;SERVERNODE=host;SERVERDB=DB1;UID=DEUSER;PWD=secret",
            fake_odbc::calls("SQLDriverConnect").at(0).texts.at(0));
  // Without the drop no SELECT runs, so the DELETE is the first execution here.
  const auto del = fake_odbc::calls("SQLExecute").at(0).params;
  EXPECT_EQ("host", del.at(1).bytes);
  // The cryptname is built from the trimmed password, like the one in the connect string.
  EXPECT_EQ(Crypt("secret"), del.at(4).bytes);
}

TEST_F(DeaDelTest, TheDebugListingHidesPasswords) {
  pars["debug"] = "yes";
  QueueDelete(1);
  // The field is given the same value as the configured password, so one search for "secret"
  // covers both.
  ASSERT_EQ(1, Run("FormUrl=f.htm&depassword=secret"));
  const std::string bytes = page.take();
  // Shows that the listing was written at all; otherwise the next check would pass on a page
  // without one.
  EXPECT_NE(std::string::npos, bytes.find("FormUrl")) << bytes;
  EXPECT_EQ(std::string::npos, bytes.find("secret")) << bytes;
}

TEST_F(DeaDelTest, DeleteTableChecksTheNameFirst) {
  ASSERT_EQ(1, Start("2", "1")) << message;
  Connection* conn = nullptr;
  UCString err[kErr] = {0};
  // Connects directly and not through a pool, so the test has to disconnect it at the end.
  ASSERT_EQ(1, DbConnect(&conn, nullptr, U("DB1").data(), U("DEUSER").data(), U("secret").data(),
                         kErr, err));
  struct Case {
    const char* name;  // nullptr: NULL
    int result;
    std::string message;
  };
  // A name is letters, digits and underscores, does not begin with a digit and has at most 18
  // characters: A to R is 18 and accepted, A to S is 19 and refused. A dot is refused too, so an
  // owner cannot be given.
  const Case cases[] = {
      {nullptr, 0, "No table name was specified. "},
      {"", 0, "No table name was specified. "},
      {"COLL1 ; DELETE FROM DEADM", 0, "Internal Error : Invalid TableName in DEADM"},
      {"OWNER.COLL1", 0, "Internal Error : Invalid TableName in DEADM"},
      {"1COLL", 0, "Internal Error : Invalid TableName in DEADM"},
      {"ABCDEFGHIJKLMNOPQRS", 0, "Internal Error : Invalid TableName in DEADM"},
      {"ABCDEFGHIJKLMNOPQR", 1, ""},
      {"Coll_1", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name == nullptr ? "NULL" : c.name);
    const size_t before = fake_odbc::count("SQLExecDirect");
    UCString out[kErr] = {0};
    // Kept in a variable so that the converted name outlives the call; for the NULL row it is
    // built but not passed.
    auto name = U(c.name == nullptr ? "" : c.name);
    EXPECT_EQ(c.result, DeleteTable(conn, c.name == nullptr ? nullptr : name.data(), kErr, out));
    EXPECT_EQ(c.message, S(out));
    // The result doubles as the number of statements expected: a refused name must not reach the
    // driver.
    EXPECT_EQ(before + c.result, fake_odbc::count("SQLExecDirect"));
    if (c.result == 1) {
      // The name goes into the statement as given, with its case kept.
      EXPECT_EQ(std::string("drop table ") + c.name,
                fake_odbc::calls("SQLExecDirect").back().texts.at(0));
    }
  }
  DbDisConnect(conn, kErr, err);
}

}  // namespace
