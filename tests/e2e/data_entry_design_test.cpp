// The data-entry design dialogue end to end: the design and installation
// commands in the test CGI driver, started under their programs' names as
// an HTTP server starts them (a POST body in the CGI environment), through
// the gateway, the ODBC driver, the SQL runtime and the runtime
// environment, against the stand-in kernel over local IPC. The design page
// of the fixture form is posted back as a browser posts it; each case looks
// at the page, the exit code, the DEADM rows, the collection table, the
// form files and the kernel's orders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "gateway/base/ucstring.h"
#include "gateway/db/stored_password.h"
#include "gateway/forms/context_record.h"
#include "testing/browser_form.h"
#include "testing/design_form.h"
#include "tests/e2e/data_entry_fixture.h"

namespace {

using browser_form::Fields;
using data_entry_fixture::DeaTree;
using design_form::kCreateTable;
using design_form::kForm;
using lorva_test::ChildResult;
using lorva_test::file_exists;

const std::string kPropHead =
    "Content-type: text/html\r\n\r\n"
    "<HTML><HEAD><TITLE> Corvan D LorVA, deaprop </TITLE><HEAD><BODY> <H1> <img "
    "src=/lorva/html/icons/lorvalog.gif border=0 height=85 width=69 align=center>Corvan D LorVA "
    "</H1> <CENTER><H2> Data Entry Table Design </H2> </CENTER><HR>";
const std::string kCreaHead =
    "Content-type: text/html\r\n\r\n"
    "<HTML><HEAD><TITLE> Corvan D LorVA, deacrea </TITLE><HEAD><BODY> <H1> <img "
    "src=/lorva/html/icons/lorvalog.gif border=0 height=85 width=69 align=center>Corvan D LorVA "
    "</H1> <CENTER><H2> Create Data Entry Application </H2> </CENTER><HR>";
const std::string kEnd = "\n</BODY></HTML>\n";

// The DEADM rows of an installed fixture form, as DeaTree::rows lists them.
const std::vector<std::string> kInstalledRows = {
    "f.htm|c|sometable||DB1|DEUSER",    "f.htm|c|sometable||DB1|DEUSER",
    "f.htm|name|sometable||DB1|DEUSER", "f.htm|news|sometable||DB1|DEUSER",
    "f.htm|size|sometable||DB1|DEUSER", "f.htm|town|sometable||DB1|DEUSER"};

std::string Cryptname(const std::string& password) {
  std::vector<UCString> wide(2 * password.size() + 2, 0);
  uc_asc2unicode(0, wide.data(), password.size(), password.c_str());
  char out[kCryptnameTextSize];
  ascuc_pencrypt(sizeof out, out, wide.data());
  return std::string(out, 24);
}

// A tree with its kernel, DEADM, and the driver under both names.
void Prepare(DeaTree* tree) {
  tree->start();
  tree->must_fixture("deadm\n");
  mkdir(tree->dir.file("cgi-bin").c_str(), 0755);
  for (const char* name : {"deaprop.exe", "deacrea.exe"}) {
    ASSERT_EQ(0, symlink(lorva_test::bin_path("lorva-test-cgi").c_str(),
                         tree->dir.file(std::string("cgi-bin/") + name).c_str()));
  }
}
ChildResult Prop(DeaTree* tree, const std::string& body) {
  return tree->cgi(tree->dir.file("cgi-bin/deaprop.exe"), body);
}
ChildResult Crea(DeaTree* tree, const std::string& body) {
  return tree->cgi(tree->dir.file("cgi-bin/deacrea.exe"), body);
}
// The design page's form as a browser posts it back, with the location and
// the choice.
Fields Designed(DeaTree* tree, const std::string& location, const std::string& what) {
  ChildResult r = Prop(tree, "FormDefinition=" + browser_form::encode(kForm));
  EXPECT_EQ(0, r.exit_code) << r.err;
  Fields f = browser_form::fields(r.out);
  browser_form::set(&f, "fl_", location);
  f.emplace_back("WhatNow", what);
  return f;
}
// Nothing of an installation is left: no collection table, no DEADM row, no
// form file.
void ExpectNothingInstalled(const DeaTree& tree) {
  EXPECT_FALSE(tree.table_exists("sometable"));
  EXPECT_EQ(std::vector<std::string>{}, tree.rows());
  EXPECT_EQ(std::vector<std::string>{}, lorva_test::directory_entries(tree.dir.file("www/dea")));
}
// Whether an order of the last run holds the text.
bool AnyOrder(const DeaTree& tree, const std::string& text) {
  for (const std::string& o : tree.run_texts())
    if (o.find(text) != std::string::npos) return true;
  return false;
}

class DesignE2e : public ::testing::Test {
 protected:
  void SetUp() override { Prepare(&t); }
  DeaTree t;
};

TEST_F(DesignE2e, TheDesignPage) {
  ChildResult r = Prop(&t, "FormDefinition=" + browser_form::encode(kForm));
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(0, r.exit_code) << r.err;
  EXPECT_EQ("", r.err);
  // Head, CREATE TABLE text, the editor in the form that posts to the
  // installation, the location, the context, the actions, the body.
  ASSERT_EQ(0u, r.out.find(kPropHead + "<PRE>" + kCreateTable + "\n</PRE><BR>\n" +
                           "<FORM ACTION=\"deacrea.exe\" METHOD=\"post\">CREATE TABLE"))
      << r.out;
  const size_t location = r.out.find("NAME=\"fl_\" SIZE=15 VALUE=\"someform.html\"><BR>\n<HR>\n\n"
                                     "<INPUT TYPE=\"hidden\" NAME=\"Context\"");
  ASSERT_NE(std::string::npos, location);
  const size_t actions = r.out.find("<INPUT TYPE=\"submit\" value=\"Go\"></FORM>\n<HR>\n"
                                    "<H2> Body of original document </H2>\n\n<H1>Order</H1>",
                                    location);
  ASSERT_NE(std::string::npos, actions);
  EXPECT_NE(std::string::npos, r.out.find("<A NAME=\"tab1_f5\"></A><A NAME=\"tab1_f6\"></A>"
                                          "<SELECT MULTIPLE NAME=c>", actions));
  EXPECT_EQ(r.out.size() - kEnd.size(), r.out.rfind(kEnd));

  // The context decodes to the form, its table and an empty password.
  const std::string hex = browser_form::value(browser_form::fields(r.out), "Context");
  std::vector<UCString> wide(2 * hex.size() + 2, 0);
  uc_asc2unicode(0, wide.data(), hex.size(), hex.c_str());
  Context* ctx = nullptr;
  UCString err[1002] = {0};
  ASSERT_EQ(1, Buf2Context(&ctx, wide.data(), sizeof err, err));
  std::string form;
  for (size_t i = 0; ctx->form[2 * i] != 0; ++i) form += static_cast<char>(ctx->form[2 * i]);
  EXPECT_EQ(kForm, form);
  ASSERT_NE(nullptr, ctx->table);
  EXPECT_EQ(6u, ctx->table->column_count);
  EXPECT_EQ(0, ctx->login->password[0]);
  EXPECT_EQ('D', ctx->login->user[0]);
  ContextDelete(ctx);

  // The connect proves the login and is released; nothing else is run.
  t.expect_in_order({"CONNECT", "SET FORMAT ANSI", "ROLLBACK WORK", "COMMIT WORK RELEASE"});
  EXPECT_FALSE(AnyOrder(t, "CREATE"));
  t.expect_nothing_left(r.pid);
}

TEST_F(DesignE2e, TheDesignFailureTable) {
  std::string no_body_end = kForm;
  no_body_end.erase(no_body_end.find("</BODY>"), 7);
  struct Case {
    const char* what;
    std::string body;
    const char* wrong_password;  // the data-entry password given instead
    int exit_code;
    std::string block;
    std::string log;  // the log line's text, "" for none
  };
  const std::vector<Case> cases = {
      {"no form", "user=u", nullptr, 1, "<H3> No form was specified. </H3>\n<BR>\n",
       "deaprop failed, (No form was specified.)"},
      {"connect refused", "FormDefinition=" + browser_form::encode(kForm), "wrong", 1,
       "<H3> Could not initialize database. </H3>\n", "deaprop failed, (Could not initialize"},
      {"not parsable", "FormDefinition=%3CBODY%3E%3CFORM+ACTION%3Dx%3E%3CINPUT+NAME%3E", nullptr,
       1, "<H3> The HTML page was not parseble. </H3>\n", "deaprop failed, (The HTML page"},
      {"no form in the page", "FormDefinition=%3CBODY%3Ex%3C%2FBODY%3E", nullptr, 1,
       "<H3> The HTML page was parseble, however a warning occured. </H3>\n",
       "deaprop failed, (The HTML page was parseble"},
      {"two forms",
       "FormDefinition=" + browser_form::encode("<BODY><FORM ACTION=a><INPUT NAME=x></FORM><FORM "
                                                "ACTION=b><INPUT NAME=y></FORM></BODY>"),
       nullptr, 1, "<H3> Illegal number of forms/ddls, only one allowed. </H3>\n",
       "deaprop failed, (Illegal number of forms/ddls, only one allowed.)"},
      {"no BODY end", "FormDefinition=" + browser_form::encode(no_body_end), nullptr, 0,
       "<H3> Error in HTML document </H3>\nInternal Error (OutputOrigForm)<BR>\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.wrong_password != nullptr) t.ini["depassword"] = c.wrong_password;
    ChildResult r = Prop(&t, c.body);
    t.ini["depassword"] = "secret";
    EXPECT_EQ(c.exit_code, r.exit_code) << r.err;
    EXPECT_EQ(0u, r.out.find(kPropHead));
    EXPECT_NE(std::string::npos, r.out.find(c.block)) << r.out;
    const std::string log =
        file_exists(t.dir.file("gw.log")) ? lorva_test::read_file(t.dir.file("gw.log")) : "";
    if (!c.log.empty()) {
      EXPECT_NE(std::string::npos, log.find(c.log)) << log;
    }
    EXPECT_FALSE(AnyOrder(t, "CREATE"));
  }
  ExpectNothingInstalled(t);
}

TEST_F(DesignE2e, ACheckAsABrowserPostsItLeavesNothing) {
  const Fields f = Designed(&t, "f.htm", "Check");
  // The pulldowns send their option texts without the blanks around them.
  EXPECT_EQ("char", browser_form::value(f, "tab1_f1_t"));
  EXPECT_EQ("yyyy-mm-dd (hh:mm:ss)", browser_form::value(f, "datif1"));
  ChildResult r = Crea(&t, browser_form::body(f));
  EXPECT_EQ(0, r.exit_code) << r.err;
  ASSERT_EQ(0u, r.out.find(kCreaHead + "<H3> Check succesful. </H3>\n<HR>\n")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("NAME=\"fl_\" SIZE=15 VALUE=\"f.htm\""));
  // The whole installation was tried, then rolled back.
  t.expect_in_order({"CONNECT", "SET FORMAT ANSI", "CREATE TABLE SOMETABLE ( NAME CHAR ( 20 ) ,",
                     "INSERT INTO DEADM", "ROLLBACK WORK", "ROLLBACK WORK",
                     "COMMIT WORK RELEASE"});
  EXPECT_FALSE(AnyOrder(t, "COMMIT WORK 0"));
  ExpectNothingInstalled(t);
  t.expect_nothing_left(r.pid);
}

TEST_F(DesignE2e, TheInstallation) {
  for (bool server : {false, true}) {
    SCOPED_TRACE(server ? "with SERVER_NAME and SERVER_PORT" : "without");
    DeaTree tree;
    Prepare(&tree);
    const Fields f = Designed(&tree, "f.htm", "Install");
    if (server) {
      tree.more_env["SERVER_NAME"] = "www.example.org";
      tree.more_env["SERVER_PORT"] = "8080";
    }
    ChildResult r = Crea(&tree, browser_form::body(f));
    EXPECT_EQ(0, r.exit_code) << r.err;
    const std::string site = server ? "http://www.example.org:8080" : "";
    const std::string query = site + "/lorva/cgi-bin/wque.exe?SqlStmt=select+*+from+sometable";
    EXPECT_EQ(kCreaHead + "<H3> Installation ok. </H3>\n" +
                  "Form location is '<A HREF=\"" + site + "/dea/f.htm\"> " + site +
                  "/dea/f.htm </a><BR>\n" + "Data collection table is <A HREF=\"" + query +
                  "\"> sometable </a><BR>\n" + "URL link is <A HREF=\"" + query + "\"> " + query +
                  " </a><BR>\n" +
                  "<H3> Note </H3>\nYou may save this page for future reference.<BR>\n" + kEnd,
              r.out);
    tree.expect_in_order({"CREATE TABLE SOMETABLE", "ROLLBACK WORK", "CREATE TABLE SOMETABLE",
                          "INSERT INTO DEADM", "COMMIT WORK", "ROLLBACK WORK",
                          "COMMIT WORK RELEASE"});
    // The table, one row per column with the login, the password as its
    // cryptname.
    EXPECT_TRUE(tree.table_exists("sometable"));
    EXPECT_EQ(kInstalledRows, tree.rows());
    ChildResult passwords = tree.fixture("query SELECT DISTINCT Password FROM DEADM\n");
    EXPECT_EQ(Cryptname("secret") + "\n", passwords.out);
    // The upload but for its ACTION, which calls the capture command.
    std::string installed = kForm;
    installed.replace(installed.find("\"/cgi-bin/nothing\""), 18,
                      "\"/lorva/cgi-bin/deaconv.exe?f.htm+1\"");
    EXPECT_EQ(installed, lorva_test::read_file(tree.form_file("f.htm")));
    tree.expect_nothing_left(r.pid);
  }
}

TEST_F(DesignE2e, FailuresChangeNothing) {
  struct Case {
    const char* what;
    std::string location;
    std::function<void(Fields*)> edit;
    std::string block;
    bool create_sent;
  };
  const std::vector<Case> cases = {
      {"parent directory", "../x.htm", nullptr,
       "<H3> Bad Formlocation </H3>\nInvalid form location<BR>\n../x.htm<BR>\n", true},
      {".htaccess", ".htaccess", nullptr,
       "<H3> Bad Formlocation </H3>\nInvalid form location<BR>\n.htaccess<BR>\n", true},
      {"x.php", "x.php", nullptr,
       "<H3> Bad Formlocation </H3>\nInvalid form location<BR>\nx.php<BR>\n", true},
      {"quote", "a\"b.htm", nullptr, "NAME=\"fl_\" SIZE=15 VALUE=\"a&quot;b.htm\"", true},
      {"check box without true value", "f.htm",
       [](Fields* f) { browser_form::set(f, "tab1_f2_t", "boolean"); },
       "<H3> DEADM-table check error. </H3>\nNo Boolean True Value specified<BR>\n", true},
      {"e-mail", "f.htm", [](Fields* f) { browser_form::set(f, "tab1_f2", "e-mail"); },
       "<H3> CREATE TABLE Error. </H3>\nInvalid column name `e-mail' <BR>\n", false},
      {"select", "f.htm", [](Fields* f) { browser_form::set(f, "tab1_f2", "select"); },
       "<PRE>CREATE TABLE sometable (\nname                 char ( 20 ) ,\n<b>select"
       "               varchar ,</b>\nsize ",
       true},
      {"hostile context", "f.htm",
       [](Fields* f) {
         std::string hex = browser_form::value(*f, "Context");
         browser_form::set(f, "Context", hex.substr(0, hex.size() - 2));
       },
       "<H3> Initialization error., (Context consistency error) </H3>\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fields f = Designed(&t, c.location, "Install");
    if (c.edit) c.edit(&f);
    ChildResult r = Crea(&t, browser_form::body(f));
    EXPECT_NE(std::string::npos, r.out.find(c.block)) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("Installation ok."));
    EXPECT_EQ(c.create_sent, AnyOrder(t, "CREATE TABLE"));
    ExpectNothingInstalled(t);
  }
}

TEST_F(DesignE2e, ASecondInstallationAtTheSameLocation) {
  const Fields f = Designed(&t, "f.htm", "Install");
  ASSERT_EQ(0, Crea(&t, browser_form::body(f)).exit_code);
  const std::string file = lorva_test::read_file(t.form_file("f.htm"));
  ChildResult r = Crea(&t, browser_form::body(f));
  EXPECT_NE(std::string::npos,
            r.out.find("<H3> Bad Formlocation </H3>\nFormLocation already exists<BR>\nf.htm<BR>\n"))
      << r.out;
  EXPECT_NE(std::string::npos, r.out.find("<H3> Check failed. </H3>\n"));
  EXPECT_EQ(kInstalledRows, t.rows());
  EXPECT_EQ(file, lorva_test::read_file(t.form_file("f.htm")));
}

TEST_F(DesignE2e, ACommitAnsweredWithAnErrorLeavesNothing) {
  const Fields f = Designed(&t, "f.htm", "Install");
  // From here on the first COMMIT WORK is answered with an error, unrun.
  t.restart({"--fault-text", "COMMIT WORK", "--fault-order", "1", "--fault-code", "-9000"});
  ChildResult r = Crea(&t, browser_form::body(f));
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ(std::string::npos, r.out.find("Installation ok.")) << r.out;
  EXPECT_EQ(r.out.size() - kEnd.size(), r.out.rfind(kEnd));
  t.expect_in_order({"CREATE TABLE SOMETABLE", "INSERT INTO DEADM", "COMMIT WORK|-9000"});
  ExpectNothingInstalled(t);
}

TEST_F(DesignE2e, TheDriverRunsOnlyTheCommandsItKnowsByName) {
  ASSERT_EQ(0, symlink(lorva_test::bin_path("lorva-test-cgi").c_str(),
                       t.dir.file("cgi-bin/deadel.exe").c_str()));
  ChildResult r = t.cgi(t.dir.file("cgi-bin/deadel.exe"), "FormUrl=f.htm");
  EXPECT_EQ(2, r.exit_code);
  EXPECT_EQ("", r.out);
  EXPECT_EQ("lorva-test-cgi: no command is started as `deadel.exe'\n", r.err);
  EXPECT_EQ(std::vector<std::string>{}, t.run_texts());
  // The frame is the CGI programs' own: a version request before anything
  // else, and a command that cannot handle the request ends with 1.
  t.more_env["QUERY_STRING"] = "-V";
  r = t.cgi(t.dir.file("cgi-bin/deacrea.exe"), "");
  EXPECT_EQ(0, r.exit_code);
  EXPECT_NE(std::string::npos, r.out.find("<H3> Corvan D LorVA Version info. </H3>")) << r.out;
  t.more_env.erase("QUERY_STRING");
  r = t.cgi(t.dir.file("cgi-bin/deaprop.exe"), "");
  EXPECT_EQ(1, r.exit_code);
  EXPECT_EQ(kPropHead + "<H3> No form was specified. </H3>\n<BR>\n", r.out);
}

}  // namespace
