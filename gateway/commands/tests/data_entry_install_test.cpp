// The data-entry installation command over the fake driver, fed with the
// design page as a browser posts it back: a check that leaves nothing
// behind, an installation with its statements, DEADM rows, commit, form
// file and links (with and without the server's name and port, request
// text escaped or percent-encoded), and the failures that change nothing:
// form locations that are no plain HTML names or already taken, a check
// box without true value, renamed columns that are no identifiers or that
// the database refuses at a position, a context that does not hold, and a
// commit that fails.
#include "gateway/commands/data_entry_install.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gateway/commands/data_entry_design.h"
#include "gateway/commands/tests/design_fixture.h"
#include "gateway/db/stored_password.h"
#include "gateway/forms/context_record.h"
#include "testing/browser_form.h"
#include "testing/fake_odbc.h"
#include "testing/test_support.h"

namespace {

using browser_form::Fields;
using design_fixture::DesignTest;
using design_fixture::kCreateTable;
using design_fixture::kErr;
using design_fixture::kForm;
using design_fixture::S;
using design_fixture::U;

// Produces a design page with the design command, turns its fields into a browser's post with
// Designed, changes what the test needs and hands them to the installation command through
// Install. Results are read from the page, the form file under the test directory and the fake
// driver's record of statements and transactions. Designed resets that driver, so answers have to
// be scripted after it and the counts cover the installation alone. The transaction list tells how
// far a run got: the check ends in one rollback, an installation adds its commit or rollback, and
// giving the connection back adds a last rollback.
constexpr char kHead[] =
    "Content-type: text/html\r\n\r\n"
    "<HTML><HEAD><TITLE> Corvan D LorVA, deacrea </TITLE><HEAD><BODY> <H1> <img "
    "src=/lorva/html/icons/lorvalog.gif border=0 height=85 width=69 align=center>Corvan D LorVA "
    "</H1> <CENTER><H2> Create Data Entry Application </H2> </CENTER><HR>";
constexpr char kEnd[] = "\n</BODY></HTML>\n";
constexpr char kInsert[] = "INSERT INTO DEADM";
constexpr char kCreate[] = "CREATE TABLE";

// Computes the expected value with the library's own function, so the tests depend on no literal
// cryptname. The result is built from exactly 24 characters and does not rely on a terminator in
// the buffer.
std::string Crypt(const std::string& password) {
  char out[kCryptnameTextSize];
  ascuc_pencrypt(sizeof out, out, U(password).data());
  return std::string(out, 24);
}

class DeaCreaTest : public DesignTest {
 protected:
  // The editor fields of the design page of the form, as a browser posts
  // them, with the location and the choice.
  Fields Designed(const std::string& location, const std::string& what,
                  const std::string& extra = "") {
    // The design command really runs, so the posted context and field names are those it writes,
    // and a change of its page shows up in these tests too.
    EXPECT_EQ(1, Run(CmdDeaProp, "FormDefinition=" + browser_form::encode(kForm) + extra))
        << message;
    Fields f = browser_form::fields(page.take());
    EXPECT_FALSE(browser_form::value(f, "Context").empty());
    // Replaces the proposed "someform.html" with the location under test, as a user typing into
    // the field would.
    browser_form::set(&f, "fl_", location);
    // An empty choice leaves WhatNow out of the post, like a browser does when no radio button is
    // chosen.
    if (!what.empty()) f.emplace_back("WhatNow", what);
    // Ends the design run and forgets its connect and rollback. Without this, tests that expect no
    // connect at all, or an exact list of transactions, would count the design's calls as well.
    CmdExit();
    fake_odbc::reset();
    return f;
  }
  int Install(const Fields& f) { return Run(CmdDeaCrea, Body(f)); }
  // The executions of the DEADM insert, their parameters.
  static std::vector<std::vector<fake_odbc::Param>> DeadmRows() {
    // Takes all calls of SQLExecute, which fits because the inserts go through it while CREATE
    // TABLE is sent with SQLExecDirect. After an installation the list holds the check's rows
    // first and then the real ones.
    std::vector<std::vector<fake_odbc::Param>> rows;
    for (const auto& c : fake_odbc::calls("SQLExecute")) rows.push_back(c.params);
    return rows;
  }
  std::string FormFile() const { return lorva_test::read_file(dir.file("www/dea/f.htm")); }
};

TEST_F(DeaCreaTest, ACheckSucceedsAndLeavesNothing) {
  const Fields f = Designed("f.htm", "Check");
  ASSERT_EQ(1, Install(f)) << message;
  const std::string bytes = page.take();
  // Besides its result the check shows the whole editor again, so the user can go on to install
  // from the same page.
  ASSERT_EQ(0u, bytes.find(std::string(kHead) + "<H3> Check succesful. </H3>\n<HR>\n"
                                                "<FORM ACTION=\"deacrea.exe\" METHOD=\"post\">"))
      << bytes;
  EXPECT_NE(std::string::npos, bytes.find("NAME=\"fl_\" SIZE=15 VALUE=\"f.htm\""));
  EXPECT_EQ(bytes.size() - std::strlen(kEnd), bytes.rfind(kEnd));
  // The whole installation was tried and rolled back.
  const auto statements = Statements();
  // One CREATE TABLE and one insert for each of the six columns.
  ASSERT_EQ(7u, statements.size());
  EXPECT_EQ(kCreateTable, statements[0]);
  EXPECT_EQ(6u, StatementsOf(kInsert));
  // The first rollback undoes the trial, the second comes with giving the connection back.
  EXPECT_EQ((std::vector<std::string>{"rollback", "rollback"}), Transactions());
  EXPECT_EQ(std::vector<std::string>{}, FormFiles());

  // The context now carries the form location as the form's name.
  Context* ctx = nullptr;
  UCString err[kErr] = {0};
  const std::string hex = browser_form::value(browser_form::fields(bytes), "Context");
  ASSERT_EQ(1, Buf2Context(&ctx, U(hex).data(), sizeof err, err)) << S(err);
  // The design page's context said "someform.html". The check stores the new location, so a later
  // post of this page carries it in the context as well.
  EXPECT_EQ("f.htm", S(ctx->form_name));
  EXPECT_EQ(kForm, S(ctx->form));
  EXPECT_EQ("", S(ctx->login->password));
  ContextDelete(ctx);
}

TEST_F(DeaCreaTest, TheInstallationCommitsWritesTheFormAndShowsTheLinks) {
  const Fields f = Designed("f.htm", "Install");
  ASSERT_EQ(1, Install(f)) << message;
  const std::string bytes = page.take();
  // The whole page is compared, so it also shows that the editor is gone after an installation.
  // With no server name the links start at the root of the server.
  EXPECT_EQ(std::string(kHead) +
                "<H3> Installation ok. </H3>\n"
                "Form location is '<A HREF=\"/dea/f.htm\"> /dea/f.htm </a><BR>\n"
                "Data collection table is <A HREF=\"/lorva/cgi-bin/wque.exe?"
                "SqlStmt=select+*+from+sometable\"> sometable </a><BR>\n"
                "URL link is <A HREF=\"/lorva/cgi-bin/wque.exe?SqlStmt=select+*+from+sometable\"> "
                "/lorva/cgi-bin/wque.exe?SqlStmt=select+*+from+sometable </a><BR>\n"
                "<H3> Note </H3>\nYou may save this page for future reference.<BR>\n" +
                kEnd,
            bytes);
  // Check, rollback; the same for real, commit; the give-back's rollback.
  const auto statements = Statements();
  // Twice the seven statements of a check, so index 7 is the CREATE TABLE of the real
  // installation.
  ASSERT_EQ(14u, statements.size());
  EXPECT_EQ(kCreateTable, statements[7]);
  EXPECT_EQ((std::vector<std::string>{"rollback", "commit", "rollback"}), Transactions());

  // One DEADM row per column, with the login and the password's cryptname.
  const auto rows = DeadmRows();
  ASSERT_EQ(12u, rows.size());
  // A check box or a select option becomes a boolean column named by field and value: the field c
  // with the value red gives cred, and red is kept as its true value. A length of 0 stands here
  // for a column without one.
  const struct {
    const char* field;
    const char* column;
    const char* type;
    int32_t length;
    const char* true_value;
  } expect[] = {{"name", "name", "char", 20, ""},      {"town", "town", "varchar", 0, ""},
                {"size", "size", "char", 2, ""},       {"news", "newsyes", "boolean", 0, "yes"},
                {"c", "cred", "boolean", 0, "red"},    {"c", "cgreen", "boolean", 0, "green"}};
  for (size_t m = 0; m < 6; ++m) {
    SCOPED_TRACE(m);
    // Skips the six rows of the check, which were rolled back.
    const auto& p = rows[6 + m];
    ASSERT_EQ(14u, p.size());
    EXPECT_EQ("f.htm", p[0].bytes);
    EXPECT_EQ(1, p[1].as_int32());
    EXPECT_EQ(expect[m].field, p[2].bytes);
    EXPECT_EQ("sometable", p[3].bytes);
    EXPECT_EQ(expect[m].column, p[4].bytes);
    EXPECT_EQ(expect[m].type, p[5].bytes);
    // A missing length must be sent as a database null and not as the number 0, so it is only read
    // as a number where one is expected.
    EXPECT_EQ(expect[m].length == 0, p[6].null);
    if (expect[m].length != 0) {
      EXPECT_EQ(expect[m].length, p[6].as_int32());
    }
    EXPECT_EQ(expect[m].true_value, p[8].bytes);
    EXPECT_EQ("ANSI", p[9].bytes);
    EXPECT_EQ("", p[10].bytes);
    EXPECT_EQ("DB1", p[11].bytes);
    EXPECT_EQ("DEUSER", p[12].bytes);
    // The context carries no password, and this test posts none, so the value comes from the
    // parameters. It is stored only as its cryptname.
    EXPECT_EQ(Crypt("secret"), p[13].bytes);
  }

  // The form as uploaded but for its ACTION, which calls the capture
  // command for this location; no zero byte at its end.
  std::string installed = kForm;
  // The quotes belong to the text replaced, matching the action offset in the context, which
  // points at the opening quote.
  const std::string action = "\"/cgi-bin/nothing\"";
  // The query repeats the first two values of the DEADM rows, the location and the number 1, by
  // which the rows of this form can be found again.
  installed.replace(installed.find(action), action.size(),
                    "\"/lorva/cgi-bin/deaconv.exe?f.htm+1\"");
  EXPECT_EQ(installed, FormFile());
}

TEST_F(DeaCreaTest, LinksWithTheServerAndTheFormsOwnLogin) {
  struct Case {
    const char* what;
    const char* host;
    const char* port;
    std::string login;  // posted, url-encoded
    std::string form_link;
    std::string query_link;
  };
  // A login posted with the form appears in the query link without its password; one from the
  // parameters does not appear at all. The last row mixes two encodings: host and port are escaped
  // for HTML, while the user "DE USER&a=<" is percent-encoded for the query, its space becoming
  // %20.
  const std::vector<Case> cases = {
      {"host and port", "www.example.org", "8080", "",
       "http://www.example.org:8080/dea/f.htm",
       "http://www.example.org:8080/lorva/cgi-bin/wque.exe?SqlStmt=select+*+from+sometable"},
      {"host without port", "www.example.org", nullptr, "&serverdb=DB1&user=DEUSER&password=secret",
       "http://www.example.org/dea/f.htm",
       "http://www.example.org/lorva/cgi-bin/wque.exe?servernode=&serverdb=DB1&user=DEUSER&"
       "SqlStmt=select+*+from+sometable"},
      {"request text", "h\"><x", "80&1", "&serverdb=DB1&user=DE+USER%26a%3D%3C",
       "http://h&quot;&gt;&lt;x:80&amp;1/dea/f.htm",
       "http://h&quot;&gt;&lt;x:80&amp;1/lorva/cgi-bin/wque.exe?servernode=&serverdb=DB1&"
       "user=DE%20USER%26a%3D%3C&SqlStmt=select+*+from+sometable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Fields f = Designed("f.htm", "Install");
    // The row before installed its form here, and a taken location is refused. In the first row
    // there is no file yet, and the failing remove does no harm.
    std::remove(dir.file("www/dea/f.htm").c_str());
    lorva_test::ScopedEnv host("SERVER_NAME", c.host);
    // A null value stands for a variable that is not set, and the link then has no colon after the
    // host.
    lorva_test::ScopedEnv port("SERVER_PORT", c.port);
    // The login is appended to the finished body because the table holds it already encoded; added
    // as a field it would be encoded twice.
    ASSERT_EQ(1, Run(CmdDeaCrea, Body(f) + c.login)) << message;
    const std::string bytes = page.take();
    EXPECT_NE(std::string::npos,
              bytes.find("Form location is '<A HREF=\"" + c.form_link + "\"> " + c.form_link +
                         " </a><BR>\n"))
        << bytes;
    EXPECT_NE(std::string::npos,
              bytes.find("Data collection table is <A HREF=\"" + c.query_link +
                         "\"> sometable </a><BR>\nURL link is <A HREF=\"" + c.query_link +
                         "\"> " + c.query_link + " </a><BR>\n"))
        << bytes;
    EXPECT_EQ(std::string::npos, bytes.find("secret"));
    // Not even the field name may appear, so the link cannot carry an empty password field either.
    EXPECT_EQ(std::string::npos, bytes.find("password"));
    CmdExit();
  }
}

TEST_F(DeaCreaTest, FailuresChangeNothing) {
  const std::string select_statement = [] {
    std::string s = kCreateTable;
    // Both names are padded to 20 characters, so the statement keeps its length and only the
    // column name differs.
    s.replace(s.find("town                "), 20, "select              ");
    return s;
  }();
  // The database counts positions from 1 and find from 0: a name at index 40 is reported as
  // position 41.
  const int select_position = static_cast<int>(select_statement.find("select")) + 1;
  // From the position to the end of its line in bold.
  const size_t line_end = select_statement.find('\n', select_position - 1);
  // The bold part starts at the reported position and stops before the line end, so the following
  // columns stay in normal type.
  const std::string marked = select_statement.substr(0, select_position - 1) + "<b>" +
                             select_statement.substr(select_position - 1,
                                                     line_end - (select_position - 1)) +
                             "</b>" + select_statement.substr(line_end);
  struct Case {
    const char* what;
    std::string location;
    std::function<void(Fields*)> edit;
    std::function<void()> script;
    std::vector<std::string> blocks;  // each must be on the page
    size_t creates;                   // CREATE TABLE statements sent
    bool escaped_location;            // the editor shows the location escaped
  };
  // The creates column shows where a row is stopped. A bad location or a missing true value is
  // found while CREATE TABLE is still sent once, but "e-mail" is refused by the command itself
  // before any statement. The quote row expects the location raw in the message and escaped in the
  // editor's attribute, where a bare quote would end the value.
  const std::vector<Case> cases = {
      {"parent directory", "../x.htm", nullptr, nullptr,
       {"<H3> Bad Formlocation </H3>\nInvalid form location<BR>\n../x.htm<BR>\n",
        "<H3> Check failed. </H3>\n"},
       1, false},
      {"hidden file", ".htaccess", nullptr, nullptr,
       {"<H3> Bad Formlocation </H3>\nInvalid form location<BR>\n.htaccess<BR>\n"}, 1, false},
      {"script", "x.php", nullptr, nullptr,
       {"<H3> Bad Formlocation </H3>\nInvalid form location<BR>\nx.php<BR>\n"}, 1, false},
      {"quote", "a\"b.htm", nullptr, nullptr,
       {"<H3> Bad Formlocation </H3>\nInvalid form location<BR>\na\"b.htm<BR>\n",
        "NAME=\"fl_\" SIZE=15 VALUE=\"a&quot;b.htm\""},
       1, true},
      {"no location", "", nullptr, nullptr,
       {"<H3> Bad Formlocation </H3>\nInvalid form location<BR>\n<BR>\n"}, 1, false},
      // An empty field leaves the value as it was: the town made a check
      // box, which has none.
      {"check box without true value", "f.htm",
       [](Fields* f) { browser_form::set(f, "tab1_f2_t", "boolean"); }, nullptr,
       {"<H3> DEADM-table check error. </H3>\nNo Boolean True Value specified<BR>\n",
        "<H3> Check failed. </H3>\n"},
       1, false},
      {"column renamed e-mail", "f.htm", [](Fields* f) { browser_form::set(f, "tab1_f2", "e-mail"); },
       nullptr,
       {"<H3> CREATE TABLE Error. </H3>\nInvalid column name `e-mail' <BR>\n",
        "<H3> Check failed. </H3>\n"},
       0, false},
      {"column renamed select", "f.htm",
       [](Fields* f) { browser_form::set(f, "tab1_f2", "select"); },
       [select_position] {
         // The answer imitates the database's refusal. The command has to read the number out of
         // POS(...) in the message text, as the diagnostic has no other place for it.
         fake_odbc::answer("SQLExecDirect", SQL_ERROR,
                           fake_odbc::Diagnostic{"42000", -3008,
                                                 "Syntax error;-3008 POS(" +
                                                     std::to_string(select_position) +
                                                     ") SYNTAX ERROR: near \"select\""});
       },
       {"<H3> CREATE TABLE Error. </H3>\n42000  Syntax error;-3008 POS(" +
            std::to_string(select_position) + ") SYNTAX ERROR: near \"select\"<BR>\n<PRE>" +
            marked + "\n</PRE>",
        "<H3> Check failed. </H3>\n"},
       1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fields f = Designed(c.location, "Install");
    if (c.edit) c.edit(&f);
    // Comes after Designed, which resets the driver and so has to run before anything is scripted.
    if (c.script) c.script();
    // A failed check still gives a complete page to correct and send again, so the command returns
    // 1; the failure is visible only in the text.
    EXPECT_EQ(1, Install(f)) << message;
    const std::string bytes = page.take();
    for (const std::string& block : c.blocks) EXPECT_NE(std::string::npos, bytes.find(block)) << bytes;
    EXPECT_EQ(std::string::npos, bytes.find("Installation ok."));
    EXPECT_EQ(c.creates, StatementsOf(kCreate));
    // Two rollbacks as after a plain check: although Install was chosen, the real installation
    // never starts, or there would be a third.
    EXPECT_EQ((std::vector<std::string>{"rollback", "rollback"}), Transactions());
    EXPECT_EQ(std::vector<std::string>{}, FormFiles());
    // Checked in every row, but it matters for the location with a quote, which must not reach the
    // attribute unescaped.
    EXPECT_EQ(std::string::npos, bytes.find("VALUE=\"a\"b.htm\""));
    CmdExit();
  }
}

TEST_F(DeaCreaTest, ASecondInstallationAtTheSameLocationIsRefused) {
  const Fields f = Designed("f.htm", "Install");
  ASSERT_EQ(1, Install(f)) << message;
  page.take();
  // Kept to show that the refusal, and any tidying up after it, leaves the installed file as it
  // was.
  const std::string first = FormFile();
  CmdExit();
  fake_odbc::reset();
  // Posts the very same fields again, as reloading the page would. The driver was reset and raises
  // no objection to the table, so the refusal comes from the existing form file.
  ASSERT_EQ(1, Install(f)) << message;
  const std::string bytes = page.take();
  EXPECT_NE(std::string::npos,
            bytes.find("<H3> Bad Formlocation </H3>\nFormLocation already exists<BR>\nf.htm<BR>\n"))
      << bytes;
  EXPECT_NE(std::string::npos, bytes.find("<H3> Check failed. </H3>\n"));
  EXPECT_EQ((std::vector<std::string>{"rollback", "rollback"}), Transactions());
  EXPECT_EQ(first, FormFile());
}

TEST_F(DeaCreaTest, AFailedCommitRollsBackAndRemovesTheFile) {
  const Fields f = Designed("f.htm", "Install");
  fake_odbc::pass("SQLTransact");  // the check's rollback
  // Hits the second transaction call, which is the commit.
  fake_odbc::answer("SQLTransact", SQL_ERROR,
                    fake_odbc::Diagnostic{"S1T00", 700, "Command timeout"});
  EXPECT_EQ(0, Install(f));
  const std::string bytes = page.take();
  EXPECT_EQ("Commit failed (S1T00  Command timeout)", message);
  EXPECT_NE(std::string::npos, bytes.find("<H3> S1T00  Command timeout </H3>\n" + std::string(kEnd)))
      << bytes;
  EXPECT_EQ(std::string::npos, bytes.find("Installation ok."));
  // After the failed commit the command rolls back explicitly, and giving the connection back adds
  // the last rollback. Database and form directory thus end up the same: neither keeps the
  // installation.
  EXPECT_EQ((std::vector<std::string>{"rollback", "commit", "rollback", "rollback"}),
            Transactions());
  EXPECT_EQ(std::vector<std::string>{}, FormFiles());
}

TEST_F(DeaCreaTest, AFailedRegistrationAfterTheFileRemovesIt) {
  const Fields f = Designed("f.htm", "Install");
  // The check's six inserts pass, the installation's first fails.
  fake_odbc::pass("SQLExecute", 6);
  fake_odbc::answer("SQLExecute", SQL_ERROR, fake_odbc::Diagnostic{"S1000", -51, "Lock <timeout>"});
  EXPECT_EQ(0, Install(f));
  const std::string bytes = page.take();
  // The message names the failed step and holds the driver's text unchanged, while the page shows
  // the text alone with its angle brackets escaped.
  EXPECT_EQ("AdmInsert failed (S1000  Lock <timeout>)", message);
  EXPECT_NE(std::string::npos, bytes.find("<H3> S1000  Lock &lt;timeout&gt; </H3>\n")) << bytes;
  // One rollback each for the check, the broken installation and the give-back; no commit is tried
  // after a failed insert.
  EXPECT_EQ((std::vector<std::string>{"rollback", "rollback", "rollback"}), Transactions());
  EXPECT_EQ(std::vector<std::string>{}, FormFiles());
}

TEST_F(DeaCreaTest, HostileContextsAndLocations) {
  struct Case {
    const char* what;
    std::function<void(Fields*)> edit;
  };
  const std::vector<Case> cases = {
      {"cut context", [](Fields* f) {
         std::string hex = browser_form::value(*f, "Context");
         // Two hex digits are one byte, so the record ends one byte too early while the rest is
         // untouched.
         browser_form::set(f, "Context", hex.substr(0, hex.size() - 2));
       }},
      {"context of another form name", [](Fields* f) {
         // "someform.html" becomes "../omeform.html" in place.
         std::string hex = browser_form::value(*f, "Context");
         const std::string name = "73006F006D00";  // "som"
         // Both strings are three characters of two bytes each, so the record keeps its length and
         // layout. Only a check of the name's content can refuse it.
         hex.replace(hex.find(name), name.size(), "2E002E002F00");
         browser_form::set(f, "Context", hex);
       }},
      {"a field moved past the form", [](Fields* f) { f->emplace_back("tab1_f2_aoii", "99999"); }},
      {"the ACTION moved", [](Fields* f) { f->emplace_back("tab1_offset", "-7"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fields f = Designed("f.htm", "Install");
    c.edit(&f);
    EXPECT_EQ(0, Install(f));
    const std::string bytes = page.take();
    EXPECT_EQ(std::string(kHead) + "<H3> Initialization error., (Context consistency error) </H3>\n" +
                  kEnd,
              bytes);
    EXPECT_EQ("Internal Error (Context consistency error)", message);
    // The refusal comes before the connect, so a context that does not hold never causes a login.
    EXPECT_EQ(0u, fake_odbc::count("SQLDriverConnect"));
    EXPECT_EQ(std::vector<std::string>{}, FormFiles());
    CmdExit();
  }
}

TEST_F(DeaCreaTest, PagesBeforeTheDatabase) {
  struct Case {
    const char* what;
    std::string body;
    const char* drop_parameter;
    int result;
    std::string page;
    std::string errbuf;
  };
  // The rows without a parameter leave body empty here and get a complete post in the loop; only
  // the first row really sends nothing. That one counts as a page shown, with result 1 and no
  // message, while the others return 0.
  const std::vector<Case> cases = {
      {"no field", "", nullptr, 1,
       "<H3> Initialization error., <H3> Wrong paramaters </H3> </H3>\n", ""},
      {"no context", "fl_=f.htm", nullptr, 0, "<H3> Initialization error. </H3>\n",
       "Internal Error ()"},
      {"no httproot", "", "httproot", 0,
       "<H3> Initialization error.  httproot </H3>\n",
       "ProcessServerInfo failed, (Initialization error.  httproot)"},
      {"no dearoot", "", "dearoot", 0, "<H3> Initialization error.  dearoot </H3>\n",
       "ProcessServerInfo failed, (Initialization error.  dearoot)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string body = c.body;
    // Built before the parameter is dropped, because the design command runs for it with the full
    // set. The post is then valid, and the missing parameter is the only thing that can fail.
    if (body.empty() && c.drop_parameter != nullptr) body = Body(Designed("f.htm", "Check"));
    auto saved = pars;
    if (c.drop_parameter != nullptr) pars.erase(c.drop_parameter);
    EXPECT_EQ(c.result, Run(CmdDeaCrea, body));
    pars = saved;
    EXPECT_EQ(std::string(kHead) + c.page + kEnd, page.take());
    EXPECT_EQ(c.errbuf, message);
    // Designed has reset the driver, so its own connect does not count here.
    EXPECT_EQ(0u, fake_odbc::count("SQLDriverConnect"));
    CmdExit();
  }
}

TEST_F(DeaCreaTest, NeitherCheckNorInstall) {
  // The choice is compared with exact case, so "install" matches neither of the two values.
  const Fields f = Designed("f.htm", "install");
  ASSERT_EQ(1, Install(f));
  const std::string bytes = page.take();
  EXPECT_NE(std::string::npos, bytes.find("<H3> No action specified </H3>\n<BR>\n" +
                                          std::string(kEnd)))
      << bytes;
  // The same two rollbacks as after a check: the trial is run before the choice is looked at, and
  // nothing is kept.
  EXPECT_EQ((std::vector<std::string>{"rollback", "rollback"}), Transactions());
  EXPECT_EQ(std::vector<std::string>{}, FormFiles());
}

TEST_F(DeaCreaTest, ARefusedConnectEndsThePage) {
  const Fields f = Designed("f.htm", "Install");
  fake_odbc::answer("SQLDriverConnect", SQL_ERROR,
                    fake_odbc::Diagnostic{"28000", -4008, "Unknown user"});
  EXPECT_EQ(0, Install(f));
  // The driver's error is shown as its state, two spaces and its text; the native code -4008 is
  // left out. The page is still closed properly.
  EXPECT_EQ(std::string(kHead) + "<H3> Could not initialize database. </H3>\n28000  Unknown user<BR>\n" +
                kEnd,
            page.take());
  EXPECT_EQ("Could not initialize database. (28000  Unknown user)", message);
  // Without a connection there is nothing to undo, so even the give-back's rollback is absent.
  EXPECT_EQ(0u, fake_odbc::count("SQLTransact"));
}

}  // namespace
