// The data-entry design command over the fake driver: the design page of
// the fixture form in its order (CREATE TABLE text equal to one made by
// hand, the editor with "someform.html", a context that decodes to the
// form, its table and an empty password, the body with its anchors), the
// connect that only proves the login, and every row of the failure table
// with what the page holds and leaves out.
#include "gateway/commands/data_entry_design.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/commands/design_pages.h"
#include "gateway/commands/tests/design_fixture.h"
#include "gateway/forms/context_record.h"
#include "testing/browser_form.h"
#include "testing/fake_odbc.h"
#include "testing/test_support.h"

namespace {

using design_fixture::DesignTest;
using design_fixture::kCreateTable;
using design_fixture::kErr;
using design_fixture::kForm;
using design_fixture::S;
using design_fixture::U;

// Runs the design command through Design and compares the page it writes and the message it leaves
// with literal text. The hidden Context field is also read back through Buf2Context, so the page
// is tested as HTML and as the record it hands on. The fake driver records the connect and the
// statements, and the tests use that record to show that designing a form sends no SQL. Library,
// driver and parameters keep state between runs, so a test that loops has to bring them back to a
// known start before the next row.
constexpr char kHead[] =
    "Content-type: text/html\r\n\r\n"
    "<HTML><HEAD><TITLE> Corvan D LorVA, deaprop </TITLE><HEAD><BODY> <H1> <img "
    "src=/lorva/html/icons/lorvalog.gif border=0 height=85 width=69 align=center>Corvan D LorVA "
    "</H1> <CENTER><H2> Data Entry Table Design </H2> </CENTER><HR>";
constexpr char kEnd[] = "\n</BODY></HTML>\n";
constexpr char kFormStart[] = "<FORM ACTION=\"deacrea.exe\" METHOD=\"post\">";
constexpr char kActions[] =
    " <INPUT TYPE=\"radio\" NAME=\"WhatNow\" VALUE=\"Check\"> Check"
    " <INPUT TYPE=\"radio\" NAME=\"WhatNow\" VALUE=\"Install\"> Install"
    " <INPUT TYPE=\"submit\" value=\"Go\"></FORM>\n";
constexpr char kBodyHeading[] = "<HR>\n<H2> Body of original document </H2>\n";

// The form contains equals signs and spaces, so it has to be encoded to travel as one field value.
// Callers can then append further fields, such as "&user=u", without the form text running into
// them.
std::string FormBody(const std::string& form) {
  return "FormDefinition=" + browser_form::encode(form);
}

// The body of the fixture form as the page shows it.
std::string ShownBody() {
  // The 6 is the length of "<BODY>", so the text starts right behind the tag and, after the next
  // line, stops right before "</BODY>".
  std::string body = kForm.substr(kForm.find("<BODY>") + 6);
  body = body.substr(0, body.find("</BODY>"));
  auto anchor = [](int m) { return "<A NAME=\"tab1_f" + std::to_string(m) + "\"></A>"; };
  auto before = [&](const std::string& tag, const std::string& what) {
    // Searches the body as already changed, which works because an inserted anchor starts with "<A
    // NAME=" and so matches none of the tags looked for later. If the fixture form loses one of
    // these tags, find gives npos and insert throws, so the test fails loudly.
    body.insert(body.find(tag), what);
  };
  before("<INPUT TYPE=text NAME=name", anchor(1));
  before("<INPUT NAME=town", anchor(2));
  // The size field is a single column, so it gets one anchor, in front of the radio button with
  // the value S.
  before("<INPUT TYPE=radio NAME=size VALUE=S>", anchor(3));
  before("<INPUT TYPE=checkbox", anchor(4));
  // The multiple select yields one column per option, cred and cgreen, so columns 5 and 6 both
  // have their anchor in front of the same tag.
  before("<SELECT MULTIPLE", anchor(5) + anchor(6));
  return body;
}

class DeaPropTest : public DesignTest {
 protected:
  int Design(const std::string& body) { return Run(CmdDeaProp, body); }
};

TEST_F(DeaPropTest, TheDesignPageInItsOrder) {
  ASSERT_EQ(1, Design(FormBody(kForm))) << message;
  const std::string bytes = page.take();
  EXPECT_EQ("", message);

  // Head, CREATE TABLE text, form start, editor, rule, line end, context,
  // actions, body, end.
  const std::string pre = "<PRE>" + kCreateTable + "\n</PRE><BR>\n";
  // Comparing the position with 0 demands that the page starts with this text. The trailing
  // "CREATE TABLE" also demands that the editor follows the form tag directly.
  ASSERT_EQ(0u, bytes.find(kHead + pre + kFormStart + "CREATE TABLE")) << bytes;
  const size_t location = bytes.find("Form File Name<INPUT TYPE=\"text\" NAME=\"fl_\" SIZE=15 "
                                     "VALUE=\"someform.html\"><BR>\n<HR>\n\n<INPUT TYPE=\"hidden\" "
                                     "NAME=\"Context\" VALUE=\"");
  ASSERT_NE(std::string::npos, location) << bytes;
  // Each search from here on starts at the previous hit, which turns the finds into a check of the
  // order and not just of presence.
  const size_t comment = bytes.find("\">\n<!-- buflg:", location);
  ASSERT_NE(std::string::npos, comment);
  const size_t actions = bytes.find(" -->\n" + std::string(kActions) + kBodyHeading, comment);
  ASSERT_NE(std::string::npos, actions) << bytes.substr(comment);
  const size_t body = bytes.find(kBodyHeading, actions) + std::strlen(kBodyHeading);
  // Compares everything up to the last byte, so extra output after the body or a second page end
  // would fail here.
  EXPECT_EQ(ShownBody() + kEnd, bytes.substr(body));

  // The editor names the six columns for table 1.
  for (const char* field :
       {"NAME=\"tab1\" SIZE=18 MAXLENGTH=18 VALUE=\"sometable\"",
        "NAME=\"tab1_f1\" SIZE=18 MAXLENGTH=18 VALUE=\"name\"",
        "NAME=\"tab1_f6\" SIZE=18 MAXLENGTH=18 VALUE=\"cgreen\"",
        "NAME=\"tab1_f4_btv\" SIZE=5 VALUE=\"yes\"", "NAME=\"tab1_f1_t_l\" SIZE=4 MAXLENGTH=4 "
                                                    "VALUE=\"20\""}) {
    EXPECT_NE(std::string::npos, bytes.find(field)) << field;
  }

  // The context: the form, its name, its table and a login without password.
  const std::string hex = browser_form::value(browser_form::fields(bytes), "Context");
  ASSERT_FALSE(hex.empty());
  // The number in the comment counts bytes, and each byte takes two hex digits: a value of 400
  // digits would be announced as 200.
  EXPECT_NE(std::string::npos, bytes.find("<!-- buflg:" + std::to_string(hex.size() / 2) + " -->"));
  Context* ctx = nullptr;
  UCString err[kErr] = {0};
  ASSERT_EQ(1, Buf2Context(&ctx, U(hex).data(), sizeof err, err)) << S(err);
  EXPECT_EQ(kForm, S(ctx->form));
  EXPECT_EQ("someform.html", S(ctx->form_name));
  ASSERT_NE(nullptr, ctx->table);
  EXPECT_EQ("sometable", S(ctx->table->table_name));
  // The array counts from 0 while the editor's field names count from 1, so columns[3] is the
  // column edited as tab1_f4.
  ASSERT_EQ(6u, ctx->table->column_count);
  EXPECT_EQ("newsyes", S(ctx->table->columns[3].name));
  // The offset points into the form text at the opening quote of the ACTION value, not at its
  // first letter. Whoever replaces the value through it has to replace the quotes as well.
  EXPECT_EQ(static_cast<int32_t>(kForm.find("\"/cgi-bin/nothing\"")), ctx->table->action_offset);
  ASSERT_NE(nullptr, ctx->login);
  EXPECT_EQ("DB1", S(ctx->login->serverdb));
  EXPECT_EQ("DEUSER", S(ctx->login->user));
  EXPECT_EQ("", S(ctx->login->password));
  ContextDelete(ctx);
  // Looks for the password in plain text only. Inside the context it would be hex and go unnoticed
  // here, which is why the decoded login is checked for an empty password above.
  EXPECT_EQ(std::string::npos, bytes.find("secret"));

  // The connect only proves the login: given back at once, nothing run.
  EXPECT_EQ("DSN=lorva;SERVERNODE=;SERVERDB=DB1;UID=DEUSER;PWD=secret",
            fake_odbc::calls("SQLDriverConnect").at(0).texts.at(0));
  EXPECT_EQ(std::vector<std::string>{}, Statements());
  EXPECT_EQ(1u, fake_odbc::count("SQLDisconnect"));
}

TEST_F(DeaPropTest, TheFormsOwnLoginCountsAsAWhole) {
  // Only user and password: node and database are empty, not the
  // parameter file's.
  ASSERT_EQ(1, Design(FormBody(kForm) + "&user=+u1+&password=pw")) << message;
  // The posted "+u1+" decodes to the name with a space on either side, and the connect string
  // shows that these are trimmed. DB1 must not appear although the parameters supply it for a form
  // without a login.
  EXPECT_EQ("DSN=lorva;SERVERNODE=;SERVERDB=;UID=u1;PWD=pw",
            fake_odbc::calls("SQLDriverConnect").at(0).texts.at(0));
  const std::string hex = browser_form::value(browser_form::fields(page.take()), "Context");
  Context* ctx = nullptr;
  UCString err[kErr] = {0};
  ASSERT_EQ(1, Buf2Context(&ctx, U(hex).data(), sizeof err, err));
  EXPECT_EQ("u1", S(ctx->login->user));
  EXPECT_EQ("", S(ctx->login->serverdb));
  // The posted password reaches the connect but not the context, just as one from the parameters
  // does.
  EXPECT_EQ("", S(ctx->login->password));
  ContextDelete(ctx);
}

TEST_F(DeaPropTest, TheFailureTable) {
  const std::string two_forms =
      "<HTML><BODY><FORM ACTION=a><INPUT NAME=x></FORM><FORM ACTION=b><INPUT NAME=y></FORM>"
      "</BODY></HTML>";
  const std::string no_form = "<HTML><BODY><P>nothing</P></BODY></HTML>";
  // The attribute without a value stands on the third line of the text, which is the line number
  // the expected parse error names.
  const std::string syntax = "<BODY>\n<FORM ACTION=x>\n<INPUT NAME>\n</FORM></BODY>";
  std::string no_body_end = kForm;
  no_body_end.erase(no_body_end.find("</BODY>"), 7);
  // Each row changes the posted form, a parameter or the connect. The two flags record how far the
  // page got: create_table for the statement text, editor for all that follows the connect.
  struct Case {
    const char* what;
    std::string body;
    const char* drop_parameter;
    bool refuse_connect;
    int result;
    std::string block;  // "" for none
    std::string errbuf;
    bool create_table;
    bool editor;
  };
  // The two rows without a form differ only in the deuser parameter, yet give different messages:
  // the parser's warning with it, the count of forms without it. In the last row the command
  // returns 1 and still leaves a message, so a result of 1 does not mean that the message is
  // empty.
  const std::vector<Case> cases = {
      {"default database missing", FormBody(kForm), "deuser", false, 0,
       "<H3> Could not initialize default database. </H3>\n"
       "Parameter not found (retrieving `deuser').<BR>\n",
       "Could not initialize default database. Parameter not found (retrieving `deuser').", true,
       false},
      {"connect refused", FormBody(kForm), nullptr, true, 0,
       "<H3> Could not initialize database. </H3>\n28000  Unknown user<BR>\n",
       "Could not initialize database. 28000  Unknown user", true, false},
      {"parse fails", FormBody(syntax), nullptr, false, 0,
       "<H3> The HTML page was not parseble. </H3>\nInput error: 'parse error' at line 3\n<BR>\n",
       "The HTML page was not parseble. Input error: 'parse error' at line 3\n", false, false},
      {"no form", FormBody(no_form), nullptr, false, 0,
       "<H3> The HTML page was parseble, however a warning occured. </H3>\n"
       "Bad HTML FORM ACTION or not specified.<BR>\n",
       "The HTML page was parseble, however a warning occured. Bad HTML FORM ACTION or not "
       "specified.",
       false, false},
      {"no form and no database", FormBody(no_form), "deuser", false, 0,
       "<H3> Illegal number of forms/ddls, only one allowed. </H3>\n",
       "Illegal number of forms/ddls, only one allowed.", false, false},
      {"two forms", FormBody(two_forms), nullptr, false, 0,
       "<H3> Illegal number of forms/ddls, only one allowed. </H3>\n<BR>\n",
       "Illegal number of forms/ddls, only one allowed.", false, false},
      {"body without its end", FormBody(no_body_end), nullptr, false, 1,
       "<H3> Error in HTML document </H3>\nInternal Error (OutputOrigForm)<BR>\n",
       "Internal Error (OutputOrigForm)", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The row before may have left the library initialized. It is ended before the driver is reset
    // and the parameters change, so that the next row does not build on the old state.
    if (CmdInitialized) CmdExit();
    fake_odbc::reset();
    auto saved = pars;
    if (c.drop_parameter != nullptr) pars.erase(c.drop_parameter);
    if (c.refuse_connect) {
      fake_odbc::answer("SQLDriverConnect", SQL_ERROR,
                        fake_odbc::Diagnostic{"28000", -4008, "Unknown user"});
    }
    EXPECT_EQ(c.result, Design(c.body));
    // Put back right after the call, so a dropped parameter affects its own row only.
    pars = saved;
    const std::string bytes = page.take();
    EXPECT_EQ(0u, bytes.find(kHead));
    EXPECT_NE(std::string::npos, bytes.find(c.block)) << bytes;
    EXPECT_EQ(c.errbuf, message);
    EXPECT_EQ(c.create_table, bytes.find("<PRE>CREATE TABLE") != std::string::npos);
    // Form start, context and body heading share one flag because they appear together or not at
    // all.
    EXPECT_EQ(c.editor, bytes.find(kFormStart) != std::string::npos);
    EXPECT_EQ(c.editor, bytes.find("NAME=\"Context\"") != std::string::npos);
    EXPECT_EQ(c.editor, bytes.find("Body of original document") != std::string::npos);
    // The last page end must be the last thing on the page, so even the failing rows close their
    // HTML.
    EXPECT_EQ(bytes.size() - std::strlen(kEnd), bytes.rfind(kEnd));
    EXPECT_EQ(std::vector<std::string>{}, Statements());
  }
}

// This failure stops after the message without the closing tags, so the whole page is compared.
// With POST as the request method the form is expected in the body, and "user=u" has no
// FormDefinition.
TEST_F(DeaPropTest, WithoutAFormNoPageEnd) {
  lorva_test::ScopedEnv method("REQUEST_METHOD", "POST");
  EXPECT_EQ(0, Design("user=u"));
  EXPECT_EQ(std::string(kHead) + "<H3> No form was specified. </H3>\n<BR>\n", page.take());
  EXPECT_EQ("No form was specified.", message);
}

TEST_F(DeaPropTest, FromTheCommandLineTheFormComesFromTheNamedFile) {
  lorva_test::ScopedEnv method("REQUEST_METHOD", nullptr);
  library_fixture::SetParameters(pars);
  UCString err[kErr] = {0};
  // The command is called directly here and not through Design, so the test hands over the
  // parameters and initializes the library itself.
  ASSERT_EQ(1, CmdInit(kErr, err));
  dir.write("order.html", kForm);
  for (const std::string& name : {dir.file("order.html"), dir.file("missing.html")}) {
    SCOPED_TRACE(name);
    design_fixture::PostRequest request("");
    // cmdline_query needs writable characters, hence the copy; it has to live until the call
    // returns.
    std::string arg = name;
    request.in.cmdline_query = arg.data();
    // Clears the message of the previous pass, so that S(err) shows what this call wrote.
    err[0] = err[1] = 0;
    const int r = CmdDeaProp(page.handle(), &request.in, kErr, err);
    const std::string bytes = page.take();
    if (name == dir.file("order.html")) {
      EXPECT_EQ(1, r) << S(err);
      EXPECT_NE(std::string::npos, bytes.find("<PRE>" + kCreateTable));
      EXPECT_NE(std::string::npos, bytes.find(ShownBody() + kEnd));
    } else {
      EXPECT_EQ(0, r);
      // The page and the message share this title, which joins the general text, the file name and
      // the system's reason with commas. The message repeats the general text in front and puts
      // the title in parentheses.
      const std::string title = "No form was specified.," + name + ",No such file or directory";
      EXPECT_EQ(std::string(kHead) + "<H3> " + title + " </H3>\n", bytes);
      EXPECT_EQ("No form was specified. (" + title + ")", S(err));
    }
  }
}

TEST_F(DeaPropTest, TheDebugListingHidesThePassword) {
  pars["debug"] = "yes";
  // The login is posted in readable form together with the design request, so output that lists
  // the request's fields must leave this value out.
  ASSERT_EQ(1, Design(FormBody(kForm) + "&user=u&password=topsecret"));
  const std::string bytes = page.take();
  EXPECT_NE(std::string::npos, bytes.find("<!--")) << bytes;
  EXPECT_EQ(std::string::npos, bytes.find("topsecret"));
}

}  // namespace
